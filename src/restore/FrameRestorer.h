// Renders one restored frame from its own file and, where a step needs them, its
// neighbours: tone (deflicker and colour), dust, then the move onto the smoothed path.
// Needs nothing of the frames rendered before it, so any frame can be made on its own
// (a page showing one restored frame) and several at once on worker threads.
#pragma once

#include "restore/FrameLoader.h"
#include "restore/RestorePlan.h"

#include <string>

class FrameRestorer {
public:
    FrameRestorer(const RestorePlan& plan, FrameLoader loader);

    // The restored frame n as 8-bit RGB of the frame's own size. False, with the reason,
    // when frame n itself cannot be read; a missing neighbour only leaves its step out.
    bool Restore(int n, STImage& out, std::string* problem = nullptr) const;
    const RestorePlan& Plan() const { return m_plan; }

private:
    bool LoadToned(int n, STImage& picture, std::string* problem) const;
    bool SameScene(int a, int b) const;

    const RestorePlan& m_plan;
    FrameLoader m_loader;
};
