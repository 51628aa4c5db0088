/*
 * Serialises StatusTrailer to and from its 148-byte block. Write zeroes the whole block and then
 * stores each field at its fixed offset, and Read takes the fields back from the same offsets.
 */
#include "StatusTrailer.h"

#include <cstring>

namespace {

void PutInt(uint8_t* out, int32_t value)
{
    uint32_t bits = uint32_t(value);
    // Bytes go out least significant first whatever the host order: 0x01020304 becomes 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(bits >> (8 * i));
}

int32_t GetInt(const uint8_t* in)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(in[i]) << (8 * i);
    return int32_t(bits);
}

}  // namespace

void StatusTrailer::Write(uint8_t* out) const
{
    std::memset(out, 0, kBytes);
    PutInt(out + 96, frameNumber);
    PutInt(out + 104, captureSeconds);
    out[143] = sensor;
    out[144] = exposureType;
    out[146] = transport;
    out[147] = calibration;
}

StatusTrailer StatusTrailer::Read(const uint8_t* block)
{
    StatusTrailer trailer;
    trailer.frameNumber = GetInt(block + 96);
    trailer.captureSeconds = GetInt(block + 104);
    trailer.sensor = block[143];
    trailer.exposureType = block[144];
    trailer.transport = block[146];
    trailer.calibration = block[147];
    return trailer;
}
