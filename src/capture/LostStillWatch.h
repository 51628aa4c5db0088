// Watches the exposure types of the stills for the cycle 1, 0, 2 and counts the stills
// that never arrived. Used on the streaming thread only; reset before each run.
#pragma once

class LostStillWatch {
public:
    enum class Action { None, SignalScanner };

    // One still of the given exposure type; says whether the scanner is to be told.
    Action Observe(int exposureType, int firmware);
    void Reset();

    int LostCount() const { return lostCount; }

    // Follows the cycle 1, 0, 2: returns whether type was the expected one and moves the
    // position (after a miss to the entry after the received type).
    static bool Advance(int& position, int type);

private:
    int position = 0;
    int lostCount = 0;
    int lostInWindow = 0;
    int windowCount = 0;
    bool lostSignalled = false;
};
