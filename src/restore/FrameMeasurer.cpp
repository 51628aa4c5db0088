#include "restore/FrameMeasurer.h"

#include "restore/CvThreads.h"
#include "restore/MatView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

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

// The light is compared on a copy about this wide: plenty of pixels for a ratio.
constexpr int kLightWidth = 400;

// A copy at most kLightWidth wide, for the measures of the whole picture.
cv::Mat SmallCopy(const cv::Mat& rgb)
{
    if (rgb.cols <= kLightWidth)
        return rgb;
    cv::Mat small;
    const double f = static_cast<double>(kLightWidth) / rgb.cols;
    cv::resize(rgb, small, cv::Size(), f, f, cv::INTER_AREA);
    return small;
}

// The grey of the small copy, with its pixels where a channel is near white set to white:
// there the grey no longer follows the light.
cv::Mat LightCopy(const cv::Mat& small)
{
    constexpr int kClipped = 245;
    cv::Mat grey, brightest;
    cv::cvtColor(small, grey, cv::COLOR_RGB2GRAY);
    cv::cvtColor(small, brightest, cv::COLOR_RGB2HSV_FULL);  // value: the largest channel
    cv::extractChannel(brightest, brightest, 2);
    grey.setTo(255, brightest >= kClipped);
    return grey;
}

void Densities(const cv::Mat& small, FrameStats& stats)
{
    static constexpr int kDarkest = 8;  // below, a level's density is mostly noise
    constexpr double kDetailBlur = 1.5;
    static const cv::Mat table = [] {
        cv::Mat t(1, 256, CV_32F);
        for (int v = 0; v < 256; ++v)
            t.at<float>(0, v) = static_cast<float>(-std::log10(std::max(v, kDarkest) / 255.0));
        return t;
    }();
    cv::Mat density;
    cv::LUT(small, table, density);
    const cv::Scalar mean = cv::mean(density);
    stats.density = {mean[0], mean[1], mean[2]};
    // Shading and texture change every channel's density alike; a fade scales each
    // channel's. Where green's density changes most, the median of each channel's change
    // against it (on a blur wider than the colour a picture file keeps at half size).
    cv::Mat smooth, gx, gy;
    cv::GaussianBlur(density, smooth, cv::Size(), kDetailBlur);
    cv::Sobel(smooth, gx, CV_32F, 1, 0);
    cv::Sobel(smooth, gy, CV_32F, 0, 1);
    std::vector<float> strength;
    strength.reserve(gx.total());
    for (int y = 0; y < gx.rows; ++y) {
        const cv::Vec3f *x = gx.ptr<cv::Vec3f>(y), *v = gy.ptr<cv::Vec3f>(y);
        for (int i = 0; i < gx.cols; ++i)
            strength.push_back(x[i][1] * x[i][1] + v[i][1] * v[i][1]);
    }
    if (strength.empty())
        return;
    const auto strong = strength.begin() + static_cast<long>(strength.size() * 3 / 4);
    std::nth_element(strength.begin(), strong, strength.end());
    const float weakest = std::max(*strong, 1e-6f);
    std::array<std::vector<float>, 3> slopes;
    for (int y = 0; y < gx.rows; ++y) {
        const cv::Vec3f *x = gx.ptr<cv::Vec3f>(y), *v = gy.ptr<cv::Vec3f>(y);
        for (int i = 0; i < gx.cols; ++i) {
            const float g = x[i][1] * x[i][1] + v[i][1] * v[i][1];
            if (g < weakest)
                continue;
            for (int c = 0; c < 3; c += 2)
                slopes[static_cast<size_t>(c)].push_back((x[i][c] * x[i][1] + v[i][c] * v[i][1]) / g);
        }
    }
    stats.detail = {1, 1, 1};
    for (int c = 0; c < 3; c += 2) {
        std::vector<float>& s = slopes[static_cast<size_t>(c)];
        if (s.empty())
            continue;
        const auto middle = s.begin() + static_cast<long>(s.size() / 2);
        std::nth_element(s.begin(), middle, s.end());
        stats.detail[static_cast<size_t>(c)] = *middle;
    }
}

// Where each pixel of now was in before: the measured move, refined with the zoom and turn
// the correlation finds (it does not care for the light), so a zoom's changed view is no
// change of light.
cv::Mat Alignment(const cv::Mat& before, const cv::Mat& now, double dx, double dy)
{
    cv::Mat warp = (cv::Mat_<float>(2, 3) << 1, 0, static_cast<float>(-dx), 0, 1, static_cast<float>(-dy));
    cv::Mat refined = warp.clone();
    try {
        cv::findTransformECC(now, before, refined, cv::MOTION_AFFINE,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1e-4), cv::noArray(), 1);
    } catch (const cv::Exception&) {
        return warp;  // no texture to align on: the move alone
    }
    // A refinement that wanders off is no better than the move.
    return cv::norm(refined, warp, cv::NORM_INF) < 3 ? refined : warp;
}

// The change of light between two frames (the log of its ratio), on the pixels that show
// the same thing: the ratio of their sums, leaving out what the median ratio says is
// something else (a speck, a scratch, a moving thing). Pixels near black or white say
// little about a ratio.
double LightChange(const cv::Mat& before, const cv::Mat& now, double dx, double dy)
{
    constexpr int kDark = 16, kBright = 245, kBorder = 3;
    constexpr float kOther = 0.1f;  // log ratio from the median beyond which a pixel shows something else
    const cv::Mat warp = Alignment(before, now, dx, dy);
    cv::Mat aligned, shown(before.size(), CV_8U, cv::Scalar(255));
    cv::warpAffine(before, aligned, warp, now.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    cv::warpAffine(shown, shown, warp, now.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    cv::erode(shown, shown, cv::Mat(), cv::Point(-1, -1), kBorder);
    static const std::vector<float> logs = [] {
        std::vector<float> table(256);
        for (int v = 0; v < 256; ++v)
            table[static_cast<size_t>(v)] = std::log(std::max(v, 1) + 0.0f);
        return table;
    }();
    std::vector<std::array<uint8_t, 2>> pairs;
    pairs.reserve(now.total());
    for (int y = 0; y < now.rows; ++y) {
        const uint8_t *a = aligned.ptr<uint8_t>(y), *b = now.ptr<uint8_t>(y), *m = shown.ptr<uint8_t>(y);
        for (int x = 0; x < now.cols; ++x) {
            if (m[x] && a[x] > kDark && b[x] > kDark && a[x] < kBright && b[x] < kBright)
                pairs.push_back({a[x], b[x]});
        }
    }
    if (pairs.size() < 64)
        return 0;
    std::vector<float> ratios(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        ratios[i] = logs[pairs[i][1]] - logs[pairs[i][0]];
    const auto middle = ratios.begin() + static_cast<long>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    const float median = *middle;
    double sumBefore = 0, sumNow = 0;
    for (const auto& [va, vb] : pairs) {
        if (std::abs(logs[vb] - logs[va] - median) < kOther) {
            sumBefore += va;
            sumNow += vb;
        }
    }
    return sumBefore > 0 && sumNow > 0 ? std::log(sumNow / sumBefore) : median;
}

}  // namespace

struct FrameMeasurer::Previous {
    cv::Mat light;         // grey, at most kLightWidth wide
    cv::Mat registration;  // float grey, the middle crop
    cv::Mat thumbnail;     // normalised
    cv::Mat window;        // the registration's Hanning window
    cv::Size size;
};

FrameMeasurer::FrameMeasurer() { CvThreads::UseCallersThread(); }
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
    const cv::Mat small = SmallCopy(rgb);
    Densities(small, stats);
    current->light = LightCopy(small);
    grey(MiddleCrop(rgb.size())).convertTo(current->registration, CV_32F);
    current->thumbnail = Normalised(grey);
    if (m_previous && m_previous->size == current->size)
        current->window = m_previous->window;
    else
        cv::createHanningWindow(current->window, current->registration.size(), CV_32F);

    const bool sameSize = m_previous && m_previous->size == current->size;
    double match = 0;
    const cv::Point2d move =
        sameSize ? cv::phaseCorrelate(m_previous->registration, current->registration, current->window, &match)
                 : cv::Point2d();
    // Two scenes of one kind may look alike in the small, but nothing of the one is found
    // moved in the other.
    stats.cut = !sameSize || !(match >= kSameSceneMatch) ||
                m_previous->thumbnail.dot(current->thumbnail) / current->thumbnail.total() < kSameSceneCorrelation;
    if (!stats.cut) {
        // A picture without texture has no move to find.
        if (std::isfinite(move.x) && std::isfinite(move.y)) {
            stats.dx = move.x;
            stats.dy = move.y;
        }
        const double f = static_cast<double>(current->light.cols) / grey.cols;
        stats.light = LightChange(m_previous->light, current->light, stats.dx * f, stats.dy * f);
    }
    m_previous = std::move(current);
    return stats;
}
