#include "YuvConverter.h"

#include <atomic>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Because 1000 Y is a multiple of 1000, the truncated quotient of the formula equals
// Y + floor(delta / 1000) whenever the sum is not negative, and both clamp to 0 when it
// is. So each channel is one table lookup of Y plus a per-group offset.
constexpr int kClampBias = 384;
constexpr int kDeltaBias = 240;  // |delta| / 1000 stays below 227 (1772 x 128)

constexpr int FloorThousandth(int x) { return (x + kDeltaBias * 1000) / 1000 - kDeltaBias; }

struct Tables {
    int16_t red[256];
    int16_t blue[256];
    int16_t green[256 * 256];  // by U << 8 | V
    uint8_t clamp[1024];

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            red[i] = int16_t(FloorThousandth(1402 * (i - 128)));
            blue[i] = int16_t(FloorThousandth(1772 * (i - 128)));
        }
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v)
                green[u << 8 | v] = int16_t(FloorThousandth(-344 * (u - 128) - 716 * (v - 128)));
        for (int i = 0; i < 1024; ++i) {
            const int value = i - kClampBias;
            clamp[i] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
};

const Tables& Table()
{
    static const Tables tables;
    return tables;
}

struct GroupDelta {
    int red;
    int green;
    int blue;
};

inline GroupDelta Delta(const Tables& t, uint8_t u, uint8_t v)
{
    return GroupDelta{t.red[v], t.green[u << 8 | v], t.blue[u]};
}

template <bool Bgr>
inline void Put(const Tables& t, uint8_t y, const GroupDelta& d, uint8_t* out)
{
    const uint8_t* c = t.clamp + kClampBias + y;
    out[Bgr ? 2 : 0] = c[d.red];
    out[1] = c[d.green];
    out[Bgr ? 0 : 2] = c[d.blue];
}

// Asks for the lines that pixels first .. first + count - 1 of the next row take, so
// that they are in cache when written: rows that run downwards in memory, as in a
// bottom-up picture, are a pattern the processor's own prefetch does not follow.
inline void WarmNextRow(uint8_t* next, int32_t first, int32_t count)
{
    if (!next)
        return;
    const uint8_t* from = next + size_t(first) * 3;
    const int32_t bytes = count * 3;
    for (int32_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(from + at, 1, 3);
    __builtin_prefetch(from + bytes - 1, 1, 3);
}

// Pixels first .. width-1 (first even), one group of two at a time.
template <bool Bgr, bool Mirrored>
void ConvertTail(const uint8_t* src, int32_t first, int32_t width, uint8_t* dst)
{
    const Tables& t = Table();
    auto at = [&](int32_t pixel) { return dst + size_t(Mirrored ? width - 1 - pixel : pixel) * 3; };
    int32_t i = first;
    for (; i + 1 < width; i += 2) {
        const uint8_t* group = src + size_t(i) * 2;
        const GroupDelta d = Delta(t, group[0], group[2]);
        Put<Bgr>(t, group[1], d, at(i));
        Put<Bgr>(t, group[3], d, at(i + 1));
    }
    if (i < width)
        Put<Bgr>(t, src[size_t(i) * 2 + 1], Delta(t, src[size_t(i) * 2], 128), at(i));
}

#if defined(__x86_64__)

// Sixteen pixels at a time with SSSE3, exact to the formula in integer arithmetic:
// the per-group numerators come from pmaddwd, and floor(n / 1000) is taken as
// floor(floor(n / 8) / 125), the division by 125 as a multiply-high with a bias that
// keeps the operand positive (checked against the formula for every U and V).
constexpr int kSimdPixels = 16;
constexpr int kQuotientBias = 228;  // x 125 keeps floor(n / 8) positive

__attribute__((target("ssse3"))) inline __m128i Coefficients(int16_t forU, int16_t forV)
{
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(forV)) << 16 | uint16_t(forU)));
}

// Eight groups' offsets floor(n / 1000) as int16, from their [u, v] pairs.
__attribute__((target("ssse3"))) inline __m128i Offsets(__m128i uvLow, __m128i uvHigh, __m128i coefficients)
{
    const __m128i eighths = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(uvLow, coefficients), 3),
                                            _mm_srai_epi32(_mm_madd_epi16(uvHigh, coefficients), 3));
    const __m128i positive = _mm_add_epi16(eighths, _mm_set1_epi16(int16_t(kQuotientBias * 125)));
    const __m128i quotient = _mm_srli_epi16(_mm_mulhi_epu16(positive, _mm_set1_epi16(int16_t(33555))), 6);
    return _mm_sub_epi16(quotient, _mm_set1_epi16(kQuotientBias));
}

// Y plus the group offset, clamped to 0..255 by the saturating pack.
__attribute__((target("ssse3"))) inline __m128i Channel(__m128i yLow, __m128i yHigh, __m128i offsets)
{
    return _mm_packus_epi16(_mm_add_epi16(yLow, _mm_unpacklo_epi16(offsets, offsets)),
                            _mm_add_epi16(yHigh, _mm_unpackhi_epi16(offsets, offsets)));
}

struct InterleaveMasks {
    alignas(16) uint8_t mask[3][3][16];  // [output block][channel][byte]

    constexpr InterleaveMasks() : mask()
    {
        for (int block = 0; block < 3; ++block)
            for (int channel = 0; channel < 3; ++channel)
                for (int byte = 0; byte < 16; ++byte) {
                    const int at = block * 16 + byte;
                    mask[block][channel][byte] = uint8_t(at % 3 == channel ? at / 3 : 0x80);
                }
    }
};
constexpr InterleaveMasks kInterleave;

__attribute__((target("ssse3"))) inline void Store48(__m128i first, __m128i second, __m128i third, uint8_t* out)
{
    for (int block = 0; block < 3; ++block) {
        const auto* masks = kInterleave.mask[block];
        const __m128i bytes = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[0]))),
                         _mm_shuffle_epi8(second, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[1])))),
            _mm_shuffle_epi8(third, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[2]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + block * 16), bytes);
    }
}

// Sixteen pixels' R, G and B from 32 bytes of U Y V Y groups.
struct Channels16 {
    __m128i r, g, b;
};

__attribute__((target("ssse3"), always_inline)) inline Channels16 Convert16(const uint8_t* src)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i uvLow = _mm_sub_epi16(_mm_and_si128(low, lowBytes), centre);
    const __m128i uvHigh = _mm_sub_epi16(_mm_and_si128(high, lowBytes), centre);
    const __m128i yLow = _mm_srli_epi16(low, 8);
    const __m128i yHigh = _mm_srli_epi16(high, 8);
    return Channels16{Channel(yLow, yHigh, Offsets(uvLow, uvHigh, Coefficients(0, 1402))),
                      Channel(yLow, yHigh, Offsets(uvLow, uvHigh, Coefficients(-344, -716))),
                      Channel(yLow, yHigh, Offsets(uvLow, uvHigh, Coefficients(1772, 0)))};
}

// Thirty-two pixels' channels, pixels 0-15 in the low 128-bit lane, 16-31 in the high one.
struct Channels32 {
    __m256i r, g, b;
};

__attribute__((target("avx2"), always_inline)) inline Channels16 Half(const Channels32& c, bool high)
{
    if (high)
        return Channels16{_mm256_extracti128_si256(c.r, 1), _mm256_extracti128_si256(c.g, 1),
                          _mm256_extracti128_si256(c.b, 1)};
    return Channels16{_mm256_castsi256_si128(c.r), _mm256_castsi256_si128(c.g), _mm256_castsi256_si128(c.b)};
}

__attribute__((target("avx2"), always_inline)) inline __m256i BothLanes(const uint8_t* mask)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

// Store48 on both lanes at once: the shuffles work within a lane, so each result holds
// output blocks k and k + 3, and the lane permutes put the six blocks in order.
__attribute__((target("avx2"), always_inline)) inline void Store96(__m256i first, __m256i second, __m256i third,
                                                                   uint8_t* out)
{
    __m256i blocks[3];
    for (int block = 0; block < 3; ++block) {
        const auto* masks = kInterleave.mask[block];
        blocks[block] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, BothLanes(masks[0])),
                                                        _mm256_shuffle_epi8(second, BothLanes(masks[1]))),
                                        _mm256_shuffle_epi8(third, BothLanes(masks[2])));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(blocks[0], blocks[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(blocks[2], blocks[0], 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(blocks[1], blocks[2], 0x31));
}

// Sixty-four pixels' channels on the AVX-512 path. The packs work within each 128-bit
// lane, so lane k holds pixels 8k..8k+7 and then 32+8k..32+8k+7; the interleaving
// permutes take the bytes from there.
struct Channels64 {
    __m512i r, g, b;
};

constexpr int kWidePixels = 64;

constexpr int LanePosition(int pixel) { return pixel % 32 / 8 * 16 + pixel % 8 + (pixel >= 32 ? 8 : 0); }

#define AVX512_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline))

// For each 64-byte output block: where each byte comes from in the first two channels
// (64 + position for the second), where in the third, and which bytes the third fills;
// in reversed pixel order for a mirrored row.
struct WideInterleave {
    alignas(64) uint8_t firstTwo[2][3][64];  // [mirrored][block][byte]
    alignas(64) uint8_t third[2][3][64];
    uint64_t thirdBytes[3];

    constexpr WideInterleave() : firstTwo(), third(), thirdBytes()
    {
        for (int mirrored = 0; mirrored < 2; ++mirrored)
            for (int block = 0; block < 3; ++block)
                for (int byte = 0; byte < 64; ++byte) {
                    const int at = block * 64 + byte;
                    const int position = LanePosition(mirrored ? kWidePixels - 1 - at / 3 : at / 3);
                    const int channel = at % 3;
                    firstTwo[mirrored][block][byte] = uint8_t(channel == 1 ? 64 + position : position);
                    third[mirrored][block][byte] = uint8_t(position);
                    if (channel == 2)
                        thirdBytes[block] |= uint64_t(1) << byte;
                }
    }
};
constexpr WideInterleave kWideInterleave;

// GCC's AVX-512 intrinsics start from deliberately undefined vectors and warn about them.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

AVX512_INLINE inline void Store192(__m512i first, __m512i second, __m512i third, bool mirrored, uint8_t* out)
{
    for (int block = 0; block < 3; ++block) {
        const __m512i firstTwo =
            _mm512_permutex2var_epi8(first, _mm512_load_si512(kWideInterleave.firstTwo[mirrored][block]), second);
        const __m512i thirdAt = _mm512_load_si512(kWideInterleave.third[mirrored][block]);
        const __m512i all = _mm512_mask_permutexvar_epi8(firstTwo, kWideInterleave.thirdBytes[block], thirdAt, third);
        _mm512_storeu_si512(out + block * 64, all);
    }
}

// Where sixteen converted pixels starting at pixel i go: one row in one order, perhaps
// mirrored, or the same row in both orders.
template <bool Bgr, bool Mirrored>
struct RowSink {
    uint8_t* dst;
    int32_t width;
    uint8_t* next;

    // Where pixels i .. i + count - 1 land in the row.
    int32_t Place(int32_t i, int32_t count) const { return Mirrored ? width - i - count : i; }

    __attribute__((target("ssse3"), always_inline)) void operator()(int32_t i, Channels16 c) const
    {
        WarmNextRow(next, Place(i, kSimdPixels), kSimdPixels);
        size_t at = size_t(i) * 3;
        if constexpr (Mirrored) {
            const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            c = Channels16{_mm_shuffle_epi8(c.r, reverse), _mm_shuffle_epi8(c.g, reverse),
                           _mm_shuffle_epi8(c.b, reverse)};
            at = size_t(width - i - kSimdPixels) * 3;
        }
        if constexpr (Bgr)
            Store48(c.b, c.g, c.r, dst + at);
        else
            Store48(c.r, c.g, c.b, dst + at);
    }

    __attribute__((target("avx2"), always_inline)) void operator()(int32_t i, const Channels32& c) const
    {
        if constexpr (Mirrored) {  // each half warms its own lines
            (*this)(i, Half(c, false));
            (*this)(i + kSimdPixels, Half(c, true));
        } else if constexpr (Bgr) {
            WarmNextRow(next, i, 2 * kSimdPixels);
            Store96(c.b, c.g, c.r, dst + size_t(i) * 3);
        } else {
            WarmNextRow(next, i, 2 * kSimdPixels);
            Store96(c.r, c.g, c.b, dst + size_t(i) * 3);
        }
    }

    AVX512_INLINE void operator()(int32_t i, const Channels64& c) const
    {
        WarmNextRow(next, Place(i, kWidePixels), kWidePixels);
        uint8_t* out = dst + size_t(Place(i, kWidePixels)) * 3;
        if constexpr (Bgr)
            Store192(c.b, c.g, c.r, Mirrored, out);
        else
            Store192(c.r, c.g, c.b, Mirrored, out);
    }
};

struct PairSink {
    uint8_t* rgb;
    uint8_t* bgr;
    uint8_t* nextBgr;

    __attribute__((target("ssse3"), always_inline)) void operator()(int32_t i, Channels16 c) const
    {
        WarmNextRow(nextBgr, i, kSimdPixels);
        Store48(c.r, c.g, c.b, rgb + size_t(i) * 3);
        Store48(c.b, c.g, c.r, bgr + size_t(i) * 3);
    }

    __attribute__((target("avx2"), always_inline)) void operator()(int32_t i, const Channels32& c) const
    {
        WarmNextRow(nextBgr, i, 2 * kSimdPixels);
        Store96(c.r, c.g, c.b, rgb + size_t(i) * 3);
        Store96(c.b, c.g, c.r, bgr + size_t(i) * 3);
    }

    AVX512_INLINE void operator()(int32_t i, const Channels64& c) const
    {
        WarmNextRow(nextBgr, i, kWidePixels);
        Store192(c.r, c.g, c.b, false, rgb + size_t(i) * 3);
        Store192(c.b, c.g, c.r, false, bgr + size_t(i) * 3);
    }
};

// Pixels first .. as far as whole blocks of sixteen reach; returns where they end.
template <class Sink>
__attribute__((target("ssse3"))) int32_t BlocksSsse3(const uint8_t* src, int32_t first, int32_t width, const Sink& sink)
{
    int32_t i = first;
    for (; i + kSimdPixels <= width; i += kSimdPixels)
        sink(i, Convert16(src + size_t(i) * 2));
    return i;
}

// The same arithmetic on 32 pixels with AVX2. Its packs work within each 128-bit lane,
// so the packed channels hold pixels 0-7, 16-23, 8-15, 24-31 until the final permute.
__attribute__((target("avx2"), always_inline)) inline __m256i Offsets32(__m256i uvLow, __m256i uvHigh,
                                                                          int16_t forU, int16_t forV)
{
    const __m256i coefficients = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(forV)) << 16 | uint16_t(forU)));
    const __m256i eighths = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(uvLow, coefficients), 3),
                                               _mm256_srai_epi32(_mm256_madd_epi16(uvHigh, coefficients), 3));
    const __m256i positive = _mm256_add_epi16(eighths, _mm256_set1_epi16(int16_t(kQuotientBias * 125)));
    const __m256i quotient = _mm256_srli_epi16(_mm256_mulhi_epu16(positive, _mm256_set1_epi16(int16_t(33555))), 6);
    return _mm256_sub_epi16(quotient, _mm256_set1_epi16(kQuotientBias));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Channel32(__m256i yLow, __m256i yHigh, __m256i offsets)
{
    const __m256i packed = _mm256_packus_epi16(_mm256_add_epi16(yLow, _mm256_unpacklo_epi16(offsets, offsets)),
                                               _mm256_add_epi16(yHigh, _mm256_unpackhi_epi16(offsets, offsets)));
    return _mm256_permute4x64_epi64(packed, 0xD8);  // 64-bit parts 0, 2, 1, 3
}

template <class Sink>
__attribute__((target("avx2"))) int32_t BlocksAvx2(const uint8_t* src, int32_t first, int32_t width, const Sink& sink)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i centre = _mm256_set1_epi16(128);
    int32_t i = first;
    for (; i + 2 * kSimdPixels <= width; i += 2 * kSimdPixels) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(i) * 2));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(i) * 2 + 32));
        const __m256i uvLow = _mm256_sub_epi16(_mm256_and_si256(low, lowBytes), centre);
        const __m256i uvHigh = _mm256_sub_epi16(_mm256_and_si256(high, lowBytes), centre);
        const __m256i yLow = _mm256_srli_epi16(low, 8);
        const __m256i yHigh = _mm256_srli_epi16(high, 8);
        sink(i, Channels32{Channel32(yLow, yHigh, Offsets32(uvLow, uvHigh, 0, 1402)),
                           Channel32(yLow, yHigh, Offsets32(uvLow, uvHigh, -344, -716)),
                           Channel32(yLow, yHigh, Offsets32(uvLow, uvHigh, 1772, 0))});
    }
    return i;
}

// The same arithmetic on 64 pixels with AVX-512.
AVX512_INLINE inline __m512i Offsets64(__m512i uvLow, __m512i uvHigh, int16_t forU, int16_t forV)
{
    const __m512i coefficients = _mm512_set1_epi32(int32_t(uint32_t(uint16_t(forV)) << 16 | uint16_t(forU)));
    const __m512i eighths = _mm512_packs_epi32(_mm512_srai_epi32(_mm512_madd_epi16(uvLow, coefficients), 3),
                                               _mm512_srai_epi32(_mm512_madd_epi16(uvHigh, coefficients), 3));
    const __m512i positive = _mm512_add_epi16(eighths, _mm512_set1_epi16(int16_t(kQuotientBias * 125)));
    const __m512i quotient = _mm512_srli_epi16(_mm512_mulhi_epu16(positive, _mm512_set1_epi16(int16_t(33555))), 6);
    return _mm512_sub_epi16(quotient, _mm512_set1_epi16(kQuotientBias));
}

AVX512_INLINE inline __m512i Channel64(__m512i yLow, __m512i yHigh, __m512i offsets)
{
    return _mm512_packus_epi16(_mm512_add_epi16(yLow, _mm512_unpacklo_epi16(offsets, offsets)),
                               _mm512_add_epi16(yHigh, _mm512_unpackhi_epi16(offsets, offsets)));
}

template <class Sink>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t BlocksAvx512(const uint8_t* src, int32_t width,
                                                                             const Sink& sink)
{
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i centre = _mm512_set1_epi16(128);
    int32_t i = 0;
    for (; i + kWidePixels <= width; i += kWidePixels) {
        const __m512i low = _mm512_loadu_si512(src + size_t(i) * 2);
        const __m512i high = _mm512_loadu_si512(src + size_t(i) * 2 + 64);
        const __m512i uvLow = _mm512_sub_epi16(_mm512_and_si512(low, lowBytes), centre);
        const __m512i uvHigh = _mm512_sub_epi16(_mm512_and_si512(high, lowBytes), centre);
        const __m512i yLow = _mm512_srli_epi16(low, 8);
        const __m512i yHigh = _mm512_srli_epi16(high, 8);
        sink(i, Channels64{Channel64(yLow, yHigh, Offsets64(uvLow, uvHigh, 0, 1402)),
                           Channel64(yLow, yHigh, Offsets64(uvLow, uvHigh, -344, -716)),
                           Channel64(yLow, yHigh, Offsets64(uvLow, uvHigh, 1772, 0))});
    }
    return i;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef AVX512_INLINE

YuvConverter::Path BestPath()
{
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return YuvConverter::Path::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return YuvConverter::Path::Avx2;
    return __builtin_cpu_supports("ssse3") ? YuvConverter::Path::Ssse3 : YuvConverter::Path::Plain;
}

#else

template <bool Bgr, bool Mirrored>
struct RowSink {
    uint8_t* dst;
    int32_t width;
    uint8_t* next;
};

struct PairSink {
    uint8_t* rgb;
    uint8_t* bgr;
    uint8_t* nextBgr;
};

YuvConverter::Path BestPath() { return YuvConverter::Path::Plain; }

#endif

std::atomic<YuvConverter::Path>& CurrentPath()
{
    static std::atomic<YuvConverter::Path> path{BestPath()};
    return path;
}

// Pixels 0 .. as far as the vector blocks reach on the current path; returns where they end.
template <class Sink>
int32_t ConvertBlocks(const uint8_t* src, int32_t width, const Sink& sink)
{
#if defined(__x86_64__)
    switch (CurrentPath().load(std::memory_order_relaxed)) {
    case YuvConverter::Path::Avx512:
        return BlocksSsse3(src, BlocksAvx2(src, BlocksAvx512(src, width, sink), width, sink), width, sink);
    case YuvConverter::Path::Avx2:
        return BlocksSsse3(src, BlocksAvx2(src, 0, width, sink), width, sink);
    case YuvConverter::Path::Ssse3:
        return BlocksSsse3(src, 0, width, sink);
    case YuvConverter::Path::Plain:
        break;
    }
#else
    (void)src;
    (void)width;
    (void)sink;
#endif
    return 0;
}

template <bool Bgr, bool Mirrored>
void ConvertRow(const uint8_t* src, int32_t width, uint8_t* dst, uint8_t* next)
{
    const int32_t done = ConvertBlocks(src, width, RowSink<Bgr, Mirrored>{dst, width, next});
    ConvertTail<Bgr, Mirrored>(src, done, width, dst);
}

}  // namespace

void YuvConverter::Pixel(uint8_t y, uint8_t u, uint8_t v, uint8_t out[3])
{
    Put<false>(Table(), y, Delta(Table(), u, v), out);
}

void YuvConverter::Row(const uint8_t* src, int32_t width, uint8_t* dst, Order order, bool mirrored, uint8_t* next)
{
    if (width <= 0)
        return;
    if (order == Order::Bgr)
        mirrored ? ConvertRow<true, true>(src, width, dst, next) : ConvertRow<true, false>(src, width, dst, next);
    else
        mirrored ? ConvertRow<false, true>(src, width, dst, next) : ConvertRow<false, false>(src, width, dst, next);
}

void YuvConverter::RowPair(const uint8_t* src, int32_t width, uint8_t* rgb, uint8_t* bgr, uint8_t* nextBgr)
{
    if (width <= 0)
        return;
    const int32_t done = ConvertBlocks(src, width, PairSink{rgb, bgr, nextBgr});
    ConvertTail<false, false>(src, done, width, rgb);
    ConvertTail<true, false>(src, done, width, bgr);
}

bool YuvConverter::CanRun(Path path)
{
    return path <= BestPath();
}

YuvConverter::Path YuvConverter::UsePath(Path path)
{
    return CurrentPath().exchange(CanRun(path) ? path : BestPath());
}
