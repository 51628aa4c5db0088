/*
 * Builds device commands from private register writes and reads on the attached
 * ExtensionProperties. Direct methods call PrivateCommand_Set or Get on the caller's thread. The
 * Queue methods only push onto the CommandQueue and return 1, leaving the command thread to send
 * them. Values wider than 16 bits go as a high half and a low half to two codes, high first. The
 * firmware version read at attach picks codes and register splitting. Result senses differ: most
 * methods return 1 or 0, while some return the HRESULT or 0 for success.
 */
#include "ExtensionCommands.h"

#include "CommandQueue.h"
#include "LenscoreClock.h"

#include <cstring>

namespace {

constexpr int kDirectPairGapMs = 50;
constexpr int32_t kLastSingleRegisterFirmware = 0x2000;  // above it, 0x0081.. are split in two
constexpr int32_t kNoFeFirmware = 0x1007;                // up to it, 0x00FE does not exist
constexpr int kSerialCodes = 6;

int32_t High16(uint32_t value) { return static_cast<int32_t>(value >> 16); }
int32_t Low16(uint32_t value) { return static_cast<int32_t>(value & 0xFFFF); }
int32_t Join(int32_t high, int32_t low)
{
    // Example: high 0x0001 and low 0xFFFF give 0x0001FFFF. The low half is masked, so a negative
    // low cannot spill into the high half.
    return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

}  // namespace

int32_t ExtensionCommands::ClampLevel(int32_t level)
{
    if (level < -127)
        return -127;
    // Values of 121 and above fold to 120 and -127 is the floor: 200 gives 120 and -200 gives
    // -127.
    if (level >= 121)
        return 120;
    return level;
}

int32_t ExtensionCommands::WriteOk(int32_t code, int32_t value)
{
    return properties_.PrivateCommand_Set(code, value) == S_OK ? 1 : 0;
}

bool ExtensionCommands::WriteSplit(int32_t codeHigh, int32_t codeLow, uint32_t value)
{
    if (properties_.PrivateCommand_Set(codeHigh, High16(value)) != S_OK)
        return false;
    LenscoreClock::Sleep(kDirectPairGapMs);
    // The low half is not written when the high write fails, and 50 ms separates the two halves.
    return properties_.PrivateCommand_Set(codeLow, Low16(value)) == S_OK;
}

int32_t ExtensionCommands::SetDpi(int32_t dpi) { return WriteOk(0x0101, dpi); }

int32_t ExtensionCommands::SetExtExposure(int32_t value)
{
    if (properties_.firmwareVersion == 1)
        return properties_.PrivateCommand_Set(0x0004, value);  // the HRESULT itself: 0 on success
    if (properties_.firmwareVersion == 2)
        return WriteSplit(0x0110, 0x0111, static_cast<uint32_t>(value)) ? 1 : 0;
    return 0;
}

int32_t ExtensionCommands::GetExtExposure(int32_t* value)
{
    if (value == nullptr)
        return 0;
    if (properties_.firmwareVersion == 1)
        return properties_.PrivateCommand_Get(0x0004, value);  // the HRESULT itself: 0 on success
    // Any firmware generation other than 1 or 2 returns 0 and leaves value untouched.
    if (properties_.firmwareVersion != 2)
        return 0;
    int32_t high = 0;
    int32_t low = 0;
    if (properties_.PrivateCommand_Get(0x0110, &high) != S_OK)
        return 0;
    LenscoreClock::Sleep(kDirectPairGapMs);
    if (properties_.PrivateCommand_Get(0x0111, &low) != S_OK)
        return 0;
    *value = Join(high, low);
    return 1;
}

HRESULT ExtensionCommands::GetRunState(bool* running)
{
    if (running == nullptr)
        return E_POINTER;
    *running = false;
    int32_t value = 0;
    HRESULT hr = properties_.PrivateCommand_Get(0x1000, &value);
    // running stays false on any failure, and only a value of 1 counts as running.
    if (hr == S_OK)
        *running = value == 1;
    return hr;
}

int32_t ExtensionCommands::QueueMoveFilm(int32_t frames)
{
    // A negative frame count keeps its two's-complement bits: -1 queues 0xFFFF to both halves.
    CommandQueue::Instance().QueuePairWrite(0x1022, 0x1023, static_cast<uint32_t>(frames));
    return 1;
}

int32_t ExtensionCommands::QueueMoveSteps(int32_t steps)
{
    CommandQueue::Instance().QueuePairWrite(0x1020, 0x1021, static_cast<uint32_t>(steps));
    return 1;
}

int32_t ExtensionCommands::SetPair1003(uint32_t value) { return WriteSplit(0x1003, 0x1004, value) ? 1 : 0; }

int32_t ExtensionCommands::QueueGetFilmStatus(CommandDoneCallback done)
{
    CommandQueue::Instance().QueueRead(0x0280, done);
    return 1;
}

int32_t ExtensionCommands::GetFilmStatus(bool* present, bool* stuck, int32_t* raw)
{
    if (present == nullptr || stuck == nullptr || raw == nullptr)
        return 0;
    *present = false;
    *stuck = false;
    *raw = 0;
    int32_t value = 0;
    if (properties_.PrivateCommand_Get(0x0280, &value) != S_OK)
        return 0;
    *raw = value;
    *present = (value & 0x2) != 0;
    *stuck = (value & 0xC) != 0;
    return 1;
}

int32_t ExtensionCommands::QueueSetLightSource(int32_t source)
{
    // Only sources 1, 2 and 4 are queued. Any other source returns 0 and nothing is sent.
    if (source != 1 && source != 2 && source != 4)
        return 0;
    CommandQueue::Instance().QueueWrite(0x0200, source);
    return 1;
}

int32_t ExtensionCommands::GetLightSource(int32_t* value)
{
    int32_t source = 0;
    if (properties_.PrivateCommand_Get(0x0200, &source) != S_OK)
        return 0;
    // A successful read of any other source still returns 1 and leaves value unchanged.
    if (value != nullptr && (source == 1 || source == 2 || source == 4))
        *value = source;
    return 1;
}

int32_t ExtensionCommands::SetEv(int32_t level, int32_t automatic)
{
    // Example: level 10 with automatic on writes 10 + 128 + 256 = 394. Level 500 is clamped to 120
    // first and writes 248 when automatic is off.
    return WriteOk(0x0116, ClampLevel(level) + 128 + (automatic != 0 ? 256 : 0));
}

int32_t ExtensionCommands::SetScanMode(int32_t mode) { return WriteOk(0x0002, mode); }

int32_t ExtensionCommands::SetCmd117(int32_t level, int32_t low)
{
    // Example: level -1 and low 5 give -256 + 0x8000 = 0x7F00, and OR-ing 5 gives 0x7F05.
    return WriteOk(0x0117, (ClampLevel(level) * 256 + 0x8000) | low);
}

int32_t ExtensionCommands::SetCaptureStart(int32_t a, int32_t b)
{
    // Each clamped level plus 128 fills one byte. Example: a = 0 and b = -128 (clamped to -127)
    // give 128 * 256 + 1 = 32769.
    return WriteOk(0x2000, (ClampLevel(a) + 128) * 256 + (ClampLevel(b) + 128));
}

int32_t ExtensionCommands::SetCmd1100(int32_t value) { return WriteOk(0x1100, value); }

int32_t ExtensionCommands::SetPair118(int32_t a, int32_t b)
{
    // Returns 0 when both writes succeed and 1 when either fails. The second write is skipped
    // after a failed first write.
    if (properties_.PrivateCommand_Set(0x0118, a & 0xFFFF) != S_OK)
        return 1;
    LenscoreClock::Sleep(kDirectPairGapMs);
    return properties_.PrivateCommand_Set(0x0119, b & 0xFFFF) == S_OK ? 0 : 1;
}

int32_t ExtensionCommands::SetCmd136(int32_t value) { return WriteOk(0x0136, value); }
int32_t ExtensionCommands::SetCmd131(int32_t value) { return WriteOk(0x0131, value); }
int32_t ExtensionCommands::SetCmd130(int32_t value) { return WriteOk(0x0130, value); }
int32_t ExtensionCommands::SetCmd132(int32_t value) { return WriteOk(0x0132, value); }

int32_t ExtensionCommands::QueueSetCmd4(int32_t value)
{
    CommandQueue::Instance().QueueWrite(0x0004, value);
    return 1;
}

int32_t ExtensionCommands::EnterUpdateMode() { return WriteOk(0x0070, 1); }

int32_t ExtensionCommands::GetCmdFE(int32_t* value)
{
    if (value == nullptr)
        return 0;
    // Firmware up to 0x1007 reports 0 as a success without any exchange. This includes version 0,
    // which remains when no version has been read.
    if (properties_.firmwareVersion <= kNoFeFirmware) {
        *value = 0;
        return 1;
    }
    return properties_.PrivateCommand_Get(0x00FE, value) == S_OK ? 1 : 0;
}

int32_t ExtensionCommands::GetSerialNumber(char serial[12])
{
    if (serial == nullptr)
        return 0;
    int32_t values[kSerialCodes] = {};
    for (int i = 0; i < kSerialCodes; ++i)
        if (properties_.PrivateCommand_Get(0x0005 + i, &values[i]) != S_OK)
            return 0;
    // Each 16-bit register gives two characters, high byte first. The 12 bytes fill serial, and no
    // terminator is added.
    for (int i = 0; i < kSerialCodes; ++i) {
        serial[2 * i] = static_cast<char>((values[i] >> 8) & 0xFF);
        serial[2 * i + 1] = static_cast<char>(values[i] & 0xFF);
    }
    return 1;
}

int32_t ExtensionCommands::SetSerialNumber(const char* serial)
{
    if (serial == nullptr)
        return 0;
    uint8_t bytes[2 * kSerialCodes] = {};
    // Input shorter than 12 characters is padded with zero bytes, and longer input is cut at 12.
    std::memcpy(bytes, serial, strnlen(serial, sizeof bytes));
    for (int i = 0; i < kSerialCodes; ++i)
        if (properties_.PrivateCommand_Set(0x0005 + i, bytes[2 * i] * 256 + bytes[2 * i + 1]) != S_OK)
            return 0;
    return 1;
}

int32_t ExtensionCommands::GetSearchWidth(int32_t* value)
{
    if (value == nullptr)
        return 0;
    return properties_.PrivateCommand_Get(0x0080, value) == S_OK ? 1 : 0;
}

int32_t ExtensionCommands::SetSearchWidth(int32_t value)
{
    // Only values from 0 to 65535 are sent, which is the range of one 16-bit register.
    if (value < 0 || value > 65535)
        return 0;
    return WriteOk(0x0080, value);
}

int32_t ExtensionCommands::SetSplitOrSingle(int32_t codeSingle, int32_t codeLow, int32_t value)
{
    // Up to firmware 0x2000 one register holds the whole value. Above it, codeSingle takes the
    // high half and codeLow the low half, and the result reflects only the first write.
    if (properties_.firmwareVersion <= kLastSingleRegisterFirmware)
        return WriteOk(codeSingle, value);
    int32_t first = WriteOk(codeSingle, value >> 16);
    properties_.PrivateCommand_Set(codeLow, value & 0xFFFF);
    return first;
}

int32_t ExtensionCommands::GetSplitOrSingle(int32_t codeSingle, int32_t codeLow, int32_t* value)
{
    if (value == nullptr)
        return 0;
    if (properties_.firmwareVersion <= kLastSingleRegisterFirmware)
        return properties_.PrivateCommand_Get(codeSingle, value) == S_OK ? 1 : 0;
    int32_t high = 0;
    if (properties_.PrivateCommand_Get(codeSingle, &high) != S_OK)
        return 0;
    int32_t low = 0;
    // A failed low read leaves low at 0, and the method still returns 1.
    properties_.PrivateCommand_Get(codeLow, &low);
    *value = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) + static_cast<uint32_t>(low));
    return 1;
}

int32_t ExtensionCommands::SetCmd81(int32_t which, int32_t value)
{
    // which = 1 selects the 0x0083/0x0088 registers. Any other which selects 0x0081/0x0086.
    return which == 1 ? SetSplitOrSingle(0x0083, 0x0088, value) : SetSplitOrSingle(0x0081, 0x0086, value);
}

int32_t ExtensionCommands::GetCmd81(int32_t which, int32_t* value)
{
    return which == 1 ? GetSplitOrSingle(0x0083, 0x0088, value) : GetSplitOrSingle(0x0081, 0x0086, value);
}

int32_t ExtensionCommands::SetCmd82(int32_t which, int32_t value)
{
    return which == 1 ? SetSplitOrSingle(0x0084, 0x0089, value) : SetSplitOrSingle(0x0082, 0x0087, value);
}

int32_t ExtensionCommands::GetCmd82(int32_t which, int32_t* value)
{
    return which == 1 ? GetSplitOrSingle(0x0084, 0x0089, value) : GetSplitOrSingle(0x0082, 0x0087, value);
}

int32_t ExtensionCommands::SetPrivate(int32_t code, int32_t value) { return WriteOk(code, value); }

int32_t ExtensionCommands::GetPrivate(int32_t code, int32_t* value)
{
    if (value == nullptr)
        return 0;
    return properties_.PrivateCommand_Get(code, value) == S_OK ? 1 : 0;
}

int32_t ExtensionCommands::SetPrivatePair(int32_t codeHigh, int32_t codeLow, uint32_t value)
{
    return WriteSplit(codeHigh, codeLow, value) ? 1 : 0;
}

int32_t ExtensionCommands::GetPrivatePair(int32_t codeHigh, int32_t codeLow, int32_t* value)
{
    if (value == nullptr)
        return 0;
    int32_t high = 0;
    if (properties_.PrivateCommand_Get(codeHigh, &high) != S_OK) {
        *value = 0;
        return 0;
    }
    LenscoreClock::Sleep(kDirectPairGapMs);
    int32_t low = 0;
    if (properties_.PrivateCommand_Get(codeLow, &low) != S_OK) {
        *value = high;
        return 0;
    }
    *value = Join(high, low);
    return 1;
}
