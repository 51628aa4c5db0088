#include "capture/ImageOps.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kDarkLimit = 100;
constexpr int kBrightLimit = 235;
constexpr float kBrightFloor = 0.2f;

struct Window {
    int x0, y0, x1, y1;  // x1, y1 excluded
};

Window WindowOf(const ShadingParams& params, int width, int height)
{
    if (!params.useWindow)
        return Window{0, 0, width, height};
    return Window{std::clamp(params.windowX, 0, width), std::clamp(params.windowY, 0, height),
                  std::clamp(params.windowX + params.windowWidth, 0, width),
                  std::clamp(params.windowY + params.windowHeight, 0, height)};
}

// Strength of the correction by the pixel's mean level.
float Strength(int level, bool fullCorrection)
{
    if (level >= kBrightLimit)
        return fullCorrection ? 1.0f : std::clamp(1.0f - level / 255.0f, kBrightFloor, 1.0f);
    if (level > 0 && level <= kDarkLimit)
        return std::clamp(level / 100.0f, 0.0f, 1.0f);
    return 1.0f;
}

// Mean level of the window, summed per channel with the overflow counting that keeps
// the sums small.
int MeanLevel(const CIP_RawImg& picture, const Window& w)
{
    const long long n = static_cast<long long>(w.x1 - w.x0) * (w.y1 - w.y0);
    long long sums[3] = {0, 0, 0};
    long long overflow = 0;
    for (int y = w.y0; y < w.y1; ++y) {
        const uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + w.x0) * 3;
        for (int x = w.x0; x < w.x1; ++x, p += 3)
            for (int c = 0; c < 3; ++c) {
                sums[c] += p[c];
                if (sums[c] > n) {
                    sums[c] -= n;
                    ++overflow;
                }
            }
    }
    return static_cast<int>((sums[0] + sums[1] + sums[2]) / (3 * n) + overflow / 3);
}

// e = 1000 - s (1000 - k); new value = (int)(e v / 1000), limited to 0 .. 255. Plain
// float arrays, so the compiler makes vector code with the same single-precision
// results as sample by sample.
// Then the white-balance gain of the sample's channel: min(255, trunc(v x gain)), as the
// colour matrix does it (a gain of 1 leaves v as it is).
inline __attribute__((always_inline)) void ShadeSamplesBody(const float* s, const float* gap, const float* value,
                                                            const float* gain, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const float e = 1000.0f - s[i] * gap[i];
        int v = static_cast<int>(e * value[i] / 1000.0f);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        const float balanced = static_cast<float>(v) * gain[i];
        const float limited = balanced < 0.0f ? 0.0f : (balanced > 255.0f ? 255.0f : balanced);
        out[i] = static_cast<uint8_t>(static_cast<int>(limited));
    }
}

// The gain gap (1000 - k) and the value of every sample as floats.
inline __attribute__((always_inline)) void LookUpSamplesBody(const float* gapOf, const uint8_t* levels,
                                                             const uint8_t* pixels, float* gap, float* value,
                                                             size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        gap[i] = gapOf[levels[i]];
        value[i] = pixels[i];
    }
}

// Each body once for any x86-64 and once with AVX2, chosen at run time. (Chosen by a
// plain test rather than an ifunc resolver, which runs before the sanitizers' runtime.)
void ShadeSamplesPlain(const float* s, const float* gap, const float* value, const float* gain, uint8_t* out,
                       size_t n)
{
    ShadeSamplesBody(s, gap, value, gain, out, n);
}

__attribute__((target("avx2"))) void ShadeSamplesAvx2(const float* s, const float* gap, const float* value,
                                                      const float* gain, uint8_t* out, size_t n)
{
    ShadeSamplesBody(s, gap, value, gain, out, n);
}

void LookUpSamplesPlain(const float* gapOf, const uint8_t* levels, const uint8_t* pixels, float* gap, float* value,
                        size_t n)
{
    LookUpSamplesBody(gapOf, levels, pixels, gap, value, n);
}

__attribute__((target("avx2"))) void LookUpSamplesAvx2(const float* gapOf, const uint8_t* levels,
                                                       const uint8_t* pixels, float* gap, float* value, size_t n)
{
    LookUpSamplesBody(gapOf, levels, pixels, gap, value, n);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void ShadeSamples(const float* s, const float* gap, const float* value, const float* gain, uint8_t* out, size_t n)
{
    (HasAvx2() ? ShadeSamplesAvx2 : ShadeSamplesPlain)(s, gap, value, gain, out, n);
}

void LookUpSamples(const float* gapOf, const uint8_t* levels, const uint8_t* pixels, float* gap, float* value,
                   size_t n)
{
    (HasAvx2() ? LookUpSamplesAvx2 : LookUpSamplesPlain)(gapOf, levels, pixels, gap, value, n);
}

// One row of the shading correction: the per-pixel strength and the per-sample gain
// are looked up first, then the arithmetic runs over whole arrays.
class ShadingRow {
public:
    // gains: the white balance of R, G and B applied to the corrected samples.
    ShadingRow(const ShadingParams& params, const float gains[3]) : m_gains{gains[0], gains[1], gains[2]}
    {
        for (int level = 0; level < 256; ++level) {
            m_strength[level] = Strength(level, params.fullCorrection);
            m_gainGap[level] = static_cast<float>(1000 - params.gains[static_cast<size_t>(level)]);
        }
    }

    void Apply(uint8_t* pixels, const uint8_t* levels, int width)
    {
        const size_t n = static_cast<size_t>(width) * 3;
        if (m_s.size() < n) {
            m_s.resize(n);
            m_gap.resize(n);
            m_value.resize(n);
            m_gainOfSample.resize(n);
            for (size_t i = 0; i < n; ++i)
                m_gainOfSample[i] = m_gains[i % 3];
        }
        for (size_t i = 0; i < n; i += 3) {
            const float s = m_strength[(pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3];
            m_s[i] = m_s[i + 1] = m_s[i + 2] = s;
        }
        LookUpSamples(m_gainGap, levels, pixels, m_gap.data(), m_value.data(), n);
        ShadeSamples(m_s.data(), m_gap.data(), m_value.data(), m_gainOfSample.data(), pixels, n);
    }

private:
    float m_gains[3];
    float m_strength[256];
    float m_gainGap[256];
    std::vector<float> m_s, m_gap, m_value, m_gainOfSample;
};

uint8_t Level(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

void GainTables(const ImageOps::ColourMatrix& m, uint8_t lut[3][256])
{
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[c][v] = Level(static_cast<float>(v) * m[static_cast<size_t>(c * 6)]);
}

bool IsGainOnly(const ImageOps::ColourMatrix& m)
{
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            if (i != c && m[static_cast<size_t>(i * 5 + c)] != 0.0f)
                return false;
    return true;
}

}  // namespace

int ImageOps::BuildShadingTable(const CIP_RawImg& reference, ShadingParams& params)
{
    if (!reference.IsComplete())
        return kBuildPictureIncomplete;
    const Window w = WindowOf(params, reference.width, reference.height);
    if (w.x1 <= w.x0 || w.y1 <= w.y0)
        return kBuildParamsIncomplete;
    const int b = MeanLevel(reference, w);
    for (int v = 0; v < 256; ++v) {
        const float q = static_cast<float>(static_cast<double>(b + 1) / (v + 1));
        params.gains[static_cast<size_t>(v)] = static_cast<int>(q * 1000);
    }
    const size_t count = static_cast<size_t>(reference.width) * reference.height * 3;
    params.levels = std::make_shared<const std::vector<uint8_t>>(reference.data, reference.data + count);
    params.tableWidth = reference.width;
    params.tableHeight = reference.height;
    params.tableBits = 8;
    return kOk;
}

namespace {

int Shade(CIP_RawImg& picture, const ShadingParams& params, const float gains[3])
{
    if (!picture.IsComplete())
        return ImageOps::kApplyPictureIncomplete;
    if (!params.HasTable() || params.tableWidth != picture.width || params.tableHeight != picture.height ||
        params.levels->size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return ImageOps::kApplyParamsIncomplete;
    ShadingRow row(params, gains);
    const Window w = WindowOf(params, picture.width, picture.height);
    for (int y = w.y0; y < w.y1; ++y) {
        const size_t start = (static_cast<size_t>(y) * picture.width + w.x0) * 3;
        row.Apply(picture.data + start, params.levels->data() + start, w.x1 - w.x0);
    }
    return ImageOps::kOk;
}

}  // namespace

int ImageOps::ApplyShading(CIP_RawImg& picture, const ShadingParams& params)
{
    const float unity[3] = {1.0f, 1.0f, 1.0f};
    return Shade(picture, params, unity);
}

int ImageOps::ApplyShadingAndGains(CIP_RawImg& picture, const ShadingParams& params, const ColourMatrix& gains)
{
    if (!IsGainOnly(gains)) {
        const int result = ApplyShading(picture, params);
        return result != kOk ? result : ApplyColourMatrixIn(picture, params, gains);
    }
    const float diagonal[3] = {gains[0], gains[6], gains[12]};
    return Shade(picture, params, diagonal);
}

ImageOps::ColourMatrix ImageOps::MakeGainMatrix(float r, float g, float b)
{
    ColourMatrix m{};
    m[0] = std::clamp(r, 0.0f, 5.0f);
    m[6] = std::clamp(g, 0.0f, 5.0f);
    m[12] = std::clamp(b, 0.0f, 5.0f);
    m[18] = 1.0f;
    m[24] = 1.0f;
    return m;
}

int ImageOps::ApplyColourMatrix(const CIP_RawImg& source, CIP_RawImg& target, const ColourMatrix& m)
{
    if (!source.SameLayout(target))
        return kLayoutMismatch;
    if (!source.IsComplete() || !target.IsComplete())
        return kApplyPictureIncomplete;
    const size_t pixels = static_cast<size_t>(source.width) * source.height;
    const uint8_t* in = source.data;
    uint8_t* out = target.data;
    if (IsGainOnly(m)) {
        // Each output channel depends on its own input only: one table per channel.
        uint8_t lut[3][256];
        GainTables(m, lut);
        for (size_t i = 0; i < pixels * 3; i += 3) {
            out[i] = lut[0][in[i]];
            out[i + 1] = lut[1][in[i + 1]];
            out[i + 2] = lut[2][in[i + 2]];
        }
        return kOk;
    }
    for (size_t i = 0; i < pixels * 3; i += 3) {
        const float r = in[i], g = in[i + 1], b = in[i + 2];
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = r * m[static_cast<size_t>(c)] + g * m[static_cast<size_t>(5 + c)] +
                   b * m[static_cast<size_t>(10 + c)] + 255.0f * m[static_cast<size_t>(20 + c)];
        for (int c = 0; c < 3; ++c)
            out[i + static_cast<size_t>(c)] = Level(v[c]);
    }
    return kOk;
}

int ImageOps::ApplyColourMatrixIn(CIP_RawImg& picture, const ShadingParams& params, const ColourMatrix& matrix)
{
    if (!picture.IsComplete())
        return kApplyPictureIncomplete;
    const Window w = WindowOf(params, picture.width, picture.height);
    // A row's part of the window is a picture of its own: one row, packed.
    for (int y = w.y0; y < w.y1 && w.x1 > w.x0; ++y) {
        CIP_RawImg part(picture.data + (static_cast<size_t>(y) * picture.width + w.x0) * 3, w.x1 - w.x0, 1);
        ApplyColourMatrix(part, part, matrix);
    }
    return kOk;
}
