/*
 * Reads the trailer from the last kBytes of a frame file. It then runs the diagonal green filter
 * as it would act on the full still, but only over the frame's pixels. DiagonalGreenFilter applies
 * the same rule to a whole picture. Parse fills the four values that RestoreFrameRegion needs.
 */
#include "movie/FrameTrailer.h"

#include "image/STImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The bytes are joined as unsigned before the cast, so FF FF FF FF gives -1 with no signed shift.
int32_t LittleEndian32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool IsRgb8(const STImage& image)
{
    return image.data && image.bits == 8 && image.channels == 3;
}

// Clamps so the shift cannot wrap: sample 10 with e -20 gives 0.
uint8_t Shifted(uint8_t sample, int e)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(sample) + e, 0, 255));
}

// The green value of the rebuilt still at (p, q): the frame's where it lies, else black.
class StillGreen {
public:
    StillGreen(const STImage& frame, int64_t x, int64_t y) : m_frame(frame), m_x(x), m_y(y) {}
    // Converts still coordinates to frame coordinates: with the frame at (100, 50), still (101,
    // 52) reads frame pixel (1, 2).
    int operator()(int64_t p, int64_t q) const
    {
        const int64_t i = p - m_x;
        const int64_t j = q - m_y;
        if (i < 0 || j < 0 || i >= m_frame.width || j >= m_frame.height)
            return 0;
        return m_frame.data[(static_cast<size_t>(j) * static_cast<size_t>(m_frame.width) + static_cast<size_t>(i)) * 3 + 1];
    }

private:
    const STImage& m_frame;
    int64_t m_x, m_y;
};
}

bool FrameTrailer::Parse(const uint8_t* bytes, size_t length)
{
    if (length < kBytes)
        return false;
    const uint8_t* tail = bytes + length - kBytes;
    if (std::memcmp(tail + 16, "ZUN", 3) != 0)
        return false;
    x = LittleEndian32(tail);
    y = LittleEndian32(tail + 4);
    stillWidth = LittleEndian32(tail + 8);
    stillHeight = LittleEndian32(tail + 12);
    return true;
}

bool FrameTrailer::Read(const wxString& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.fn_str(), "rb"));
    uint8_t tail[kBytes];
    if (!file || std::fseek(file.get(), -static_cast<long>(kBytes), SEEK_END) != 0 ||
        std::fread(tail, kBytes, 1, file.get()) != 1)
        return false;
    return Parse(tail, kBytes);
}

void FrameTrailer::RestoreFrameRegion(STImage& frame) const
{
    if (!IsRgb8(frame))
        return;
    const StillGreen green(frame, x, y);
    // A still under 2 x 2 has no lower-right neighbour, so e stays 0 and pixels inside the still
    // are copied unchanged.
    const bool filtered = stillWidth >= 2 && stillHeight >= 2;
    std::unique_ptr<uint8_t[]> result(new uint8_t[frame.BufferSize()]);
    uint8_t* out = result.get();
    const uint8_t* in = frame.data;
    for (int j = 0; j < frame.height; ++j) {
        // Still coordinates are int64, so an offset near INT32_MAX plus j cannot overflow.
        const int64_t q = int64_t{y} + j;
        for (int i = 0; i < frame.width; ++i, in += 3, out += 3) {
            const int64_t p = int64_t{x} + i;
            if (p < 0 || q < 0 || p >= stillWidth || q >= stillHeight) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            int e = 0;
            if (filtered) {
                // Clamping reuses the nearest inner e, as DiagonalGreenFilter does: with
                // stillWidth 10, p 9 uses p0 8.
                const int64_t p0 = std::min<int64_t>(p, stillWidth - 2);
                const int64_t q0 = std::min<int64_t>(q, stillHeight - 2);
                // G 100 here with 0 at the lower right (off the frame, so black) gives e = 50 -
                // 100 = -50.
                const int g = green(p0, q0);
                e = (g + green(p0 + 1, q0 + 1)) / 2 - g;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = Shifted(in[c], e);
        }
    }
    // Results go to a separate buffer because green reads frame.data, and shifting in place would
    // change neighbours still to be read.
    std::memcpy(frame.data, result.get(), frame.BufferSize());
}

void FrameTrailer::DiagonalGreenFilter(const STImage& src, STImage& out)
{
    if (!src.data || !out.Allocate(src.width, src.height, src.bits, src.channels))
        return;
    std::memcpy(out.data, src.data, src.BufferSize());
    if (!IsRgb8(src) || src.width < 2 || src.height < 2)
        return;
    const size_t stride = static_cast<size_t>(src.width) * 3;
    for (int j = 0; j < src.height; ++j) {
        const int j0 = std::min(j, src.height - 2);
        for (int i = 0; i < src.width; ++i) {
            const int i0 = std::min(i, src.width - 2);
            const uint8_t* here = src.data + static_cast<size_t>(j0) * stride + static_cast<size_t>(i0) * 3;
            const int g = here[1];
            // Since j0 and i0 stop two short of the edges, the lower-right neighbour stays in the
            // picture; G 101 and 100 give e = 100 - 101 = -1.
            const int e = (g + here[stride + 3 + 1]) / 2 - g;
            uint8_t* pixel = out.data + static_cast<size_t>(j) * stride + static_cast<size_t>(i) * 3;
            for (int c = 0; c < 3; ++c)
                pixel[c] = Shifted(pixel[c], e);
        }
    }
}
