// The faults of each film frame, drawn from the seed: gate weave, exposure flicker, dust
// specks and a scratch that comes and goes. Each kind has its own random stream, so one
// kind switched on or off never moves another.
#pragma once

#include "FrameTruth.h"
#include "ReelSettings.h"

class DefectScript {
public:
    static constexpr double kLargestSpeck = 7.5;  // radius: specks are 2 to 15 pixels across
    static constexpr int kScratchBlock = 60;       // at most one scratch per block of frames

    DefectScript(const ReelSettings& settings, int width, int height)
        : m_settings(settings), m_width(width), m_height(height)
    {
    }

    // Fills the weave, gain, dust and scratch of truth->frame.
    void Fill(FrameTruth* truth) const;

private:
    void FillDust(FrameTruth* truth) const;
    double ScratchAt(int frame) const;

    ReelSettings m_settings;
    int m_width, m_height;
};
