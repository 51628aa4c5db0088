/*
 * Derives each frame's faults from a fresh random stream keyed by the seed, a per-kind stream id
 * and the frame or scratch block number, never from earlier calls, so frames can be filled in any
 * order. A kind whose setting is off keeps its neutral value: zero offset, gain 1, no dust or
 * scratch -1.
 */
#include "DefectScript.h"

#include "ReelRandom.h"

#include <algorithm>
#include <cmath>

void DefectScript::Fill(FrameTruth* truth) const
{
    const uint64_t seed = m_settings.seed, frame = uint64_t(truth->frame);
    truth->dx = truth->dy = 0;
    if (m_settings.weave > 0) {
        ReelRandom random(seed, kWeaveStream, frame);
        truth->dx = random.Range(-m_settings.weave, m_settings.weave);
        truth->dy = random.Range(-m_settings.weave, m_settings.weave);
    }
    truth->gain = 1;
    if (m_settings.flicker > 0) {
        ReelRandom random(seed, kFlickerStream, frame);
        // Flicker is in percent: flicker 5 gives a gain between 0.95 and 1.05.
        truth->gain = 1 + random.Range(-m_settings.flicker, m_settings.flicker) / 100;
    }
    truth->dust.clear();
    if (m_settings.dust > 0)
        FillDust(truth);
    truth->scratchX = m_settings.scratch ? ScratchAt(truth->frame) : -1;
}

void DefectScript::FillDust(FrameTruth* truth) const
{
    ReelRandom random(m_settings.seed, kDustStream, uint64_t(truth->frame));
    const int count = random.Poisson(m_settings.dust);
    for (int i = 0; i < count; ++i) {
        DustSpeck speck;
        // Most specks are small.
        const double u = random.Uniform();
        // Squaring u skews radii toward 1: u = 0.5 gives 1 + 6.5 * 0.25 = 2.625.
        speck.radius = 1 + (kLargestSpeck - 1) * u * u;
        // The max keeps the range non-empty when the picture is narrower than the speck, pinning
        // the centre at radius.
        speck.x = random.Range(speck.radius, std::max(speck.radius, m_width - speck.radius));
        speck.y = random.Range(speck.radius, std::max(speck.radius, m_height - speck.radius));
        speck.light = random.Chance(0.3);
        truth->dust.push_back(speck);
    }
}

// A thin line that stays for 10 to 35 frames of a block, drifting and wavering slowly.
double DefectScript::ScratchAt(int frame) const
{
    if (frame < 0)
        return -1;
    const int block = frame / kScratchBlock;
    ReelRandom random(m_settings.seed, kScratchStream, uint64_t(block));
    if (!random.Chance(0.6))
        return -1;
    // Every draw comes before the frame test, so each frame of a block sees the same scratch.
    // Block 2 with offset 15 and length 30 covers frames 135 to 164; the largest offset plus
    // length still ends inside the 60-frame block.
    const int first = block * kScratchBlock + random.Int(0, 20);
    const int length = random.Int(10, 35);
    const double start = random.Range(0.1, 0.9) * m_width;
    const double drift = random.Range(-0.25, 0.25);
    const double phase = random.Range(0, 6.283185307179586);
    if (frame < first || frame >= first + length)
        return -1;
    const int t = frame - first;
    // Linear drift plus a 0.8 pixel sine waver, clamped to [1, width - 2] to stay in the picture.
    return std::clamp(start + drift * t + 0.8 * std::sin(phase + t * 0.37), 1.0, m_width - 2.0);
}
