// The horizontal half of the bilinear resize in hundredths of a source pixel: every output
// sample of a row as P(x0) (100 - fx) + P(x1) fx, an exact integer. For 8-bit rows the
// samples go eight at a time through byte shuffles where the processor has AVX2 and the
// sources of the eight lie within 16 bytes (any enlargement, mild reductions); the rest one
// by one. Both give the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColumnBlend {
public:
    ColumnBlend(int srcWidth, int dstWidth, int channels);

    // row: srcWidth x channels samples; out: dstWidth x channels sums.
    void Row(const uint8_t* row, uint32_t* out) const;
    void Row(const uint16_t* row, uint32_t* out) const;

private:
    // Eight output samples whose sources lie within 16 bytes.
    struct Block {
        int32_t base;           // first source sample of the 16 loaded
        uint8_t left[16];       // shuffles: source byte of each sample, zero high byte
        uint8_t right[16];
        uint16_t keepLeft[8];   // 100 - fx
        uint16_t takeRight[8];  // fx
    };

    template <typename Sample>
    void Samples(const Sample* row, size_t from, size_t to, uint32_t* out) const;
    size_t Blocks(const uint8_t* row, uint32_t* out) const;  // samples done
    size_t BlocksAvx2(const uint8_t* row, uint32_t* out) const;

    // Per output sample: source sample indices and the weight of the right one.
    std::vector<int32_t> m_left, m_right;
    std::vector<uint16_t> m_weight;
    std::vector<Block> m_blocks;  // from the row's start while they qualify
};
