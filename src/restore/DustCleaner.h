// Takes out specks of dust: what differs from both neighbours (already moved onto the
// frame and brought to its levels) and is small. What moves, what the neighbours show too,
// and anything larger than the cap stay as they are.
#pragma once

#include <opencv2/core.hpp>

class DustCleaner {
public:
    static constexpr int kMaxSpeck = 25;    // pixels across, the largest speck taken out
    static constexpr int kThreshold = 18;   // grey levels beyond both neighbours
    static constexpr int kSearch = 10;      // pixels a moving thing may travel per frame
    static constexpr int kMaxCandidates = 400;  // more: the neighbours do not match, leave the frame

    // frame, previous and next: 8-bit RGB of one size. margin: pixels at the edges where
    // the neighbours show nothing of their own. Returns the specks taken out.
    static int Clean(cv::Mat& frame, const cv::Mat& previous, const cv::Mat& next, int margin);

private:
    static bool FoundNearby(const cv::Mat& frame, const cv::Mat& neighbour, const cv::Rect& box);
};
