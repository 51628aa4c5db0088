// The program's JPEG reader on any bytes: a frame file as it comes from the disk.
#include "FuzzInput.h"

#include "image/STImage.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::Quiet();
    const std::string path = FuzzInput::WriteFile("frame.jpg", data, size);
    STImage image;
    if (image.LoadJpeg(wxString::FromUTF8(path))) {
        // Whatever is accepted must be a whole picture the writer takes back.
        std::vector<uint8_t> again;
        if (image.width <= 0 || image.height <= 0 || !image.data || !image.EncodeJpeg(again, 50, false))
            std::abort();
    }
    return 0;
}
