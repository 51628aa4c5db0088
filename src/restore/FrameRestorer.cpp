#include "restore/FrameRestorer.h"

#include "restore/DustCleaner.h"
#include "restore/MatView.h"

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat Moved(const cv::Mat& picture, double x, double y, int border = cv::BORDER_REPLICATE)
{
    const cv::Matx23d move(1, 0, x, 0, 1, y);
    cv::Mat out;
    cv::warpAffine(picture, out, move, picture.size(), cv::INTER_CUBIC, border);
    return out;
}

void ApplyTone(const FrameCorrection& f, cv::Mat& picture)
{
    cv::Mat table(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v) {
        cv::Vec3b& entry = table.at<cv::Vec3b>(0, v);
        for (int c = 0; c < 3; ++c) {
            const double lit = std::min(255.0, v * f.gain);
            const double faded = f.gamma[c] == 1 ? lit : 255 * std::pow(lit / 255, f.gamma[c]);
            entry[c] = cv::saturate_cast<uint8_t>(f.scale[c] * faded + f.offset[c]);
        }
    }
    cv::LUT(picture, table, picture);
}

bool NeedsTone(const FrameCorrection& f)
{
    return f.gain != 1 || f.gamma != std::array<double, 3>{1, 1, 1} || f.scale != std::array<double, 3>{1, 1, 1} || f.offset != std::array<double, 3>{0, 0, 0};
}

}  // namespace

FrameRestorer::FrameRestorer(const RestorePlan& plan, FrameLoader loader) : m_plan(plan), m_loader(std::move(loader))
{
}

bool FrameRestorer::SameScene(int a, int b) const
{
    return a >= 0 && b >= 0 && a < m_plan.Count() && b < m_plan.Count() && m_plan.Frame(a).scene >= 0 &&
           m_plan.Frame(a).scene == m_plan.Frame(b).scene;
}

bool FrameRestorer::LoadToned(int n, STImage& picture, std::string* problem) const
{
    if (!m_loader(n, picture, problem) || picture.bits != 8 || picture.channels != 3)
        return false;
    if (n < m_plan.Count() && NeedsTone(m_plan.Frame(n))) {
        cv::Mat view = MatView(picture);
        ApplyTone(m_plan.Frame(n), view);
    }
    return true;
}

bool FrameRestorer::Restore(int n, STImage& out, std::string* problem) const
{
    if (!LoadToned(n, out, problem))
        return false;
    // A frame the analysis did not see (or saw damaged) is given back as it is.
    if (n >= m_plan.Count() || m_plan.Frame(n).scene < 0)
        return true;
    const FrameCorrection& f = m_plan.Frame(n);
    const RestoreSteps& steps = m_plan.Steps();
    cv::Mat frame = MatView(out);
    STImage previous, next;
    const bool hasPrevious = (steps.dust || steps.stabilize) && SameScene(n - 1, n) && LoadToned(n - 1, previous, nullptr) &&
                             previous.width == out.width && previous.height == out.height;
    if (steps.dust && hasPrevious && SameScene(n, n + 1) && LoadToned(n + 1, next, nullptr) &&
        next.width == out.width && next.height == out.height) {
        const FrameCorrection& after = m_plan.Frame(n + 1);
        const int margin = static_cast<int>(std::ceil(std::max({std::abs(f.stepX), std::abs(f.stepY),
                                                                std::abs(after.stepX), std::abs(after.stepY)}))) + 2;
        DustCleaner::Clean(frame, Moved(MatView(previous), f.stepX, f.stepY),
                           Moved(MatView(next), -after.stepX, -after.stepY), margin);
    }
    if (!steps.stabilize)
        return true;
    const int crop = steps.cropMargin;
    if (crop > 0 && 2 * crop < frame.cols && 2 * crop < frame.rows) {
        const cv::Mat moved = Moved(frame, f.moveX, f.moveY);
        cv::resize(moved(cv::Rect(crop, crop, frame.cols - 2 * crop, frame.rows - 2 * crop)), frame, frame.size(), 0,
                   0, cv::INTER_CUBIC);
        return true;
    }
    // The border the move uncovers shows the previous frame in this frame's place.
    cv::Mat moved = hasPrevious ? Moved(MatView(previous), f.previousX, f.previousY) : cv::Mat();
    if (moved.empty())
        moved = Moved(frame, f.moveX, f.moveY);
    else
        cv::warpAffine(frame, moved, cv::Matx23d(1, 0, f.moveX, 0, 1, f.moveY), frame.size(), cv::INTER_CUBIC,
                       cv::BORDER_TRANSPARENT);
    moved.copyTo(frame);
    return true;
}
