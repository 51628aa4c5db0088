#include "restore/DustCleaner.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// Per thread, so a frame after the first allocates nothing.
struct DustScratch {
    cv::Mat grey, before, after, moved, labels, stats, centres, specks, fillBefore, fillAfter;
};

DustScratch& DustBuffers()
{
    thread_local DustScratch scratch;
    return scratch;
}

}  // namespace

void DustCleaner::Move(const cv::Mat& picture, cv::Point2d move, cv::Mat& out, const cv::Rect& area)
{
    // The area of the moved picture: its own origin shifts the move.
    const cv::Matx23d shift(1, 0, move.x - area.x, 0, 1, move.y - area.y);
    cv::warpAffine(picture, out, shift, area.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
}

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

// Pixels beyond both neighbours by more than the threshold, away from the margin.
cv::Mat DustCleaner::Candidates(const cv::Mat& grey, const cv::Mat& before, const cv::Mat& after, int margin)
{
    cv::Mat low, high, above, below;
    cv::min(before, after, low);
    cv::max(before, after, high);
    cv::subtract(grey, high, above);  // saturates at 0
    cv::subtract(low, grey, below);
    cv::max(above, below, above);
    cv::Mat candidates = above > kThreshold;
    if (margin > 0) {
        const cv::Rect inner(margin, margin, grey.cols - 2 * margin, grey.rows - 2 * margin);
        cv::Mat keep = cv::Mat::zeros(candidates.size(), CV_8U);
        if (inner.width > 0 && inner.height > 0)
            keep(inner).setTo(255);
        candidates &= keep;
    }
    return candidates;
}

int DustCleaner::Clean(cv::Mat& frame, const Neighbour& previous, const Neighbour& next, int margin)
{
    DustScratch& s = DustBuffers();
    const cv::Rect whole(0, 0, frame.cols, frame.rows);
    // The neighbours' grey is moved, not their colour: a third of the work.
    cv::cvtColor(frame, s.grey, cv::COLOR_RGB2GRAY);
    cv::cvtColor(previous.picture, s.moved, cv::COLOR_RGB2GRAY);
    Move(s.moved, previous.move, s.before, whole);
    cv::cvtColor(next.picture, s.moved, cv::COLOR_RGB2GRAY);
    Move(s.moved, next.move, s.after, whole);
    const cv::Mat candidates = Candidates(s.grey, s.before, s.after, margin);
    const int count = cv::connectedComponentsWithStats(candidates, s.labels, s.stats, s.centres, 8, CV_32S);
    if (count - 1 > kMaxCandidates)
        return 0;
    s.specks.create(frame.size(), CV_8U);
    s.specks.setTo(0);
    std::vector<cv::Rect> boxes;
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(s.stats.at<int>(i, cv::CC_STAT_LEFT), s.stats.at<int>(i, cv::CC_STAT_TOP),
                           s.stats.at<int>(i, cv::CC_STAT_WIDTH), s.stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (box.width > kMaxSpeck || box.height > kMaxSpeck)
            continue;
        if (FoundNearby(s.grey, s.before, box) && FoundNearby(s.grey, s.after, box))
            continue;
        s.specks(box).setTo(255, s.labels(box) == i);
        boxes.push_back(box);
    }
    if (boxes.empty())
        return 0;
    // The soft edge of a speck lies below the threshold: take a little more around it.
    const cv::Mat round = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    cv::dilate(s.specks, s.specks, round);
    // Filled from the neighbours' colour, moved only where a speck is.
    for (const cv::Rect& speck : boxes) {
        const cv::Rect box = (speck + cv::Size(4, 4) - cv::Point(2, 2)) & whole;
        Move(previous.picture, previous.move, s.fillBefore, box);
        Move(next.picture, next.move, s.fillAfter, box);
        cv::addWeighted(s.fillBefore, 0.5, s.fillAfter, 0.5, 0, s.fillBefore);
        s.fillBefore.copyTo(frame(box), s.specks(box));
    }
    return static_cast<int>(boxes.size());
}
