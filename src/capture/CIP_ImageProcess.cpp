/*
 * Stretches the levels of a rectangle of an 8-bit interleaved RGB picture linearly to 0..255, in
 * place, through per-channel lookup tables held in the process-wide instance. AutoContrast stores
 * the region and, when recompute is set, rebuilds the tables either from the region's histograms
 * or from levels the caller measured, then rewrites the region. Tables and low and high points
 * persist between calls, so a call without recompute reuses the last ones. When all three tables
 * are equal, rows go through AVX-512 or AVX2 byte lookups where the CPU has them; the rest is done
 * sample by sample.
 */
#include "capture/CIP_ImageProcess.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "capture/ImageOps.h"

namespace Global {
CIP_ImageProcess g_imageProcess;
}

namespace {

// Samples from..bytes - 1 of a row, each through its channel's table.
void LookUpSamples(uint8_t* p, int from, int bytes, const uint8_t tables[3][256])
{
    // i % 3 picks the channel because each row pointer starts on a pixel. from is above 0 only
    // after a vector pass, and that pass runs only when all three tables are equal.
    for (int i = from; i < bytes; ++i)
        p[i] = tables[i % 3][p[i]];
}

#if defined(__x86_64__)

// 32 samples at a time through one table: sixteen 16-entry shuffles, each kept where the
// sample's high nibble selects it. Returns the samples done.
__attribute__((target("avx2"))) int LookUpAvx2(uint8_t* p, int bytes, const uint8_t table[256])
{
    __m256i parts[16];
    // The table is split into sixteen 16-byte pieces, each copied into both 128-bit lanes because
    // the byte shuffle indexes only within its own lane.
    for (int k = 0; k < 16; ++k)
        parts[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i low = _mm256_and_si256(x, nibble);
        // The 16-bit shift carries bits of the neighbouring byte into each byte's top nibble; the
        // mask drops them, leaving the high nibble 0..15.
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        __m256i out = _mm256_setzero_si256();
        // Each shuffle looks up every low nibble in piece k, and the compare keeps it only where
        // the high nibble is k, so one piece survives per byte. Example: sample 0x5A takes piece
        // 5, entry 10, which is table[90].
        for (int k = 0; k < 16; ++k)
            out = _mm256_or_si256(out, _mm256_and_si256(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(k))),
                                                        _mm256_shuffle_epi8(parts[k], low)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
    return i;
}

// 64 samples at a time: two-table byte permutes look up the lower and the upper half of
// the table, the sample's top bit picks one. Returns the samples done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LookUpAvx512(uint8_t* p, int bytes,
                                                                      const uint8_t table[256])
{
    const __m512i lower0 = _mm512_loadu_si512(table);
    const __m512i lower1 = _mm512_loadu_si512(table + 64);
    const __m512i upper0 = _mm512_loadu_si512(table + 128);
    const __m512i upper1 = _mm512_loadu_si512(table + 192);
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m512i x = _mm512_loadu_si512(p + i);
        const __m512i lower = _mm512_permutex2var_epi8(lower0, x, lower1);
        const __m512i upper = _mm512_permutex2var_epi8(upper0, x, upper1);
        // The permutes index with each sample's low seven bits; the top bit then picks the upper
        // pair. Example: 200 has index bits 72, and the upper pair's entry 72 is table[128 + 72] =
        // table[200].
        _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper));
    }
    return i;
}

#endif

// Samples 0 .. as far as the vector blocks reach, all through one table.
int LookUpBlocks(uint8_t* p, int bytes, const uint8_t table[256])
{
#if defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx512)
        return LookUpAvx512(p, bytes, table);
    if (avx2)
        return LookUpAvx2(p, bytes, table);
#else
    (void)p;
    (void)bytes;
    (void)table;
#endif
    return 0;
}

}  // namespace

void CIP_ImageProcess::SetRegion(int x0, int y0, int x1, int y1)
{
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
}

// Each coordinate is clamped on its own, so an end can fall below its start; that region then
// counts as empty.
CIP_ImageProcess::Region CIP_ImageProcess::ClippedRegion(const CIP_RawImg& picture) const
{
    return Region{std::clamp(m_x0, 0, picture.width), std::clamp(m_y0, 0, picture.height),
                  std::clamp(m_x1, 0, picture.width), std::clamp(m_y1, 0, picture.height)};
}

int CIP_ImageProcess::ComputeHistograms(CIP_RawImg& picture) const
{
    // For a freshly built picture, as in AutoContrast, the histograms then stay all zero, and the
    // table step finds no levels and keeps the old tables.
    if (!picture.IsComplete())
        return ImageOps::kApplyPictureIncomplete;
    for (auto& h : picture.histograms)
        h.fill(0);
    const Region r = ClippedRegion(picture);
    picture.pixelCount = std::max(r.x1 - r.x0, 0) * static_cast<long>(std::max(r.y1 - r.y0, 0));
    for (int y = r.y0; y < r.y1; ++y) {
        const uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + r.x0) * 3;
        for (int x = r.x0; x < r.x1; ++x, p += 3) {
            ++picture.histograms[0][p[0]];
            ++picture.histograms[1][p[1]];
            ++picture.histograms[2][p[2]];
        }
    }
    return ImageOps::kOk;
}

int CIP_ImageProcess::ComputeContrastTable(const CIP_RawImg& picture)
{
    if (picture.channels != 3)
        return ImageOps::kWrongChannelCount;
    RegionLevels levels;
    for (size_t c = 0; c < 3; ++c) {
        const auto& h = picture.histograms[c];
        const auto lowest = std::find_if(h.begin(), h.end(), [](uint32_t n) { return n > 0; });
        if (lowest == h.end())
            continue;
        const auto highest = std::find_if(h.rbegin(), h.rend(), [](uint32_t n) { return n > 0; });
        levels.lowest[c] = static_cast<int>(lowest - h.begin());
        // rend() - highest counts the bins up to the last non-empty one. Example: highest level
        // 250 sits 5 steps from rbegin, and 256 - 5 - 1 = 250.
        levels.highest[c] = static_cast<int>(h.rend() - highest) - 1;
    }
    ComputeContrastTable(levels);
    return ImageOps::kOk;
}

void CIP_ImageProcess::ComputeContrastTable(const RegionLevels& levels)
{
    int low = 256;
    int high = -1;
    for (int c = 0; c < 3; ++c) {
        if (levels.highest[c] < 0)
            continue;
        // The points move one level inward. Example: lowest {10, 20, 30} and highest {200, 220,
        // 240} give low 11 and high 239.
        low = std::min(low, levels.lowest[c] + 1);
        high = std::max(high, levels.highest[c] - 1);
    }
    // Equal or crossed points keep the previous tables and points. Example: a region all at 100
    // gives low 101 and high 99, and no levels at all leave 256 and -1.
    if (low >= high)
        return;
    m_low = low;
    m_high = high;
    std::array<uint16_t, 256> table{};
    // The ramp truncates. With low 11 and high 239, level 125 maps to 255 * 114 / 228 = 127.5,
    // stored as 127; levels below low give 0, those from high up give 255.
    for (int v = 0; v < 256; ++v) {
        if (v < low)
            table[static_cast<size_t>(v)] = 0;
        else if (v < high)
            table[static_cast<size_t>(v)] =
                static_cast<uint16_t>(255.0f * static_cast<float>(v - low) / static_cast<float>(high - low));
        else
            table[static_cast<size_t>(v)] = 255;
    }
    m_tables.fill(table);
}

int CIP_ImageProcess::ApplyContrastTable(CIP_RawImg& picture) const
{
    if (!picture.IsComplete())
        return ImageOps::kApplyPictureIncomplete;
    const Region r = ClippedRegion(picture);
    if (r.x1 <= r.x0)
        return ImageOps::kOk;
    uint8_t tables[3][256];
    for (size_t c = 0; c < 3; ++c)
        for (size_t v = 0; v < 256; ++v)
            tables[c][v] = static_cast<uint8_t>(m_tables[c][v]);
    const bool oneTable = m_tables[0] == m_tables[1] && m_tables[0] == m_tables[2];
    const int bytes = (r.x1 - r.x0) * 3;
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + r.x0) * 3;
        // The vector helpers return how many leading bytes they rewrote, and LookUpSamples
        // finishes the row. Example: a 100-pixel row is 300 bytes; AVX2 does 288 and the loop does
        // the last 12.
        const int done = oneTable ? LookUpBlocks(p, bytes, tables[0]) : 0;
        LookUpSamples(p, done, bytes, tables);
    }
    return ImageOps::kOk;
}

bool CIP_ImageProcess::AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1,
                                    bool recompute)
{
    CIP_RawImg picture(pixels, width, height);
    SetRegion(x0, y0, x1, y1);
    if (recompute) {
        ComputeHistograms(picture);
        ComputeContrastTable(picture);
    }
    ApplyContrastTable(picture);
    return true;
}

bool CIP_ImageProcess::AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1,
                                    const RegionLevels& measured, bool recompute)
{
    CIP_RawImg picture(pixels, width, height);
    SetRegion(x0, y0, x1, y1);
    if (recompute)
        ComputeContrastTable(measured);
    ApplyContrastTable(picture);
    return true;
}

bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, bool recompute)
{
    // GetRight() and GetBottom() are inclusive, so + 1 gives the exclusive ends SetRegion takes.
    // Example: x 10 and width 20 give columns 10..29, x1 30.
    return Global::g_imageProcess.AutoContrast(pixels, width, height, region.x, region.y, region.GetRight() + 1,
                                               region.GetBottom() + 1, recompute);
}

bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, const RegionLevels& measured,
                  bool recompute)
{
    return Global::g_imageProcess.AutoContrast(pixels, width, height, region.x, region.y, region.GetRight() + 1,
                                               region.GetBottom() + 1, measured, recompute);
}
