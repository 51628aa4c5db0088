#include "movie/MovieFrameComposer.h"

#include "movie/FrameTrailer.h"

#include <algorithm>
#include <cstring>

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
    if (!frame.decoded.LoadJpeg(path, &frame.problem) || !frame.decoded.ExpandGreyToRgb())
        return false;
    FrameTrailer trailer;
    if (trailer.Read(path))
        trailer.RestoreFrameRegion(frame.decoded);
    const wxSize size(frame.decoded.width, frame.decoded.height);
    if (size == m_ownSize) {
        frame.place = wxRect(wxPoint(0, 0), size);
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

bool MovieFrameComposer::Paste(const Frame& frame)
{
    if (!Ready())
        return false;
    m_canvas.Paste(frame.place.x, frame.place.y, frame.scaled);
    return true;
}

bool MovieFrameComposer::PasteAndEncode(const Frame& frame, std::vector<uint8_t>& jpeg)
{
    return Paste(frame) && Encode(m_canvas, jpeg);
}

bool MovieFrameComposer::PasteAndCopy(const Frame& frame, STImage& copy)
{
    if (!Ready() || !copy.Allocate(m_canvas.width, m_canvas.height, m_canvas.bits, m_canvas.channels))
        return false;
    m_canvas.Paste(frame.place.x, frame.place.y, frame.scaled);
    std::memcpy(copy.data, m_canvas.data, m_canvas.BufferSize());
    return true;
}
