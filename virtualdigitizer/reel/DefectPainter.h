// Puts a frame's faults into its picture: the exposure and dye fade as one tone table
// per channel, then dust and the scratch with soft edges.
#pragma once

#include "FrameTruth.h"
#include "RgbImage.h"

class DefectPainter {
public:
    // Gain, fade, dust and scratch of truth (the weave is the content's business).
    static void Apply(const FrameTruth& truth, RgbImage* picture);
    // The tone change alone: value of channel c (0 red, 1 green, 2 blue) after gain and fade.
    static double Tone(int c, double value, double gain, double fade);

private:
    static void ApplyTone(double gain, double fade, RgbImage* picture);
    static void DrawSpeck(const DustSpeck& speck, RgbImage* picture);
    static void DrawScratch(double x, RgbImage* picture);
};
