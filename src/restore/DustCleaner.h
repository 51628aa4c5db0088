// Takes out specks of dust: what differs from both neighbours (moved onto the frame and
// brought to its levels) and is small. What moves, what the neighbours show too, and
// anything larger than the cap stay as they are.
#pragma once

#include <opencv2/core.hpp>

class DustCleaner {
public:
    static constexpr int kMaxSpeck = 25;    // pixels across, the largest speck taken out
    static constexpr int kThreshold = 18;   // grey levels beyond both neighbours
    static constexpr int kSearch = 10;      // pixels a moving thing may travel per frame
    static constexpr int kMaxCandidates = 400;  // more: the neighbours do not match, leave the frame

    // A neighbour as decoded (8-bit RGB of the frame's size) and the move that puts it
    // onto the frame.
    struct Neighbour {
        const cv::Mat& picture;
        cv::Point2d move;
    };

    // margin: pixels at the edges where the neighbours show nothing of their own. Returns
    // the specks taken out.
    static int Clean(cv::Mat& frame, const Neighbour& previous, const Neighbour& next, int margin);
    // picture moved by move (cubic, edges repeated) into out, whose size it keeps.
    static void Move(const cv::Mat& picture, cv::Point2d move, cv::Mat& out, const cv::Rect& area);

private:
    static cv::Mat Candidates(const cv::Mat& grey, const cv::Mat& before, const cv::Mat& after, int margin);
    static bool FoundNearby(const cv::Mat& frame, const cv::Mat& neighbour, const cv::Rect& box);
};
