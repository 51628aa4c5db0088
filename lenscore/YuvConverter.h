// U Y V Y to 24-bit pixels in integer arithmetic:
//   R = (1000 Y + 1402 (V - 128)) / 1000
//   G = (1000 Y - 344 (U - 128) - 716 (V - 128)) / 1000
//   B = (1000 Y + 1772 (U - 128)) / 1000
// each truncated towards zero and clamped to 0..255. The digitizer's G uses 716.
#pragma once

#include <cstdint>

class YuvConverter {
public:
    enum class Order { Rgb, Bgr };

    // One pixel by the formula above, out[0..2] in R, G, B order.
    static void Pixel(uint8_t y, uint8_t u, uint8_t v, uint8_t out[3]);

    // One row of width pixels from width x 2 bytes of U Y V Y groups into width x 3
    // bytes. mirrored writes the row from its end. With an odd width the last pixel
    // has no V byte inside the row and is taken with V = 128. next, when given, is where
    // the following call writes (only read ahead for speed: rows that run downwards in
    // memory, as in a bottom-up picture, are much faster with it).
    static void Row(const uint8_t* src, int32_t width, uint8_t* dst, Order order, bool mirrored,
                    uint8_t* next = nullptr);

    // One row into both orders at once, rgb and bgr each width x 3 bytes, neither mirrored:
    // the same bytes as two calls of Row, for one pass over the samples. nextBgr as next above.
    static void RowPair(const uint8_t* src, int32_t width, uint8_t* rgb, uint8_t* bgr, uint8_t* nextBgr = nullptr);

    // The instruction sets the rows are converted with; the best one the processor has is
    // chosen at start. All give the same bytes.
    enum class Path { Plain, Ssse3, Avx2, Avx512 };
    static bool CanRun(Path path);
    // Chooses the path (one the processor can run) for the whole process and returns the
    // previous one; for the checks that compare the paths.
    static Path UsePath(Path path);
};
