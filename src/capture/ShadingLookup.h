// The shading correction and white balance of one gain table, row by row. A sample's
// result depends on its value, the reference level at its place, the strength its
// pixel's mean level gives and its channel's gain. With AVX2 (AVX-512) eight (sixteen)
// samples are worked out at once in the same single-precision steps as one at a time; on
// the other paths mid-tone pixels (strength exactly 1, most of a picture) come from a table
// made once with those steps. Every path gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/ShadingParams.h"

class ShadingLookup {
public:
    // The white balance applied to the corrected samples: min(255, trunc(v x gain)).
    struct Balance {
        explicit Balance(const float channelGains[3]);
        // With the lookup's mid-tone results balanced as well, for rows of that lookup, when
        // the path in use reads them.
        Balance(const float channelGains[3], const ShadingLookup& lookup);
        float gains[3];
        std::array<uint8_t, 256> tables[3];
        // Mid-tone pixels' final samples, [channel][level][value] (see MidBalanced), or none.
        std::shared_ptr<const std::vector<uint8_t>> mid;
    };

    // The lookups of params' gains and correction strength; made once and shared by
    // every caller with the same gains (any thread).
    static std::shared_ptr<const ShadingLookup> For(const ShadingParams& params);
    explicit ShadingLookup(const ShadingParams& params);

    // One row of pixels in place; levels are the reference levels at the same places.
    void ApplyRow(uint8_t* pixels, const uint8_t* levels, int width, const Balance& balance) const;
    // The correction of one sample, the rule every path follows.
    static int ShadeSample(float strength, float gap, int value);

    // The instruction sets rows are worked with; the best one the processor has is chosen
    // at start.
    enum class Path { Plain, Avx2, Avx512 };
    static bool CanRun(Path path);
    // Chooses the path (one the processor can run) for the whole process and returns the
    // previous one; for the checks that compare the paths.
    static Path UsePath(Path path);

    // The final sample of a mid-tone pixel (strength 1) by channel, level and value, with
    // gains applied: one read instead of the correction's steps. Made once per gains and
    // kept with the lookup; three bytes past the end let vector code read four at a time.
    std::shared_ptr<const std::vector<uint8_t>> MidBalanced(const float gains[3]) const;

private:
    int ApplyVectors(uint8_t* pixels, const uint8_t* levels, int width, const Balance& balance) const;
    void ApplyPlain(uint8_t* pixels, const uint8_t* levels, int from, int width, const Balance& balance) const;

    float m_strength[256];  // by the pixel's mean level
    float m_gap[256];       // 1000 - gain, by the reference level
    bool m_whole[256];      // the strength is exactly 1
    // The two tables above a byte at a time, [byte of the float][level], for byte lookups.
    alignas(64) uint8_t m_strengthBytes[4][256];
    alignas(64) uint8_t m_gapBytes[4][256];
    std::vector<uint8_t> m_mid;  // [level][value] with strength 1
    struct Balanced {
        std::array<uint32_t, 3> gainBits;
        std::shared_ptr<const std::vector<uint8_t>> table;
    };
    mutable std::mutex m_balancedLock;
    mutable std::vector<Balanced> m_balanced;  // the newest few, by their gains' bits
};
