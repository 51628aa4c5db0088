/*
 * Counts stills missing from the repeating exposure cycle, and when more than four go missing
 * within a window of 90 stills, asks Observe's caller to signal the scanner, at most once between
 * Resets.
 */
#include "capture/LostStillWatch.h"

#include "capture/DiagnosticFiles.h"
#include "capture/FrameInfo.h"

namespace {
constexpr int kCycle[3] = {1, 0, 2};
constexpr int kWindow = 90;
constexpr int kLostLimit = 4;
}

bool LostStillWatch::Advance(int& at, int type)
{
    if (kCycle[at] == type) {
        at = (at + 1) % 3;
        return true;
    }
    // A miss resynchronises to the received type, counting one loss however many were skipped: at
    // 0 (expecting 1), a type 2 sets at to (2 + 1) % 3 = 0, so 1 is expected next.
    for (int i = 0; i < 3; ++i) {
        if (kCycle[i] == type)
            at = (i + 1) % 3;
    }
    return false;
}

void LostStillWatch::Reset()
{
    position = 0;
    lostCount = 0;
    lostInWindow = 0;
    windowCount = 0;
    lostSignalled = false;
}

LostStillWatch::Action LostStillWatch::Observe(int type, int firmware)
{
    Action action = Action::None;
    ++windowCount;
    // The limit is tested before this still's own miss is counted, so crossing it acts on the next
    // still; the window restarts even when the firmware is too old to be signalled.
    if (lostInWindow > kLostLimit) {
        if (firmware >= 8198 && !lostSignalled) {
            action = Action::SignalScanner;
            lostSignalled = true;
        }
        windowCount = lostInWindow = 0;
    } else if (windowCount >= kWindow) {
        windowCount = lostInWindow = 0;
    }
    // Stills without an exposure still advance the window but are never counted as losses.
    if (type == FrameInfo::kExposureNone)
        return action;
    if (!Advance(position, type)) {
        ++lostInWindow;
        ++lostCount;
        DiagnosticFiles::AppendKxLog(DiagnosticFiles::Format("image lost number = %d\n", lostCount));
    }
    return action;
}
