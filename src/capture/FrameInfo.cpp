/*
 * Builds a FrameInfo by copying the 148-byte status block into its int32 array, leaving zeros when
 * the block is null, and reads or writes single bytes of it.
 */
#include "capture/FrameInfo.h"

#include <cstring>

FrameInfo FrameInfo::FromBlock(const uint8_t* block)
{
    FrameInfo info;
    if (block)
        std::memcpy(info.ints.data(), block, sizeof(info.ints));
    return info;
}

uint8_t FrameInfo::Byte(int position) const
{
    return reinterpret_cast<const uint8_t*>(ints.data())[position];
}

void FrameInfo::SetByte(int position, uint8_t value)
{
    reinterpret_cast<uint8_t*>(ints.data())[position] = value;
}
