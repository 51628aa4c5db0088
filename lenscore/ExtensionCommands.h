// The composite private commands of the controller: each is a short, fixed sequence of
// private writes and reads with its own encoding and result sense.
#pragma once

#include "ExtensionProperties.h"

#include <cstdint>

class ExtensionCommands {
public:
    explicit ExtensionCommands(ExtensionProperties& properties) : properties_(properties) {}

    int32_t SetDpi(int32_t dpi);
    int32_t SetExtExposure(int32_t value);
    int32_t GetExtExposure(int32_t* value);
    HRESULT GetRunState(bool* running);
    int32_t QueueMoveFilm(int32_t frames);
    int32_t QueueMoveSteps(int32_t steps);
    int32_t SetPair1003(uint32_t value);
    int32_t QueueGetFilmStatus(CommandDoneCallback done);
    int32_t GetFilmStatus(bool* present, bool* stuck, int32_t* raw);
    int32_t QueueSetLightSource(int32_t source);
    int32_t GetLightSource(int32_t* value);
    int32_t SetEv(int32_t level, int32_t automatic);
    int32_t SetScanMode(int32_t mode);
    int32_t SetCmd117(int32_t level, int32_t low);
    int32_t SetCaptureStart(int32_t a, int32_t b);
    int32_t SetCmd1100(int32_t value);
    int32_t SetPair118(int32_t a, int32_t b);
    int32_t SetCmd136(int32_t value);
    int32_t SetCmd131(int32_t value);
    int32_t SetCmd130(int32_t value);
    int32_t SetCmd132(int32_t value);
    int32_t QueueSetCmd4(int32_t value);
    int32_t EnterUpdateMode();
    int32_t GetCmdFE(int32_t* value);
    int32_t GetSerialNumber(char serial[12]);
    int32_t SetSerialNumber(const char* serial);
    int32_t GetSearchWidth(int32_t* value);
    int32_t SetSearchWidth(int32_t value);
    int32_t SetCmd81(int32_t which, int32_t value);
    int32_t GetCmd81(int32_t which, int32_t* value);
    int32_t SetCmd82(int32_t which, int32_t value);
    int32_t GetCmd82(int32_t which, int32_t* value);
    int32_t SetPrivate(int32_t code, int32_t value);
    int32_t GetPrivate(int32_t code, int32_t* value);
    int32_t SetPrivatePair(int32_t codeHigh, int32_t codeLow, uint32_t value);
    int32_t GetPrivatePair(int32_t codeHigh, int32_t codeLow, int32_t* value);

    // -127..120: the device takes level + 128 in one byte and reserves the top values.
    static int32_t ClampLevel(int32_t level);

private:
    int32_t WriteOk(int32_t code, int32_t value);
    // Writes the high and then the low half of the firmware's split registers.
    bool WriteSplit(int32_t codeHigh, int32_t codeLow, uint32_t value);
    int32_t SetSplitOrSingle(int32_t codeSingle, int32_t codeLow, int32_t value);
    int32_t GetSplitOrSingle(int32_t codeSingle, int32_t codeLow, int32_t* value);

    ExtensionProperties& properties_;
};
