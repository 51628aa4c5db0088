// The shading correction and the colour transform over CIP_RawImg pictures (8-bit RGB),
// in place. Results are the image-processing library's codes (0 success).
#pragma once

#include <array>

#include "capture/CIP_RawImg.h"
#include "capture/ShadingParams.h"

namespace ImageOps {

constexpr int kOk = 0;
constexpr int kBuildPictureIncomplete = 200001;
constexpr int kBuildParamsIncomplete = 200002;
constexpr int kApplyPictureIncomplete = 200003;
constexpr int kApplyParamsIncomplete = 200004;
constexpr int kWrongChannelCount = 200009;
constexpr int kLayoutMismatch = 200010;

// 5 x 5, row i = input channel (R, G, B, alpha, constant), column c = output channel.
// The constant row is in units of full level (1.0 adds 255).
using ColourMatrix = std::array<float, 25>;

// Gains (thousandths) that bring every pixel of the reference to the mean level of its
// window; the table covers the whole reference picture.
int BuildShadingTable(const CIP_RawImg& reference, ShadingParams& params);
// Dark pixels get little of the correction, mid-tones all of it, near-white ones at most
// a fifth unless params.fullCorrection is set.
int ApplyShading(CIP_RawImg& picture, const ShadingParams& params);
// ApplyShading followed by ApplyColourMatrix over the same window, with the same results,
// in one pass over the picture when the matrix holds gains only.
int ApplyShadingAndGains(CIP_RawImg& picture, const ShadingParams& params, const ColourMatrix& gains);
// Each gain limited to 0 .. 5.
ColourMatrix MakeGainMatrix(float r, float g, float b);
// target may be source (in place).
int ApplyColourMatrix(const CIP_RawImg& source, CIP_RawImg& target, const ColourMatrix& matrix);
// In place over the window of params only (all of the picture without one).
int ApplyColourMatrixIn(CIP_RawImg& picture, const ShadingParams& params, const ColourMatrix& matrix);

}  // namespace ImageOps
