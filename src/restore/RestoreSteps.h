// Which restoration steps a movie or a restore run gets, as the plan file and the
// command line name them: "stabilize,deflicker,color,dust", "all" or "none".
#pragma once

#include <string>

struct RestoreSteps {
    bool stabilize = false;
    bool deflicker = false;
    bool color = false;
    bool dust = false;
    // Where the frame moves, the border it uncovers is filled from the previous frame;
    // a margin above 0 crops that many pixels on every side instead (and scales back up).
    int cropMargin = 0;

    bool Any() const { return stabilize || deflicker || color || dust; }
    // Steps in a fixed order ("stabilize,deflicker,color,dust"), empty for none.
    std::string Text() const;
    // Words separated by commas, in any order, repeated or not; "all" and "none" alone.
    // False (and steps unchanged) for an unknown word, with the word in problem.
    static bool Parse(const std::string& text, RestoreSteps& steps, std::string* problem = nullptr);
};
