// What a virtual digitizer run looks like: the device's identity, the reel, the pace
// and the faults to play. Read from a small INI file; every missing key keeps its default.
#pragma once

#include "ReelSettings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

struct Scenario {
    enum class Rate { Realistic, Fast };

    // [device]
    int kind = 6;                          // 6 Super 8, 7 Regular 8
    bool plus = false;                     // the larger model (variant 4)
    int32_t firmware = 0x2003;
    std::string serial = "KX2861000001";   // 12 characters
    int32_t dpi = 5400;
    int32_t hole = 1000;                   // search width in thousandths of a millimetre
    bool roll = true;                      // false: Roll fails as under uvcvideo
    bool autoUpdate = true;                // as a USB device: pan/tilt reads reach the device
    // [film]
    int frames = 200;                      // reel length
    bool loaded = true;
    // [film] content, seed; [defects] weave, flicker, fade, dust, scratch; [truth] file.
    // Relative paths are taken from the scenario file's folder.
    ReelSettings reel;
    // [timing]
    Rate rate = Rate::Realistic;
    // [faults] (film frame numbers as the status block reports them, from 0)
    int jamAt = -1;
    int jamStills = 0;
    std::set<std::pair<int, int>> lost;    // frame:exposure
    std::set<int> offPosition;
    int unplugAt = -1;
    int powerAt = -1;
    std::map<int32_t, int32_t> calibration;  // command code : result code
    int32_t calibrationUnplug = 0;           // unplugs when this calibration command starts (once)
    // [trace]
    std::string traceFile;
    // [drive] folder of the virtual drive in update mode (empty: VirtualDrive's default)
    std::string driveFolder;

    // Parses INI text; unknown sections and keys are ignored, bad values keep defaults.
    static Scenario Parse(const std::string& text);
    // false when the file cannot be read (the scenario then holds the defaults).
    static bool Load(const std::string& path, Scenario* scenario);
};
