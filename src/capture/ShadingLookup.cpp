#include "capture/ShadingLookup.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kDarkLimit = 100;
constexpr int kBrightLimit = 235;
constexpr float kBrightFloor = 0.2f;
// Gain tables of the preview and the still sizes, each with the film in and out.
constexpr size_t kKept = 8;

// Strength of the correction by the pixel's mean level.
float Strength(int level, bool fullCorrection)
{
    if (level >= kBrightLimit)
        return fullCorrection ? 1.0f : std::clamp(1.0f - level / 255.0f, kBrightFloor, 1.0f);
    if (level > 0 && level <= kDarkLimit)
        return std::clamp(level / 100.0f, 0.0f, 1.0f);
    return 1.0f;
}

bool SameGains(const ShadingParams& a, const ShadingParams& b)
{
    return a.fullCorrection == b.fullCorrection && a.gains == b.gains;
}

std::array<uint8_t, 256> GainTable(float gain)
{
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const float balanced = static_cast<float>(v) * gain;
        const float limited = balanced < 0.0f ? 0.0f : (balanced > 255.0f ? 255.0f : balanced);
        table[static_cast<size_t>(v)] = static_cast<uint8_t>(static_cast<int>(limited));
    }
    return table;
}

#if defined(__x86_64__)

// Eight samples: ShadeSample, then the gain, as the scalar steps do them (no fused
// multiply-add: the target has none). A NaN gain gives 0 on both paths.
__attribute__((target("avx2"))) inline __m256i ShadeEight(__m256 strength, __m256i levels, __m256i values,
                                                         __m256 gain, const float* gapOf)
{
    const __m256 thousand = _mm256_set1_ps(1000.0f);
    const __m256 gap = _mm256_i32gather_ps(gapOf, levels, 4);
    const __m256 e = _mm256_sub_ps(thousand, _mm256_mul_ps(strength, gap));
    const __m256 q = _mm256_div_ps(_mm256_mul_ps(e, _mm256_cvtepi32_ps(values)), thousand);
    const __m256i shaded =
        _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(q), _mm256_setzero_si256()), _mm256_set1_epi32(255));
    const __m256 balanced = _mm256_mul_ps(_mm256_cvtepi32_ps(shaded), gain);
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(balanced, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// One channel of eight pixels given as 24 bytes in a and b, widened to 16 bits.
__attribute__((target("avx2"))) inline __m128i ChannelOfEight(__m128i a, __m128i b, __m128i fromA, __m128i fromB)
{
    return _mm_cvtepu8_epi16(_mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, fromB)));
}

// The mean level, (R + G + B) / 3, of eight pixels given as 24 bytes in a and b.
__attribute__((target("avx2"))) inline __m256i MeansOfEight(__m128i a, __m128i b)
{
    const __m128i red = ChannelOfEight(a, b, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                             _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i green = ChannelOfEight(a, b, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                               _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i blue = ChannelOfEight(a, b, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(red, green), blue);
    // x / 3 = (x 43691) >> 17 for every sum up to 765.
    return _mm256_cvtepu16_epi32(_mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(43691))), 1));
}

// Blocks of eight pixels; returns the pixels done.
__attribute__((target("avx2"))) int RowAvx2(uint8_t* pixels, const uint8_t* levels, int width, const float* strengthOf,
                                            const float* gapOf, const float gains[3])
{
    // Sample k of a block belongs to channel k % 3; a block is 24 samples, so each of its
    // three vectors starts on the same channel in every block.
    const __m256 gain0 = _mm256_setr_ps(gains[0], gains[1], gains[2], gains[0], gains[1], gains[2], gains[0], gains[1]);
    const __m256 gain1 = _mm256_setr_ps(gains[2], gains[0], gains[1], gains[2], gains[0], gains[1], gains[2], gains[0]);
    const __m256 gain2 = _mm256_setr_ps(gains[1], gains[2], gains[0], gains[1], gains[2], gains[0], gains[1], gains[2]);
    const __m256i spread0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i spread1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spread2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint8_t* p = pixels + 3 * x;
        const uint8_t* l = levels + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
        const __m128i lb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 16));
        const __m256 strength = _mm256_i32gather_ps(strengthOf, MeansOfEight(a, b), 4);
        const __m256i r0 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread0), _mm256_cvtepu8_epi32(la),
                                      _mm256_cvtepu8_epi32(a), gain0, gapOf);
        const __m256i r1 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread1),
                                      _mm256_cvtepu8_epi32(_mm_srli_si128(la, 8)),
                                      _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8)), gain1, gapOf);
        const __m256i r2 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread2), _mm256_cvtepu8_epi32(lb),
                                      _mm256_cvtepu8_epi32(b), gain2, gapOf);
        const __m256i first = _mm256_permute4x64_epi64(_mm256_packus_epi32(r0, r1), 0xD8);
        const __m128i last = _mm_packus_epi32(_mm256_castsi256_si128(r2), _mm256_extracti128_si256(r2, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_packus_epi16(_mm256_castsi256_si128(first), _mm256_extracti128_si256(first, 1)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_packus_epi16(last, last));
    }
    return x;
}

ShadingLookup::Path BestPath()
{
    return __builtin_cpu_supports("avx2") ? ShadingLookup::Path::Avx2 : ShadingLookup::Path::Plain;
}

#else

ShadingLookup::Path BestPath() { return ShadingLookup::Path::Plain; }

#endif

std::atomic<ShadingLookup::Path>& CurrentPath()
{
    static std::atomic<ShadingLookup::Path> path{BestPath()};
    return path;
}

}  // namespace

ShadingLookup::Balance::Balance(const float channelGains[3])
    : gains{channelGains[0], channelGains[1], channelGains[2]},
      tables{GainTable(channelGains[0]), GainTable(channelGains[1]), GainTable(channelGains[2])}
{
}

ShadingLookup::ShadingLookup(const ShadingParams& params) : m_mid(256 * 256)
{
    for (int level = 0; level < 256; ++level) {
        m_strength[level] = Strength(level, params.fullCorrection);
        m_whole[level] = m_strength[level] == 1.0f;
        m_gap[level] = static_cast<float>(1000 - params.gains[static_cast<size_t>(level)]);
    }
    for (int level = 0; level < 256; ++level)
        for (int value = 0; value < 256; ++value)
            m_mid[static_cast<size_t>(level * 256 + value)] =
                static_cast<uint8_t>(ShadeSample(1.0f, m_gap[level], value));
}

std::shared_ptr<const ShadingLookup> ShadingLookup::For(const ShadingParams& params)
{
    struct Entry {
        ShadingParams key;
        std::shared_ptr<const ShadingLookup> lookup;
    };
    static std::mutex lock;
    static std::vector<Entry> kept;
    std::lock_guard hold(lock);
    for (const Entry& entry : kept)
        if (SameGains(params, entry.key))
            return entry.lookup;
    if (kept.size() == kKept)
        kept.erase(kept.begin());
    ShadingParams key;
    key.gains = params.gains;
    key.fullCorrection = params.fullCorrection;
    kept.push_back(Entry{key, std::make_shared<const ShadingLookup>(params)});
    return kept.back().lookup;
}

// e = 1000 - s (1000 - k); the new value is (int)(e v / 1000), limited to 0 .. 255.
int ShadingLookup::ShadeSample(float strength, float gap, int value)
{
    const float e = 1000.0f - strength * gap;
    const int v = static_cast<int>(e * static_cast<float>(value) / 1000.0f);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void ShadingLookup::ApplyRow(uint8_t* pixels, const uint8_t* levels, int width, const Balance& balance) const
{
    ApplyPlain(pixels, levels, ApplyVectors(pixels, levels, width, balance), width, balance);
}

int ShadingLookup::ApplyVectors(uint8_t* pixels, const uint8_t* levels, int width, const Balance& balance) const
{
#if defined(__x86_64__)
    if (CurrentPath().load(std::memory_order_relaxed) == Path::Avx2)
        return RowAvx2(pixels, levels, width, m_strength, m_gap, balance.gains);
#else
    (void)pixels;
    (void)levels;
    (void)width;
    (void)balance;
#endif
    return 0;
}

void ShadingLookup::ApplyPlain(uint8_t* pixels, const uint8_t* levels, int from, int width,
                               const Balance& balance) const
{
    // Everything in locals: the byte stores may alias any member as far as the compiler knows.
    const uint8_t* mid = m_mid.data();
    const bool* whole = m_whole;
    const float* strengthOf = m_strength;
    const float* gapOf = m_gap;
    const uint8_t* gain[3] = {balance.tables[0].data(), balance.tables[1].data(), balance.tables[2].data()};
    uint8_t* p = pixels + 3 * from;
    const uint8_t* l = levels + 3 * from;
    for (int x = from; x < width; ++x, p += 3, l += 3) {
        const int mean = (p[0] + p[1] + p[2]) / 3;
        for (int c = 0; c < 3; ++c)  // the mean is taken before any sample changes
            p[c] = gain[c][whole[mean] ? mid[l[c] * 256 + p[c]] : ShadeSample(strengthOf[mean], gapOf[l[c]], p[c])];
    }
}

bool ShadingLookup::CanRun(Path path)
{
    return path <= BestPath();
}

ShadingLookup::Path ShadingLookup::UsePath(Path path)
{
    return CurrentPath().exchange(CanRun(path) ? path : BestPath());
}
