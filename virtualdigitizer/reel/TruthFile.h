// The truth of a reel as text, one line per film frame, so a benchmark in any language
// can read it. Version 1:
//
//   kadrix-reel-truth 1
//   size WIDTH HEIGHT
//   # frame scene cut dx dy cameraX cameraY zoom motionX motionY gain fade scratchX specks [x y radius light]...
//   0 0 1 0.8125 -1.25 0.5 0.5 1 0 0 1.0312 0.42 -1 2 100.5 40.25 3.5 0 600 300 1.5 1
//
// Lines starting with '#' are comments. Values are those of FrameTruth, with cut and
// light as 0 or 1 and scratchX -1 for no scratch; each speck adds four values after the
// count. WIDTH x HEIGHT is the picture size the positions refer to.
#pragma once

#include "FrameTruth.h"

#include <iosfwd>
#include <string>
#include <vector>

struct ReelTruth {
    int width = 0;
    int height = 0;
    std::vector<FrameTruth> frames;
};

class TruthFile {
public:
    static constexpr int kVersion = 1;

    static void WriteHeader(std::ostream& out, int width, int height);
    static void WriteFrame(std::ostream& out, const FrameTruth& truth);
    // Writes the whole truth to path (a temporary file renamed over it). False on failure.
    static bool Save(const std::string& path, const ReelTruth& truth);
    // False with a reason for a file that is missing, of another version or damaged;
    // nothing half-read is returned then.
    static bool Load(const std::string& path, ReelTruth* truth, std::string* problem);
    static bool Parse(std::istream& in, ReelTruth* truth, std::string* problem);
};
