// Every wait of the library goes through here, so tests can shorten the long ones
// (the 900 ms settle after a run, the 30 s still time-out) without changing the logic.
#pragma once

class LenscoreClock {
public:
    // Sleeps for milliseconds times the current scale.
    static void Sleep(int milliseconds);

    // 1.0 in the product; tests set e.g. 0.01 to run the handshakes a hundred times faster.
    static void SetScale(double scale);
    static double Scale();
};
