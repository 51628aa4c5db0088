// The 148-byte status block the digitizer sends with every frame (37 little-endian
// int32): frame number, capture time, film sensor, exposure type, transport and
// calibration bits. Every other byte is zero.
#pragma once

#include <cstddef>
#include <cstdint>

class StatusTrailer {
public:
    static constexpr size_t kBytes = 148;

    // byte 143
    enum Sensor : uint8_t { FilmPresent = 0, NoFilm = 1, FilmDidNotMove = 2 };
    // byte 146
    static constexpr uint8_t kMovedBits = 0x07;
    static constexpr uint8_t kBusyBit = 0x10;
    static constexpr uint8_t kPowerButtonBit = 0x20;
    static constexpr uint8_t kNoExposureType = 10;

    int32_t frameNumber = 0;     // int 24
    int32_t captureSeconds = 0;  // int 26
    uint8_t sensor = FilmPresent;
    uint8_t exposureType = kNoExposureType;
    uint8_t transport = 0;
    uint8_t calibration = 0;     // bits 0-3: the calibration commands 0x130, 0x131, 0x132, 0x136

    void Write(uint8_t* out) const;
    static StatusTrailer Read(const uint8_t* block);
};
