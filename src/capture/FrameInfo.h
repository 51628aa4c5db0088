// The scanner's 148-byte status block as it arrives with every frame: 37 little-endian
// int32 values. Only the fields named here are read; the rest is carried along.
#pragma once

#include <array>
#include <cstdint>

struct FrameInfo {
    static constexpr int kInts = 37;
    static constexpr int kExposureNone = 10;  // the exposure-type byte when the frame has no type

    std::array<int32_t, kInts> ints{};

    static FrameInfo FromBlock(const uint8_t* block);

    uint8_t Byte(int position) const;
    int32_t FrameNumber() const { return ints[24]; }     // the scanner's frame number
    int32_t CaptureSeconds() const { return ints[26]; }  // the scanner's capture time
    int SensorStatus() const { return Byte(143); }       // 0 film present, 1 no film, 2 did not move
    int ExposureType() const { return Byte(144); }       // 0, 1, 2 or kExposureNone
    int TransportBits() const { return Byte(146); }
    int CalibrationBits() const { return Byte(147); }

    void SetByte(int position, uint8_t value);
};
