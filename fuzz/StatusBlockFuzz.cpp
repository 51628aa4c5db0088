// The frame intake on any status block and frame size: the 148-byte block the library
// hands over with every frame, read as the frame information, in preview and capture mode.
#include "FuzzInput.h"

#include "ILenscore.h"
#include "capture/FrameInfo.h"
#include "capture/FrameIntake.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/image.h>

namespace {
constexpr size_t kBlock = 148;
constexpr int kMaxSide = 256;  // the library sends pixels matching the header; keep them small

class Host : public IIntakeHost {
public:
    int mode = 2;
    int ScanMode() override { return mode; }
    int FirmwareVersion() override { return 8195; }
    bool IsPlusModel() override { return false; }
    void SignalLostStills() override {}
    void AdjustImage(wxImage&) override {}
    int FrameCounter() override { return 0; }
    void RepaintPreview() override {}
    bool SavePicture(const wxImage&, const wxString&) override { return true; }
};

int32_t Side(const uint8_t* bytes)
{
    int16_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value % (kMaxSide + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::Quiet();
    uint8_t block[kBlock] = {};
    std::memcpy(block, data, std::min(size, kBlock));
    const FrameInfo info = FrameInfo::FromBlock(block);
    volatile uint32_t sink = static_cast<uint32_t>(info.FrameNumber()) ^ static_cast<uint32_t>(info.CaptureSeconds()) ^
                             static_cast<uint32_t>(info.SensorStatus() + info.ExposureType() + info.TransportBits() +
                                                   info.CalibrationBits());
    (void)sink;
    if (size < kBlock + 5)
        return 0;
    static Host host;
    host.mode = data[kBlock] & 1 ? 2 : 1;
    BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = Side(data + kBlock + 1);
    header.biHeight = Side(data + kBlock + 3);
    header.biBitCount = 24;
    const size_t pixels = static_cast<size_t>(std::abs(header.biWidth)) * std::abs(header.biHeight) * 3;
    std::vector<uint8_t> picture(std::max<size_t>(pixels, 1), 0x80);
    Global::g_intake.SetHost(&host);
    Global::g_intake.Receive(picture.data(), &header, block);
    Global::g_intake.stills.Clear();
    return 0;
}
