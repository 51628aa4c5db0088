// Axis-aligned bilinear resampling: out pixel (x, y) takes the input at (x0 + x * step,
// y0 + y * step), in pixel-centre coordinates; the edge repeats beyond the input.
// Weights in 1/256 pixel, integer arithmetic.
#pragma once

#include "RgbImage.h"

void SampleBilinear(const RgbImage& in, double x0, double y0, double step, RgbImage* out);
