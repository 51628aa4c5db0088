// A reel of film with known faults: pictures from procedural scenes, a folder or a
// video, and per frame the gate weave, flicker, dye fade, dust and scratch the settings
// ask for, each recorded in the frame's truth. Any frame can be drawn faulted, clean
// (no fault, no weave) or clean but woven (no fault, the faulted frame's position), so
// a measurement can compare like with like. Deterministic for a seed; frames may be
// asked for in any order. One reel serves one thread.
#pragma once

#include "FrameTruth.h"
#include "ReelContent.h"
#include "ReelSettings.h"
#include "RgbImage.h"

#include <memory>
#include <string>

class DefectScript;

class VirtualReel {
public:
    enum class Look { Faulted, Clean, CleanWoven };

    // A reel of scenes, a folder or a video at width x height; null with a reason when
    // the content cannot be read or the settings ask for stripes (not a reel's business).
    static std::unique_ptr<VirtualReel> Create(const ReelSettings& settings, int width, int height,
                                               std::string* problem);
    ~VirtualReel();

    FrameTruth Truth(int frame);
    // Draws the frame into out (resized). False when the content's picture could not be
    // read; out then holds mid-grey with the frame's faults.
    bool Render(int frame, Look look, RgbImage* out);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const ReelSettings& Settings() const { return m_settings; }

private:
    VirtualReel(const ReelSettings& settings, int width, int height, std::unique_ptr<ReelContent> content);

    ReelSettings m_settings;
    int m_width, m_height;
    std::unique_ptr<ReelContent> m_content;
    std::unique_ptr<DefectScript> m_defects;
};
