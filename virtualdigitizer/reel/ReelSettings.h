// What a reel films and which faults it carries. Keys and values as a scenario file or
// the command line gives them.
#pragma once

#include <cstdint>
#include <string>

struct ReelSettings {
    // "stripes" (the digitizer's own test film), "scenes", or a folder of pictures or a
    // video file.
    std::string content = "stripes";
    uint64_t seed = 1;
    // Faults.
    double weave = 0;    // largest offset of the picture against the hole per axis, pixels
    double flicker = 0;  // largest exposure change, percent
    double fade = 0;     // dye fade of the most faded scene, 0 .. 1
    double dust = 0;     // mean specks per frame
    bool scratch = false;
    std::string truthFile;  // where the truth goes, empty for nowhere

    bool Scenes() const { return content == "scenes"; }
    bool Stripes() const { return content.empty() || content == "stripes"; }
    bool Faulted() const { return weave > 0 || flicker > 0 || fade > 0 || dust > 0 || scratch; }
    // Sets one key of [film] (content, seed), [defects] (weave, flicker, fade, dust,
    // scratch) or [truth] (file). False for an unknown key or a bad value, which leaves
    // the setting as it was.
    bool Apply(const std::string& key, const std::string& value);
};
