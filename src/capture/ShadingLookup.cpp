#include "capture/ShadingLookup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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
// Balanced mid-tone tables per lookup: the white tone changes seldom during a run.
constexpr size_t kBalancedKept = 4;
constexpr size_t kMidPlane = 256 * 256;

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

// Byte k of the float as it lies in memory.
uint8_t ByteOf(float value, int k)
{
    uint8_t bytes[sizeof(float)];
    std::memcpy(bytes, &value, sizeof(bytes));
    return bytes[k];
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

// Eight samples of mid-tone pixels from the balanced table: channel planes by lane in
// plane, levels and values widened to 32 bits.
__attribute__((target("avx2"))) inline __m256i MidEight(const uint8_t* midBalanced, __m256i plane, __m256i levels,
                                                       __m256i values)
{
    const __m256i index = _mm256_add_epi32(plane, _mm256_add_epi32(_mm256_slli_epi32(levels, 8), values));
    const __m256i four = _mm256_i32gather_epi32(reinterpret_cast<const int*>(midBalanced), index, 1);
    return _mm256_and_si256(four, _mm256_set1_epi32(0xFF));
}

// Blocks of eight pixels; returns the pixels done. A block of mid-tone pixels only (most
// of a picture) is read from midBalanced when given; the others are worked out.
__attribute__((target("avx2"))) int RowAvx2(uint8_t* pixels, const uint8_t* levels, int width, const float* strengthOf,
                                            const float* gapOf, const float gains[3], const uint8_t* midBalanced)
{
    // Sample k of a block belongs to channel k % 3; a block is 24 samples, so each of its
    // three vectors starts on the same channel in every block.
    const __m256 gain0 = _mm256_setr_ps(gains[0], gains[1], gains[2], gains[0], gains[1], gains[2], gains[0], gains[1]);
    const __m256 gain1 = _mm256_setr_ps(gains[2], gains[0], gains[1], gains[2], gains[0], gains[1], gains[2], gains[0]);
    const __m256 gain2 = _mm256_setr_ps(gains[1], gains[2], gains[0], gains[1], gains[2], gains[0], gains[1], gains[2]);
    const __m256i spread0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i spread1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spread2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    constexpr int kPlane = static_cast<int>(kMidPlane);
    const __m256i plane0 = _mm256_setr_epi32(0, kPlane, 2 * kPlane, 0, kPlane, 2 * kPlane, 0, kPlane);
    const __m256i plane1 = _mm256_setr_epi32(2 * kPlane, 0, kPlane, 2 * kPlane, 0, kPlane, 2 * kPlane, 0);
    const __m256i plane2 = _mm256_setr_epi32(kPlane, 2 * kPlane, 0, kPlane, 2 * kPlane, 0, kPlane, 2 * kPlane);
    const __m256 one = _mm256_set1_ps(1.0f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint8_t* p = pixels + 3 * x;
        const uint8_t* l = levels + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
        const __m128i lb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 16));
        const __m256 strength = _mm256_i32gather_ps(strengthOf, MeansOfEight(a, b), 4);
        __m256i r0, r1, r2;
        if (midBalanced && _mm256_movemask_ps(_mm256_cmp_ps(strength, one, _CMP_NEQ_UQ)) == 0) {
            r0 = MidEight(midBalanced, plane0, _mm256_cvtepu8_epi32(la), _mm256_cvtepu8_epi32(a));
            r1 = MidEight(midBalanced, plane1, _mm256_cvtepu8_epi32(_mm_srli_si128(la, 8)),
                          _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8)));
            r2 = MidEight(midBalanced, plane2, _mm256_cvtepu8_epi32(lb), _mm256_cvtepu8_epi32(b));
        } else {
            r0 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread0), _mm256_cvtepu8_epi32(la),
                            _mm256_cvtepu8_epi32(a), gain0, gapOf);
            r1 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread1), _mm256_cvtepu8_epi32(_mm_srli_si128(la, 8)),
                            _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8)), gain1, gapOf);
            r2 = ShadeEight(_mm256_permutevar8x32_ps(strength, spread2), _mm256_cvtepu8_epi32(lb),
                            _mm256_cvtepu8_epi32(b), gain2, gapOf);
        }
        const __m256i first = _mm256_permute4x64_epi64(_mm256_packus_epi32(r0, r1), 0xD8);
        const __m128i last = _mm_packus_epi32(_mm256_castsi256_si128(r2), _mm256_extracti128_si256(r2, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_packus_epi16(_mm256_castsi256_si128(first), _mm256_extracti128_si256(first, 1)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_packus_epi16(last, last));
    }
    return x;
}

#define KADRIX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
// GCC's AVX-512 intrinsics start from deliberately undefined vectors and warn about them.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// ShadeEight for sixteen samples, their gaps given.
KADRIX_AVX512 inline __m512i ShadeSixteen(__m512 strength, __m512 gap, __m512i values, __m512 gain)
{
    const __m512 thousand = _mm512_set1_ps(1000.0f);
    const __m512 e = _mm512_sub_ps(thousand, _mm512_mul_ps(strength, gap));
    const __m512 q = _mm512_div_ps(_mm512_mul_ps(e, _mm512_cvtepi32_ps(values)), thousand);
    const __m512i shaded =
        _mm512_min_epi32(_mm512_max_epi32(_mm512_cvttps_epi32(q), _mm512_setzero_si512()), _mm512_set1_epi32(255));
    const __m512 balanced = _mm512_mul_ps(_mm512_cvtepi32_ps(shaded), gain);
    return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(balanced, _mm512_setzero_ps()), _mm512_set1_ps(255.0f)));
}

// Sixty-four lookups at once in a table of 256 bytes, by the index bytes.
KADRIX_AVX512 inline __m512i LookUpBytes(const uint8_t* table, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), index, _mm512_loadu_si512(table + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), index, _mm512_loadu_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// Where the index bytes go so that the interleaving below hands out entries in order: the
// unpacks take four bytes of each 16-byte lane in turn, so the four-byte groups are
// transposed first.
KADRIX_AVX512 inline __m512i LookupOrder()
{
    alignas(64) uint8_t order[64];
    for (int lane = 0; lane < 4; ++lane)
        for (int group = 0; group < 4; ++group)
            for (int byte = 0; byte < 4; ++byte)
                order[16 * lane + 4 * group + byte] = static_cast<uint8_t>(16 * group + 4 * lane + byte);
    return _mm512_load_si512(order);
}

// A table of 256 floats looked up without a gather (slow on many processors): each byte of
// the floats in a table of its own, the entries put together again by interleaving. out[j]
// holds the entries of index bytes 16j .. 16j + 15, for j below count.
KADRIX_AVX512 inline void LookUpFloats(const uint8_t (*bytes)[256], __m512i order, __m512i index, __m512* out,
                                       int count)
{
    const __m512i ordered = _mm512_permutexvar_epi8(order, index);
    __m512i b[4];
    for (int k = 0; k < 4; ++k)
        b[k] = LookUpBytes(bytes[k], ordered);
    const __m512i low01 = _mm512_unpacklo_epi8(b[0], b[1]), low23 = _mm512_unpacklo_epi8(b[2], b[3]);
    out[0] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(low01, low23));
    if (count > 1)
        out[1] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(low01, low23));
    if (count > 2) {
        const __m512i high01 = _mm512_unpackhi_epi8(b[0], b[1]), high23 = _mm512_unpackhi_epi8(b[2], b[3]);
        out[2] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(high01, high23));
    }
}

// The byte permute that gathers one channel of sixteen pixels (48 bytes) into bytes 0-15.
KADRIX_AVX512 inline __m512i ChannelPicks(int channel)
{
    alignas(64) uint8_t picks[64] = {};
    for (int i = 0; i < 16; ++i)
        picks[i] = static_cast<uint8_t>(3 * i + channel);
    return _mm512_load_si512(picks);
}

// One channel's samples of sixteen pixels widened to 16 bits.
KADRIX_AVX512 inline __m256i ChannelOfSixteen(__m512i all, __m512i picks)
{
    return _mm256_cvtepu8_epi16(_mm512_castsi512_si128(_mm512_permutexvar_epi8(picks, all)));
}

// RowAvx2 with sixteen pixels a block: the samples of a block are three vectors of sixteen.
// The strengths and gaps come from byte tables rather than gathers, and every sample is
// worked out: that is quicker here than reading mid-tone pixels from the balanced table.
KADRIX_AVX512 int RowAvx512(uint8_t* pixels, const uint8_t* levels, int width, const uint8_t (*strengthBytes)[256],
                            const uint8_t (*gapBytes)[256], const float gains[3])
{
    __m512 gain[3];
    __m512i spread[3];
    for (int j = 0; j < 3; ++j) {
        alignas(64) float g[16];
        alignas(64) int32_t pixel[16];
        for (int i = 0; i < 16; ++i) {
            const int sample = 16 * j + i;
            g[i] = gains[sample % 3];
            pixel[i] = sample / 3;
        }
        gain[j] = _mm512_load_ps(g);
        spread[j] = _mm512_load_si512(pixel);
    }
    const __m512i picks[3] = {ChannelPicks(0), ChannelPicks(1), ChannelPicks(2)};
    const __m512i order = LookupOrder();
    const __mmask64 block = (__mmask64(1) << 48) - 1;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = pixels + 3 * x;
        // Whole-vector loads while the row goes on past them: quicker than masked ones.
        const bool inside = x + 22 <= width;
        const __m512i all = inside ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(block, p);
        const __m512i levelBytes =
            inside ? _mm512_loadu_si512(levels + 3 * x) : _mm512_maskz_loadu_epi8(block, levels + 3 * x);
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(ChannelOfSixteen(all, picks[0]), ChannelOfSixteen(all, picks[1])),
            ChannelOfSixteen(all, picks[2]));
        // x / 3 = (x 43691) >> 17 for every sum up to 765.
        const __m256i third = _mm256_set1_epi16(static_cast<short>(43691));
        const __m128i means = _mm256_cvtepi16_epi8(_mm256_srli_epi16(_mm256_mulhi_epu16(sum, third), 1));
        __m512 strength, gap[3];
        LookUpFloats(strengthBytes, order, _mm512_castsi128_si512(means), &strength, 1);
        LookUpFloats(gapBytes, order, levelBytes, gap, 3);
        __m512i results[3];
        for (int j = 0; j < 3; ++j) {
            const __m512i value = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j)));
            results[j] = ShadeSixteen(_mm512_permutexvar_ps(spread[j], strength), gap[j], value, gain[j]);
        }
        for (int j = 0; j < 3; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * j), _mm512_cvtepi32_epi8(results[j]));
    }
    return x;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ShadingLookup::Path BestPath()
{
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return ShadingLookup::Path::Avx512;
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

ShadingLookup::Balance::Balance(const float channelGains[3], const ShadingLookup& lookup) : Balance(channelGains)
{
    // Only the AVX2 rows read it; without it they work every sample out, as the others do.
    if (CurrentPath().load(std::memory_order_relaxed) == Path::Avx2)
        mid = lookup.MidBalanced(channelGains);
}

ShadingLookup::ShadingLookup(const ShadingParams& params) : m_mid(256 * 256)
{
    for (int level = 0; level < 256; ++level) {
        m_strength[level] = Strength(level, params.fullCorrection);
        m_whole[level] = m_strength[level] == 1.0f;
        m_gap[level] = static_cast<float>(1000 - params.gains[static_cast<size_t>(level)]);
        for (int k = 0; k < 4; ++k) {
            m_strengthBytes[k][level] = ByteOf(m_strength[level], k);
            m_gapBytes[k][level] = ByteOf(m_gap[level], k);
        }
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

std::shared_ptr<const std::vector<uint8_t>> ShadingLookup::MidBalanced(const float gains[3]) const
{
    std::array<uint32_t, 3> bits{};
    std::memcpy(bits.data(), gains, sizeof(bits));
    std::lock_guard hold(m_balancedLock);
    for (const Balanced& entry : m_balanced)
        if (entry.gainBits == bits)
            return entry.table;
    const Balance balance(gains);
    auto table = std::make_shared<std::vector<uint8_t>>(3 * kMidPlane + 3, uint8_t(0));
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < kMidPlane; ++i)
            (*table)[c * kMidPlane + i] = balance.tables[c][m_mid[i]];
    if (m_balanced.size() == kBalancedKept)
        m_balanced.erase(m_balanced.begin());
    m_balanced.push_back(Balanced{bits, table});
    return table;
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
    const Path path = CurrentPath().load(std::memory_order_relaxed);
    if (path == Path::Avx512)
        return RowAvx512(pixels, levels, width, m_strengthBytes, m_gapBytes, balance.gains);
    if (path == Path::Avx2)
        return RowAvx2(pixels, levels, width, m_strength, m_gap, balance.gains,
                       balance.mid ? balance.mid->data() : nullptr);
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
