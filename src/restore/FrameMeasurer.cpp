#include "restore/FrameMeasurer.h"

#include "restore/MatView.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// Registration looks at the middle of the picture: enough texture for a sub-pixel
// answer, at a fraction of the whole picture's cost.
constexpr int kRegistrationSide = 512;
const cv::Size kThumbnail(64, 48);

cv::Rect MiddleCrop(const cv::Size& size)
{
    const int w = std::min(size.width, kRegistrationSide);
    const int h = std::min(size.height, kRegistrationSide);
    return cv::Rect((size.width - w) / 2, (size.height - h) / 2, w, h);
}

// Zero mean, unit spread, so a change of exposure alone is no change of scene.
cv::Mat Normalised(const cv::Mat& grey)
{
    cv::Mat small;
    cv::resize(grey, small, kThumbnail, 0, 0, cv::INTER_AREA);
    small.convertTo(small, CV_32F);
    cv::Scalar mean, spread;
    cv::meanStdDev(small, mean, spread);
    small -= mean[0];
    if (spread[0] > 1e-3)
        small /= spread[0];
    return small;
}

void Percentiles(const cv::Mat& rgb, FrameStats& stats)
{
    std::vector<cv::Mat> planes;
    cv::split(rgb, planes);
    for (int c = 0; c < 3; ++c) {
        int histogram[256] = {};
        for (int y = 0; y < planes[c].rows; y += 2) {
            const uint8_t* row = planes[c].ptr<uint8_t>(y);
            for (int x = 0; x < planes[c].cols; x += 2)
                ++histogram[row[x]];
        }
        const double counted = std::ceil(planes[c].rows / 2.0) * std::ceil(planes[c].cols / 2.0);
        double below = 0;
        stats.low[c] = 0;
        stats.high[c] = 255;
        bool lowFound = false;
        for (int v = 0; v < 256; ++v) {
            below += histogram[v];
            if (!lowFound && below >= 0.01 * counted) {
                stats.low[c] = v;
                lowFound = true;
            }
            if (below >= 0.99 * counted) {
                stats.high[c] = v;
                break;
            }
        }
        stats.mean[c] = cv::mean(planes[c])[0];
    }
}

}  // namespace

struct FrameMeasurer::Previous {
    cv::Mat registration;  // float grey, the middle crop
    cv::Mat thumbnail;     // normalised
    cv::Mat window;        // the registration's Hanning window
    cv::Size size;
};

FrameMeasurer::FrameMeasurer() = default;
FrameMeasurer::~FrameMeasurer() = default;

FrameStats FrameMeasurer::Missing()
{
    m_previous.reset();
    return FrameStats{};
}

FrameStats FrameMeasurer::Measure(const STImage& picture)
{
    FrameStats stats;
    if (!picture.data || picture.bits != 8 || picture.channels != 3)
        return Missing();
    const cv::Mat rgb = MatView(picture);
    stats.valid = true;
    stats.width = picture.width;
    stats.height = picture.height;
    Percentiles(rgb, stats);
    stats.level = 0.299 * stats.mean[0] + 0.587 * stats.mean[1] + 0.114 * stats.mean[2];

    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    auto current = std::make_unique<Previous>();
    current->size = rgb.size();
    grey(MiddleCrop(rgb.size())).convertTo(current->registration, CV_32F);
    current->thumbnail = Normalised(grey);
    if (m_previous && m_previous->size == current->size)
        current->window = m_previous->window;
    else
        cv::createHanningWindow(current->window, current->registration.size(), CV_32F);

    stats.cut = !m_previous || m_previous->size != current->size ||
                m_previous->thumbnail.dot(current->thumbnail) / current->thumbnail.total() < kSameSceneCorrelation;
    if (!stats.cut) {
        const cv::Point2d move =
            cv::phaseCorrelate(m_previous->registration, current->registration, current->window);
        // A picture without texture has no move to find.
        if (std::isfinite(move.x) && std::isfinite(move.y)) {
            stats.dx = move.x;
            stats.dy = move.y;
        }
    }
    m_previous = std::move(current);
    return stats;
}
