#include "restore/DustCleaner.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat Grey(const cv::Mat& rgb)
{
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

}  // namespace

// A thing that moved is in the neighbour too, a little way off; a speck is nowhere.
bool DustCleaner::FoundNearby(const cv::Mat& frame, const cv::Mat& neighbour, const cv::Rect& box)
{
    const cv::Rect whole(0, 0, frame.cols, frame.rows);
    const cv::Rect patch = (box + cv::Size(6, 6) - cv::Point(3, 3)) & whole;
    const cv::Rect area = (patch + cv::Size(2 * kSearch, 2 * kSearch) - cv::Point(kSearch, kSearch)) & whole;
    if (patch.area() == 0 || area.width < patch.width || area.height < patch.height)
        return false;
    cv::Mat scores;
    cv::matchTemplate(neighbour(area), frame(patch), scores, cv::TM_SQDIFF);
    double best = 0;
    cv::minMaxLoc(scores, &best);
    const cv::Point still = patch.tl() - area.tl();
    const double here = scores.at<float>(still.y, still.x);
    // Well matched elsewhere, where the same place matches badly.
    return best < 0.25 * here;
}

int DustCleaner::Clean(cv::Mat& frame, const cv::Mat& previous, const cv::Mat& next, int margin)
{
    const cv::Mat grey = Grey(frame), before = Grey(previous), after = Grey(next);
    cv::Mat low, high, above, below, beyond;
    cv::min(before, after, low);
    cv::max(before, after, high);
    cv::subtract(grey, high, above);  // saturates at 0
    cv::subtract(low, grey, below);
    cv::max(above, below, beyond);
    cv::Mat candidates = beyond > kThreshold;
    if (margin > 0) {
        const cv::Rect inner(margin, margin, frame.cols - 2 * margin, frame.rows - 2 * margin);
        cv::Mat keep = cv::Mat::zeros(candidates.size(), CV_8U);
        if (inner.width > 0 && inner.height > 0)
            keep(inner).setTo(255);
        candidates &= keep;
    }
    cv::Mat labels, stats, centres;
    const int count = cv::connectedComponentsWithStats(candidates, labels, stats, centres, 8, CV_32S);
    if (count - 1 > kMaxCandidates)
        return 0;
    cv::Mat specks = cv::Mat::zeros(frame.size(), CV_8U);
    int taken = 0;
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (box.width > kMaxSpeck || box.height > kMaxSpeck)
            continue;
        if (FoundNearby(grey, before, box) && FoundNearby(grey, after, box))
            continue;
        specks(box).setTo(255, labels(box) == i);
        ++taken;
    }
    if (taken == 0)
        return 0;
    // The soft edge of a speck lies below the threshold: take a little more around it.
    cv::dilate(specks, specks, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    cv::Mat fill;
    cv::addWeighted(previous, 0.5, next, 0.5, 0, fill);
    fill.copyTo(frame, specks);
    return taken;
}
