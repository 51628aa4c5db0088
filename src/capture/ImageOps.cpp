/*
 * Builds and applies the shading correction and colour transforms on 8-bit RGB pictures.
 * BuildShadingTable measures a reference's mean level over its window. It stores one gain per
 * input level and a shared copy of the reference pixels as the table. Shade walks the window row
 * by row through ShadingLookup, folding per-channel gains into the same pass. ApplyShadingAndGains
 * uses that single pass when the matrix holds only diagonal gains, and otherwise shades first and
 * then runs the full matrix over the window. ApplyColourMatrix uses per-channel lookup tables for
 * gain-only matrices and a clamped float product for the rest.
 */
#include "capture/ImageOps.h"

#include "capture/ShadingLookup.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Window {
    int x0, y0, x1, y1;  // x1, y1 excluded
};

// Both corners are clamped to the picture. Example: windowX = -10 with windowWidth = 50 on a
// 30-wide picture gives x0 = 0 and x1 = 30. A window lying outside the picture becomes empty.
Window WindowOf(const ShadingParams& params, int width, int height)
{
    if (!params.useWindow)
        return Window{0, 0, width, height};
    return Window{std::clamp(params.windowX, 0, width), std::clamp(params.windowY, 0, height),
                  std::clamp(params.windowX + params.windowWidth, 0, width),
                  std::clamp(params.windowY + params.windowHeight, 0, height)};
}

// Mean level of the window, summed per channel with the overflow counting that keeps
// the sums small.
int MeanLevel(const CIP_RawImg& picture, const Window& w)
{
    // n is the window's pixel count; each subtraction of n from a channel sum counts as one whole
    // level for that channel.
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
    // Example: n = 1000 and every value 100. Each channel ends with overflow 99 and a remainder of
    // 1000, because subtraction happens only above n. That gives 3000 / 3000 = 1 plus 297 / 3 =
    // 99, so the mean is 100.
    return static_cast<int>((sums[0] + sums[1] + sums[2]) / (3 * n) + overflow / 3);
}

uint8_t Level(float v)
{
    // Clamping before the cast keeps negative and overlarge floats in range; fractions are
    // truncated.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Index c * 6 picks the diagonal entries 0, 6 and 12, the red-to-red, green-to-green and
// blue-to-blue gains.
void GainTables(const ImageOps::ColourMatrix& m, uint8_t lut[3][256])
{
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[c][v] = Level(static_cast<float>(v) * m[static_cast<size_t>(c * 6)]);
}

// Only the three colour output columns are checked, so the alpha and constant rows must be zero
// there. Entries feeding the alpha or constant outputs, such as m[18] and m[24], do not matter.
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
        // The gain for level v is (b + 1) / (v + 1) in thousandths. Example: b = 200 gives v = 100
        // → 1990, v = 200 → 1000 and v = 255 → 785.
        const float q = static_cast<float>(static_cast<double>(b + 1) / (v + 1));
        params.gains[static_cast<size_t>(v)] = static_cast<int>(q * 1000);
    }
    const size_t count = static_cast<size_t>(reference.width) * reference.height * 3;
    // The copied levels are const and shared, so every copy of params made for the cache or for
    // deferred corrections points at one table.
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
    // The table must match the picture's size exactly, since each pixel is corrected against the
    // level at its own offset.
    if (!params.HasTable() || params.tableWidth != picture.width || params.tableHeight != picture.height ||
        params.levels->size() != static_cast<size_t>(picture.width) * picture.height * 3)
        return ImageOps::kApplyParamsIncomplete;
    const std::shared_ptr<const ShadingLookup> lookup = ShadingLookup::For(params);
    const ShadingLookup::Balance balance(gains, *lookup);
    const Window w = WindowOf(params, picture.width, picture.height);
    for (int y = w.y0; y < w.y1; ++y) {
        // Picture and table share one layout, so the same byte offset addresses a pixel and its
        // reference level.
        const size_t start = (static_cast<size_t>(y) * picture.width + w.x0) * 3;
        lookup->ApplyRow(picture.data + start, params.levels->data() + start, w.x1 - w.x0, balance);
    }
    return ImageOps::kOk;
}

}  // namespace

int ImageOps::ApplyShading(CIP_RawImg& picture, const ShadingParams& params)
{
    // Unity gains make Shade do shading alone.
    const float unity[3] = {1.0f, 1.0f, 1.0f};
    return Shade(picture, params, unity);
}

int ImageOps::ApplyShadingAndGains(CIP_RawImg& picture, const ShadingParams& params, const ColourMatrix& gains)
{
    // A matrix with cross terms or constants takes two passes; a shading error is returned without
    // running the matrix.
    if (!IsGainOnly(gains)) {
        const int result = ApplyShading(picture, params);
        return result != kOk ? result : ApplyColourMatrixIn(picture, params, gains);
    }
    // Entries 0, 6 and 12 are the diagonal gains that the single pass applies per channel.
    const float diagonal[3] = {gains[0], gains[6], gains[12]};
    return Shade(picture, params, diagonal);
}

ImageOps::ColourMatrix ImageOps::MakeGainMatrix(float r, float g, float b)
{
    // All other entries stay zero, so IsGainOnly accepts the result and ApplyShadingAndGains takes
    // its single pass.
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
    // Layout is checked before completeness, so a mismatch reports kLayoutMismatch even on
    // incomplete pictures.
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
        // Each byte is read before its own slot is written, which keeps in-place use (target equal
        // to source) correct.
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
        // A row's window part is contiguous, so a one-row picture over it satisfies the packed
        // indexing of ApplyColourMatrix.
        CIP_RawImg part(picture.data + (static_cast<size_t>(y) * picture.width + w.x0) * 3, w.x1 - w.x0, 1);
        ApplyColourMatrix(part, part, matrix);
    }
    return kOk;
}
