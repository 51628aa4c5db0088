/*
 * Precomputes, for one source width and output width, the left and right source sample of every
 * output sample and the right one's weight in hundredths. The constructor also packs leading
 * groups of eight samples into shuffle blocks for as long as they qualify. For 8-bit rows, Row
 * lets the AVX2 path do whole pairs of blocks and finishes the rest with the scalar loop from
 * where it stopped; 16-bit rows take the scalar loop throughout.
 */
#include "image/ColumnBlend.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

ColumnBlend::ColumnBlend(int srcWidth, int dstWidth, int channels)
{
    // The truncated source step per output pixel, in hundredths: 4 source pixels to 8 give 50, 3
    // to 2 give 150. The clamps keep both sources in the row, so with 4 to 8 the outputs at sx 300
    // and 350 read pixel 3 twice.
    const int stepX = static_cast<int>(static_cast<double>(srcWidth) / dstWidth * 100);
    const int limitX = (srcWidth - 1) * 100;
    int sx = 0;
    for (int j = 0; j < dstWidth; ++j, sx += stepX) {
        const int x0 = std::clamp(sx / 100 * 100, 0, limitX);
        const int x1 = std::clamp(sx / 100 * 100 + 100, 0, limitX);
        for (int c = 0; c < channels; ++c) {
            m_left.push_back(x0 / 100 * channels + c);
            m_right.push_back(x1 / 100 * channels + c);
            m_weight.push_back(static_cast<uint16_t>(sx % 100));
        }
    }
    // Blocks while the eight samples' sources fit into 16 bytes inside the row.
    const int rowSamples = srcWidth * channels;
    // Each block's 16 bytes are loaded from base, so the loop stops at the first group whose
    // sources span 16 bytes or more or whose load would pass the row's end; a row of 4 one-channel
    // samples gets no blocks.
    for (size_t k = 0; k + 8 <= m_left.size(); k += 8) {
        const auto first = static_cast<long>(k);
        Block block{};
        block.base = *std::min_element(m_left.begin() + first, m_left.begin() + first + 8);
        const int last = *std::max_element(m_right.begin() + first, m_right.begin() + first + 8);
        if (last - block.base >= 16 || block.base + 16 > rowSamples)
            break;
        for (size_t q = 0; q < 8; ++q) {
            block.left[2 * q] = static_cast<uint8_t>(m_left[k + q] - block.base);
            block.right[2 * q] = static_cast<uint8_t>(m_right[k + q] - block.base);
            // A shuffle index of 0x80 yields a zero byte, which widens each loaded byte into a
            // 16-bit lane.
            block.left[2 * q + 1] = block.right[2 * q + 1] = 0x80;
            block.takeRight[q] = m_weight[k + q];
            block.keepLeft[q] = static_cast<uint16_t>(100 - m_weight[k + q]);
        }
        m_blocks.push_back(block);
    }
}

template <typename Sample>
void ColumnBlend::Samples(const Sample* row, size_t from, size_t to, uint32_t* out) const
{
    for (size_t k = from; k < to; ++k) {
        const uint32_t fx = m_weight[k];
        out[k] = static_cast<uint32_t>(row[m_left[k]]) * (100 - fx) + static_cast<uint32_t>(row[m_right[k]]) * fx;
    }
}

#if defined(__x86_64__)

namespace {

__attribute__((target("avx2"))) __m256i TwoHalves(const void* low, const void* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

}  // namespace

// Blocks in pairs, one in each half of the vectors; sums stay below 25 501, so 16 bits
// hold them.
__attribute__((target("avx2"))) size_t ColumnBlend::BlocksAvx2(const uint8_t* row, uint32_t* out) const
{
    const Block* blocks = m_blocks.data();
    size_t b = 0;
    // The byte shuffle works inside each 128-bit half, hence one block per half; an odd last block
    // is left to the scalar loop.
    for (; b + 2 <= m_blocks.size(); b += 2) {
        const Block& lo = blocks[b];
        const Block& hi = blocks[b + 1];
        const __m256i source = TwoHalves(row + lo.base, row + hi.base);
        const __m256i left = _mm256_shuffle_epi8(source, TwoHalves(lo.left, hi.left));
        const __m256i right = _mm256_shuffle_epi8(source, TwoHalves(lo.right, hi.right));
        const __m256i sums = _mm256_add_epi16(_mm256_mullo_epi16(left, TwoHalves(lo.keepLeft, hi.keepLeft)),
                                              _mm256_mullo_epi16(right, TwoHalves(lo.takeRight, hi.takeRight)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sums)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b + 8),
                            _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sums, 1)));
    }
    return 8 * b;
}

#endif

size_t ColumnBlend::Blocks(const uint8_t* row, uint32_t* out) const
{
#if defined(__x86_64__)
    // Checked once per process; without AVX2 no sample is done here and Row computes the whole row
    // one by one.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!avx2)
        return 0;
    return BlocksAvx2(row, out);
#else
    (void)row;
    (void)out;
    return 0;
#endif
}

void ColumnBlend::Row(const uint8_t* row, uint32_t* out) const
{
    Samples(row, Blocks(row, out), m_left.size(), out);
}

void ColumnBlend::Row(const uint16_t* row, uint32_t* out) const
{
    Samples(row, 0, m_left.size(), out);
}
