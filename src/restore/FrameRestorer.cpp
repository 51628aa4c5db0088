/*
 * Renders one restored frame from the plan and a frame loader, without state carried between
 * calls. Each frame passes through these steps in order: it is loaded and toned by the plan's
 * per-frame correction; dust is cleaned using both neighbours when they are in the same scene;
 * then the frame is moved onto the smoothed path and either cropped and scaled back up or given
 * borders taken from the previous frame. Working buffers come from per-thread scratch, so
 * concurrent Restore calls on different threads do not share them.
 */
#include "restore/FrameRestorer.h"

#include "restore/CvThreads.h"
#include "restore/DustCleaner.h"
#include "restore/MatView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Per thread, so a frame after the first allocates nothing.
struct RenderScratch {
    STImage previous, next;
    cv::Mat moved, table = cv::Mat(1, 256, CV_8UC3);
};

RenderScratch& RenderBuffers()
{
    // Restore leaves previous, next and moved filled here, so their contents last only until the
    // same thread's next Restore.
    thread_local RenderScratch scratch;
    return scratch;
}

// The strips along the edges that a move uncovers (a pixel more for the cubic's reach).
std::vector<cv::Rect> Uncovered(const cv::Size& size, double x, double y)
{
    std::vector<cv::Rect> strips;
    // Covers the whole fractional shift plus one pixel, capped at the picture; for example, in a
    // 100x80 picture with x = 2.3, wide = min(100, 3 + 1) = 4, giving the strip (0, 0, 4, 80).
    const int wide = std::min(size.width, static_cast<int>(std::ceil(std::abs(x))) + 1);
    const int high = std::min(size.height, static_cast<int>(std::ceil(std::abs(y))) + 1);
    if (x > 0)
        strips.emplace_back(0, 0, wide, size.height);
    else if (x < 0)
        strips.emplace_back(size.width - wide, 0, wide, size.height);
    if (y > 0)
        strips.emplace_back(0, 0, size.width, high);
    else if (y < 0)
        strips.emplace_back(0, size.height - high, size.width, high);
    return strips;
}

void ApplyTone(const FrameCorrection& f, cv::Mat& picture)
{
    // Rebuilt on every call, so each LoadToned, including those of the neighbours, fills it with
    // its own frame's correction before the LUT uses it.
    cv::Mat& table = RenderBuffers().table;
    for (int v = 0; v < 256; ++v) {
        cv::Vec3b& entry = table.at<cv::Vec3b>(0, v);
        for (int c = 0; c < 3; ++c) {
            const double lit = std::min(255.0, v * f.gain);
            // Gain first (clipped at white), then the per-channel gamma, then scale and offset,
            // saturated to 0..255; for example, v = 128 with gain 1.2, gamma 1, scale 1 and offset
            // 0 gives 153.6, stored as 154.
            const double faded = f.gamma[c] == 1 ? lit : 255 * std::pow(lit / 255, f.gamma[c]);
            entry[c] = cv::saturate_cast<uint8_t>(f.scale[c] * faded + f.offset[c]);
        }
    }
    cv::LUT(picture, table, picture);
}

bool NeedsTone(const FrameCorrection& f)
{
    // An identity correction skips both the table and the LUT pass.
    return f.gain != 1 || f.gamma != std::array<double, 3>{1, 1, 1} || f.scale != std::array<double, 3>{1, 1, 1} || f.offset != std::array<double, 3>{0, 0, 0};
}

}  // namespace

FrameRestorer::FrameRestorer(const RestorePlan& plan, FrameLoader loader) : m_plan(plan), m_loader(std::move(loader))
{
    CvThreads::UseCallersThread();
}

bool FrameRestorer::SameScene(int a, int b) const
{
    // Out-of-range frames and missing ones (scene -1) never match, not even each other.
    return a >= 0 && b >= 0 && a < m_plan.Count() && b < m_plan.Count() && m_plan.Frame(a).scene >= 0 &&
           m_plan.Frame(a).scene == m_plan.Frame(b).scene;
}

bool FrameRestorer::LoadToned(int n, STImage& picture, std::string* problem) const
{
    // A picture that loads but is not 8-bit RGB is treated as unreadable.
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
    RenderScratch& s = RenderBuffers();
    // A neighbour of another size is left out, as if missing.
    const auto fits = [&out](const STImage& p) { return p.width == out.width && p.height == out.height; };
    // The previous frame is loaded only when some step uses it, and it is reused below for the
    // stabilised borders.
    const bool hasPrevious = (steps.dust || steps.stabilize) && SameScene(n - 1, n) &&
                             LoadToned(n - 1, s.previous, nullptr) && fits(s.previous);
    // Dust cleaning needs both neighbours in this frame's scene.
    if (steps.dust && hasPrevious && SameScene(n, n + 1) && LoadToned(n + 1, s.next, nullptr) && fits(s.next)) {
        const FrameCorrection& after = m_plan.Frame(n + 1);
        // The largest step of either neighbour, rounded up, plus 2; for example, steps 1.3 and
        // -2.6 give ceil(2.6) + 2 = 5.
        const int margin = static_cast<int>(std::ceil(std::max({std::abs(f.stepX), std::abs(f.stepY),
                                                                std::abs(after.stepX), std::abs(after.stepY)}))) + 2;
        // The previous frame comes with this frame's measured step, and the next frame with its
        // own step reversed.
        DustCleaner::Clean(frame, {MatView(s.previous), {f.stepX, f.stepY}},
                           {MatView(s.next), {-after.stepX, -after.stepY}}, margin);
    }
    if (!steps.stabilize)
        return true;
    const cv::Rect whole(0, 0, frame.cols, frame.rows);
    // The move writes into s.moved, not in place; frame still holds the unmoved picture here.
    DustCleaner::Move(frame, {f.moveX, f.moveY}, s.moved, whole);
    const int crop = steps.cropMargin;
    // The crop must leave a positive area; for example, crop 10 on 640x480 takes 620x460 and
    // scales it back to 640x480, so no uncovered edge shows.
    if (crop > 0 && 2 * crop < frame.cols && 2 * crop < frame.rows) {
        cv::resize(s.moved(cv::Rect(crop, crop, frame.cols - 2 * crop, frame.rows - 2 * crop)), frame, frame.size(), 0,
                   0, cv::INTER_CUBIC);
        return true;
    }
    // The border the move uncovers shows the previous frame in this frame's place.
    if (hasPrevious) {
        for (const cv::Rect& strip : Uncovered(frame.size(), f.moveX, f.moveY)) {
            cv::Mat border = s.moved(strip);
            // Only the strip is written, with the previous frame moved by its offset to this
            // frame's smoothed place.
            DustCleaner::Move(MatView(s.previous), {f.previousX, f.previousY}, border, strip);
        }
    }
    // frame views out's pixels, so this copy is what puts the result into out.
    s.moved.copyTo(frame);
    return true;
}
