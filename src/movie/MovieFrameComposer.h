// Turns frame files into the movie's JPEG frames: load, put a trailer frame back through
// the green filter, fit into the output size keeping the aspect, paste onto the output
// canvas and encode. The canvas is black once and never cleared, so where a frame does
// not cover it the previous frames still show, as in every movie this program made.
#pragma once

#include "image/STImage.h"

#include <cstdint>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class MovieFrameComposer {
public:
    // What a copy holds outside its frame: the canvas as it was at `version`, everywhere
    // outside `shown` (none yet: version -1). Kept with the copy by whoever reuses it.
    struct Surroundings {
        long version = -1;
        wxRect shown;
        const uint8_t* buffer = nullptr;
    };

    // One frame on its way: the decoded file and its scaled copy with its place.
    struct Frame {
        STImage decoded;
        STImage scaled;
        wxRect place;
        std::string problem;  // why the last Load failed, when the decoder said
    };

    // Frames of exactly ownSize (when given) keep their pixels: they go onto the canvas
    // unscaled at its top-left corner, losing what passes its edges. Others are fitted.
    MovieFrameComposer(int width, int height, int quality, const wxSize& ownSize = wxSize());
    // False when the canvas could not be made.
    bool Ready() const { return m_canvas.data != nullptr; }

    // Load, restore and scale one frame file. False for a missing, empty, truncated or
    // non-JPEG file. Uses only `frame`, so several frames may load at once; it logs
    // nothing, the decoder's message is left in frame.problem.
    bool Load(const wxString& path, Frame& frame) const;
    // The two halves of Load: the file decoded as RGB (a trailer frame put back), and
    // frame.decoded fitted into its place on the canvas.
    static bool Decode(const wxString& path, STImage& picture, std::string* problem);
    bool Fit(Frame& frame) const;
    // Paste a loaded frame onto the canvas.
    bool Paste(const Frame& frame);
    // Paste a loaded frame onto the canvas and encode the canvas into jpeg.
    bool PasteAndEncode(const Frame& frame, std::vector<uint8_t>& jpeg);
    // The canvas with the frame pasted, as a copy to encode while the canvas takes the
    // next frame. Takes frame's scaled picture (frame is loaded anew before its next use):
    // it reaches the canvas only when a later frame does not cover it all, so a run of
    // frames in one place costs one copy each.
    bool PasteAndCopy(Frame& frame, STImage& copy);
    // The same in two steps. StartCopy puts the frame into copy and needs nothing of the
    // canvas, so it may run at any time on the frame's own thread; FinishCopy, in frame
    // order, adds the canvas around the frame (unless held says copy has it already) and
    // takes the frame as PasteAndCopy does.
    bool StartCopy(const Frame& frame, STImage& copy) const;
    bool FinishCopy(Frame& frame, STImage& copy, Surroundings& held);
    bool Encode(const STImage& picture, std::vector<uint8_t>& jpeg, std::string* problem = nullptr) const;
    const STImage& Canvas();

    // The largest rectangle of the picture's aspect inside output, centred.
    static wxRect FitRect(const wxSize& output, const wxSize& picture);

private:
    void PasteLast();
    // Copies the canvas outside place into copy.
    void CopyAround(const wxRect& place, STImage& copy) const;

    STImage m_canvas;
    long m_canvasVersion = 0;  // counts the changes of m_canvas
    STImage m_last;  // the last frame of PasteAndCopy, not yet on the canvas
    wxRect m_lastPlace;
    int m_quality;
    wxSize m_ownSize;
};
