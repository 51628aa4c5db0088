/*
 * Finds, per channel of a packed 8-bit RGB region, the lowest and highest level and the sum of
 * levels. Measure walks the rows; with AVX2 each row goes through 96-byte blocks and its leftover
 * bytes through the plain loop, and the blocks' vectors are folded into the result once at the
 * end.
 */
#include "capture/RegionLevels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void TakeSample(RegionLevels& levels, int channel, int value)
{
    levels.lowest[channel] = std::min(levels.lowest[channel], value);
    levels.highest[channel] = std::max(levels.highest[channel], value);
    levels.sums[channel] += static_cast<uint64_t>(value);
}

void MeasurePlain(const uint8_t* p, int bytes, RegionLevels& levels)
{
    // bytes is a multiple of 3 here, so each step of i starts a pixel.
    for (int i = 0; i < bytes; i += 3)
        for (int c = 0; c < 3; ++c)
            TakeSample(levels, c, p[i + c]);
}

#if defined(__x86_64__)

// Rows in blocks of 32 pixels (three vectors of 32 bytes); byte k of vector v is channel
// (32 v + k) % 3 in every block. Returns the bytes of each row done.
class BlocksAvx2 {
public:
    __attribute__((target("avx2"))) BlocksAvx2()
    {
        for (int v = 0; v < 3; ++v) {
            // Start values are 255 for lowest and 0 for highest, the neutral values for unsigned
            // byte min and max.
            m_lowest[v] = _mm256_set1_epi8(-1);
            m_highest[v] = _mm256_setzero_si256();
            for (int c = 0; c < 3; ++c) {
                alignas(32) uint8_t mask[32];
                for (int k = 0; k < 32; ++k)
                    mask[k] = (32 * v + k) % 3 == c ? 0xFF : 0;
                m_mask[v][c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
                m_sums[c] = _mm256_setzero_si256();
            }
        }
    }

    __attribute__((target("avx2"))) int Row(const uint8_t* p, int bytes)
    {
        int i = 0;
        for (; i + 96 <= bytes; i += 96)
            for (int v = 0; v < 3; ++v) {
                const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * v));
                m_lowest[v] = _mm256_min_epu8(m_lowest[v], x);
                m_highest[v] = _mm256_max_epu8(m_highest[v], x);
                for (int c = 0; c < 3; ++c)
                    m_sums[c] = _mm256_add_epi64(
                        m_sums[c], _mm256_sad_epu8(_mm256_and_si256(x, m_mask[v][c]), _mm256_setzero_si256()));
            }
        // Without a single block the vectors still hold 255 and 0, which Into would otherwise fold
        // into empty channels.
        m_used = m_used || i > 0;
        return i;
    }

    // Adds what the blocks saw to levels.
    __attribute__((target("avx2"))) void Into(RegionLevels& levels) const
    {
        if (!m_used)
            return;
        for (int v = 0; v < 3; ++v) {
            alignas(32) uint8_t low[32], high[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(low), m_lowest[v]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(high), m_highest[v]);
            for (int k = 0; k < 32; ++k) {
                const int c = (32 * v + k) % 3;
                levels.lowest[c] = std::min<int>(levels.lowest[c], low[k]);
                levels.highest[c] = std::max<int>(levels.highest[c], high[k]);
            }
        }
        for (int c = 0; c < 3; ++c) {
            alignas(32) uint64_t parts[4];
            _mm256_store_si256(reinterpret_cast<__m256i*>(parts), m_sums[c]);
            levels.sums[c] += parts[0] + parts[1] + parts[2] + parts[3];
        }
    }

private:
    __m256i m_lowest[3], m_highest[3], m_sums[3];
    __m256i m_mask[3][3];
    bool m_used = false;
};

__attribute__((target("avx2"))) void MeasureAvx2(const uint8_t* pixels, int width, int x0, int y0, int x1, int y1,
                                                 RegionLevels& levels)
{
    BlocksAvx2 blocks;
    const int bytes = (x1 - x0) * 3;
    for (int y = y0; y < y1; ++y) {
        // Row offsets are computed in size_t, so y * width of a large still does not overflow int.
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x0) * 3;
        const int done = blocks.Row(p, bytes);
        // The bytes past the last whole 96-byte block, under 32 pixels, are measured one by one.
        MeasurePlain(p + done, bytes - done, levels);
    }
    blocks.Into(levels);
}

#endif

}  // namespace

RegionLevels RegionLevels::Measure(const uint8_t* pixels, int width, int x0, int y0, int x1, int y1)
{
    RegionLevels levels;
    // An empty or inverted region returns the "no pixels" values: lowest 256, highest -1, sums 0.
    if (x1 <= x0 || y1 <= y0)
        return levels;
#if defined(__x86_64__)
    // The processor is asked only once per process.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        MeasureAvx2(pixels, width, x0, y0, x1, y1, levels);
        return levels;
    }
#endif
    for (int y = y0; y < y1; ++y)
        MeasurePlain(pixels + (static_cast<size_t>(y) * width + x0) * 3, (x1 - x0) * 3, levels);
    return levels;
}
