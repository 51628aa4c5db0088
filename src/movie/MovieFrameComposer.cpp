/*
 * Builds movie frames on one 8-bit RGB canvas, cleared once and then changed only by pastes. A
 * frame is decoded, then fitted: kept unscaled when it has exactly the own size, otherwise scaled
 * into FitRect. After that it is either pasted and encoded, or copied. The copy path holds the
 * frame in m_last and pastes it only once a later frame leaves it showing or the canvas is read;
 * m_canvasVersion counts pastes so a reused copy can tell whether its surroundings are current.
 */
#include "movie/MovieFrameComposer.h"

#include "movie/FrameTrailer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Exchanges the two records' buffers and shapes, copying no pixels.
void Exchange(STImage& a, STImage& b)
{
    const int shapeA[4] = {a.width, a.height, a.bits, a.channels};
    const int shapeB[4] = {b.width, b.height, b.bits, b.channels};
    uint8_t* bufferA = a.Detach();
    uint8_t* bufferB = b.Detach();
    a.Attach(bufferB, shapeB[0], shapeB[1], shapeB[2], shapeB[3]);
    b.Attach(bufferA, shapeA[0], shapeA[1], shapeA[2], shapeA[3]);
}

}  // namespace

MovieFrameComposer::MovieFrameComposer(int width, int height, int quality, const wxSize& ownSize)
    : m_quality(quality), m_ownSize(ownSize)
{
    if (m_canvas.Allocate(width, height, 8, 3))
        m_canvas.Clear();
}

wxRect MovieFrameComposer::FitRect(const wxSize& output, const wxSize& picture)
{
    const double W = output.x, H = output.y, w = picture.x, h = picture.y;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return wxRect();
    double width = W, height = H;
    // A 2000 x 500 picture in 1920 x 1080 is relatively wider, so height = 500 * 1920 / 2000 =
    // 480, placed at (0, 300).
    if (w / h < W / H)
        width = w * H / h;
    else
        height = h * W / w;
    // A sliver of a picture still gets one pixel rather than none.
    width = std::max(width, 1.0);
    height = std::max(height, 1.0);
    return wxRect(static_cast<int>((W - width) / 2), static_cast<int>((H - height) / 2), static_cast<int>(width),
                  static_cast<int>(height));
}

bool MovieFrameComposer::Load(const wxString& path, Frame& frame) const
{
    frame.problem.clear();
    // The problem text is cleared first so it holds only this load's message.
    return Decode(path, frame.decoded, &frame.problem) && Fit(frame);
}

bool MovieFrameComposer::Decode(const wxString& path, STImage& picture, std::string* problem)
{
    // A grey JPEG is widened to RGB to match the three-channel canvas.
    if (!picture.LoadJpeg(path, problem) || !picture.ExpandGreyToRgb())
        return false;
    FrameTrailer trailer;
    if (trailer.Read(path))
        trailer.RestoreFrameRegion(picture);
    return true;
}

bool MovieFrameComposer::Fit(Frame& frame) const
{
    const wxSize size(frame.decoded.width, frame.decoded.height);
    if (size == m_ownSize) {
        frame.place = wxRect(wxPoint(0, 0), size);
        // The decoded buffer moves into scaled without a copy, leaving decoded empty.
        frame.scaled.Attach(frame.decoded.Detach(), size.x, size.y, 8, 3);
        return true;
    }
    frame.place = FitRect(wxSize(m_canvas.width, m_canvas.height), size);
    return !frame.place.IsEmpty() && frame.scaled.ResizeFrom(frame.decoded, frame.place.width, frame.place.height);
}

bool MovieFrameComposer::Encode(const STImage& picture, std::vector<uint8_t>& jpeg, std::string* problem) const
{
    return picture.EncodeJpeg(jpeg, m_quality, false, problem) && !jpeg.empty();
}

void MovieFrameComposer::PasteLast()
{
    // After the paste, m_last is empty, so a second call does nothing.
    if (!m_last.data)
        return;
    m_canvas.Paste(m_lastPlace.x, m_lastPlace.y, m_last);
    ++m_canvasVersion;
    std::free(m_last.Detach());
}

const STImage& MovieFrameComposer::Canvas()
{
    PasteLast();
    return m_canvas;
}

bool MovieFrameComposer::Paste(const Frame& frame)
{
    if (!Ready())
        return false;
    // The held frame goes on first so the canvas receives frames in their order.
    PasteLast();
    m_canvas.Paste(frame.place.x, frame.place.y, frame.scaled);
    ++m_canvasVersion;
    return true;
}

bool MovieFrameComposer::PasteAndEncode(const Frame& frame, std::vector<uint8_t>& jpeg)
{
    return Paste(frame) && Encode(m_canvas, jpeg);
}

bool MovieFrameComposer::PasteAndCopy(Frame& frame, STImage& copy)
{
    Surroundings unknown;
    return StartCopy(frame, copy) && FinishCopy(frame, copy, unknown);
}

bool MovieFrameComposer::StartCopy(const Frame& frame, STImage& copy) const
{
    if (!Ready() || !copy.Allocate(m_canvas.width, m_canvas.height, m_canvas.bits, m_canvas.channels) ||
        frame.scaled.bits != m_canvas.bits || frame.scaled.channels != m_canvas.channels)
        return false;
    copy.Paste(frame.place.x, frame.place.y, frame.scaled);
    return true;
}

bool MovieFrameComposer::FinishCopy(Frame& frame, STImage& copy, Surroundings& held)
{
    const wxRect whole(0, 0, m_canvas.width, m_canvas.height);
    // The last frame matters only where this one leaves the canvas showing.
    const wxRect shown = frame.place.Intersect(whole);
    // A held frame whose visible part lies wholly inside this frame's will be covered, so it can
    // stay off the canvas.
    if (m_last.data && !shown.Contains(m_lastPlace.Intersect(whole)))
        PasteLast();
    // A copy that showed the same canvas around a frame in the same place still does:
    // its frames since were pasted only inside that place.
    if (held.version != m_canvasVersion || held.shown != shown || held.buffer != copy.data) {
        CopyAround(shown, copy);
        held = Surroundings{m_canvasVersion, shown, copy.data};
    }
    // The frame takes the held buffer in exchange (empty if it was just pasted), and its own
    // pixels become the held frame.
    Exchange(m_last, frame.scaled);
    m_lastPlace = frame.place;
    return true;
}

void MovieFrameComposer::CopyAround(const wxRect& place, STImage& copy) const
{
    const size_t row = m_canvas.RowSize();
    const size_t pixel = row / static_cast<size_t>(m_canvas.width);
    for (int y = 0; y < m_canvas.height; ++y) {
        const size_t at = row * static_cast<size_t>(y);
        // Rows outside place, or every row when place is empty, are copied whole.
        if (place.IsEmpty() || y < place.y || y >= place.GetBottom() + 1) {
            std::memcpy(copy.data + at, m_canvas.data + at, row);
            continue;
        }
        // On a 1920-wide RGB canvas with place at x 240 and width 1440, left is 720 bytes and
        // right starts at byte 5040, so the frame's own bytes are left as they are.
        const size_t left = pixel * static_cast<size_t>(place.x);
        const size_t right = pixel * static_cast<size_t>(place.GetRight() + 1);
        std::memcpy(copy.data + at, m_canvas.data + at, left);
        std::memcpy(copy.data + at + right, m_canvas.data + at + right, row - right);
    }
}
