#include "capture/FrameTurn.h"

#include "capture/FrameBufferPool.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
// Still rows turned per pass: the frame rows of a strip stay in cache.
constexpr int kTurnStripRows = 24;
constexpr int kTurnBlockColumns = 64;

// Still rows y0 .. y1, columns x0 .. x1, pixel by pixel, B G R to R G B.
void TurnPixels(const uint8_t* pixels, size_t inStride, uint8_t* out, size_t outStride, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(x0) * inStride + static_cast<size_t>(y) * 3;
        uint8_t* dst = out + static_cast<size_t>(y) * outStride + static_cast<size_t>(x0) * 3;
        for (int x = x0; x < x1; ++x, in += inStride, dst += 3) {
            dst[0] = in[2];
            dst[1] = in[1];
            dst[2] = in[0];
        }
    }
}

#if defined(__x86_64__)
bool TurnHasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Four frame rows of four pixels become four still rows of four pixels: each row is
// widened to 4-byte R G B pixels, the 4 x 4 block of 32-bit pixels is transposed, and
// each still row is narrowed again and stored as exactly 12 bytes. Reads 16 bytes of
// each frame row, 4 beyond the block.
__attribute__((target("ssse3"))) void TurnBlock4(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride)
{
    const __m128i widen = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m128i r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride)), widen);
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
    const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                             _mm_unpackhi_epi64(t2, t3)};
    for (int i = 0; i < 4; ++i) {
        const __m128i packed = _mm_shuffle_epi8(rows[i], narrow);
        uint8_t* dst = out + i * outStride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(dst + 8, &last, 4);
    }
}

// Still rows y0 .. y1, columns x0 .. x1 in 4 x 4 blocks as far as they fit whole (and
// their reads stay inside the frame row); the rest pixel by pixel.
__attribute__((target("ssse3"))) void TurnBlocks(const uint8_t* pixels, int width, size_t inStride, uint8_t* out,
                                                 size_t outStride, int x0, int x1, int y0, int y1)
{
    const int yEnd = y0 + std::max(0, std::min(y1, width - 2) - y0) / 4 * 4;  // 16-byte reads end in the row
    const int xEnd = x0 + (x1 - x0) / 4 * 4;
    for (int y = y0; y < yEnd; y += 4)
        for (int x = x0; x < xEnd; x += 4)
            TurnBlock4(pixels + static_cast<size_t>(x) * inStride + static_cast<size_t>(y) * 3, inStride,
                       out + static_cast<size_t>(y) * outStride + static_cast<size_t>(x) * 3, outStride);
    TurnPixels(pixels, inStride, out, outStride, xEnd, x1, y0, yEnd);
    TurnPixels(pixels, inStride, out, outStride, x0, x1, yEnd, y1);
}
#endif
}  // namespace

FrameTurn::FrameTurn(const uint8_t* pixels, int frameWidth, int frameHeight)
    : frame(FrameBufferPool::Take(Bytes(frameWidth, frameHeight))), width(frameWidth), height(frameHeight)
{
    std::memcpy(frame.get(), pixels, Bytes(width, height));
}

FrameTurn::~FrameTurn()
{
    FrameBufferPool::Give(std::move(frame), Bytes(width, height));
}

size_t FrameTurn::Bytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

void FrameTurn::Into(uint8_t* still, int x0, int y0, int x1, int y1) const
{
    Turn(frame.get(), width, height, still, x0, y0, x1, y1);
}

void FrameTurn::Turn(const uint8_t* pixels, int width, int height, uint8_t* still, int x0, int y0, int x1, int y1)
{
    // Strips of still rows, and within a strip blocks of still columns, so that the frame
    // rows of a block stay in cache while each still row is written in sequence.
    const size_t inStride = static_cast<size_t>(width) * 3;
    const size_t outStride = static_cast<size_t>(height) * 3;
    for (int sy = y0; sy < y1; sy += kTurnStripRows) {
        const int sy1 = std::min(y1, sy + kTurnStripRows);
        for (int sx = x0; sx < x1; sx += kTurnBlockColumns) {
            const int sx1 = std::min(x1, sx + kTurnBlockColumns);
#if defined(__x86_64__)
            if (TurnHasSsse3()) {
                TurnBlocks(pixels, width, inStride, still, outStride, sx, sx1, sy, sy1);
                continue;
            }
#endif
            TurnPixels(pixels, inStride, still, outStride, sx, sx1, sy, sy1);
        }
    }
}
