// The combine's input path on any bytes: a frame file with or without its capture
// trailer, loaded, put back into its still, scaled, pasted and encoded as a movie frame.
#include "FuzzInput.h"

#include "movie/FrameTrailer.h"
#include "movie/MovieFrameComposer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::Quiet();
    FrameTrailer trailer;
    trailer.Parse(data, size);
    const std::string path = FuzzInput::WriteFile("reel00000000.jpg", data, size);
    static MovieFrameComposer composer(96, 54, -1);
    MovieFrameComposer::Frame frame;
    std::vector<uint8_t> jpeg;
    if (composer.Load(wxString::FromUTF8(path), frame) && !composer.PasteAndEncode(frame, jpeg))
        std::abort();
    return 0;
}
