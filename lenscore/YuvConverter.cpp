#include "YuvConverter.h"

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

template <bool Bgr, bool Mirrored>
void ConvertRow(const uint8_t* src, int32_t width, uint8_t* dst)
{
    const Tables& t = Table();
    constexpr int step = Mirrored ? -3 : 3;
    uint8_t* out = Mirrored ? dst + (width - 1) * 3 : dst;
    const int32_t pairs = width / 2;
    for (int32_t i = 0; i < pairs; ++i, src += 4) {
        const GroupDelta d = Delta(t, src[0], src[2]);
        Put<Bgr>(t, src[1], d, out);
        out += step;
        Put<Bgr>(t, src[3], d, out);
        out += step;
    }
    if (width & 1)
        Put<Bgr>(t, src[1], Delta(t, src[0], 128), out);
}

}  // namespace

void YuvConverter::Pixel(uint8_t y, uint8_t u, uint8_t v, uint8_t out[3])
{
    Put<false>(Table(), y, Delta(Table(), u, v), out);
}

void YuvConverter::Row(const uint8_t* src, int32_t width, uint8_t* dst, Order order, bool mirrored)
{
    if (width <= 0)
        return;
    if (order == Order::Bgr)
        mirrored ? ConvertRow<true, true>(src, width, dst) : ConvertRow<true, false>(src, width, dst);
    else
        mirrored ? ConvertRow<false, true>(src, width, dst) : ConvertRow<false, false>(src, width, dst);
}
