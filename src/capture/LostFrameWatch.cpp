/*
 * Observe closes the frame in progress when a still of another frame or of an empty gate arrives,
 * reporting it lost unless PictureTaken was called for it, then reports the frame numbers skipped
 * in between.
 */
#include "capture/LostFrameWatch.h"

#include <wx/log.h>

std::vector<int> LostFrameWatch::Observe(int frame, bool filmInGate)
{
    std::vector<int> lost;
    if (filmInGate && inFrame && frame == current)
        return lost;
    if (inFrame && !taken)
        lost.push_back(current);
    // Any 32-bit frame number may come: the gap is measured in 64 bits.
    const long long skipped = static_cast<long long>(frame) - current - 1;
    if (filmInGate && inFrame && skipped > 0) {
        // E.g. current 10 and frame 13 give skipped 2, so 11 and 12 are lost; a backward jump, or
        // one of 101 or more, reports no gap.
        if (skipped <= kLargestGap) {
            for (int n = current + 1; n < frame; ++n)
                lost.push_back(n);
        } else {
            wxLogStatus("LostFrameWatch: the digitizer's frame number jumped from %d to %d", current, frame);
        }
    }
    inFrame = filmInGate;
    current = frame;
    taken = false;
    return lost;
}
