// Tells which film frames of a capture run never reached the frame files because the
// digitizer lost the still they are saved from, or every still of them. A frame is over
// when a still of another frame or of an empty gate arrives. Used on the capture worker's
// thread only; one per run.
#pragma once

#include <vector>

class LostFrameWatch {
public:
    // Frame numbers further apart than this are a new count of the digitizer, not lost frames.
    static constexpr int kLargestGap = 100;

    // A still of the given scanner frame (filmInGate false: the reel has ended). Returns
    // the film frames it shows to be lost, in order.
    std::vector<int> Observe(int frame, bool filmInGate);
    // The current frame's picture still went to be saved.
    void PictureTaken() { taken = true; }

private:
    bool inFrame = false;  // a frame of film is in progress
    int current = 0;       // its scanner frame number
    bool taken = false;
};
