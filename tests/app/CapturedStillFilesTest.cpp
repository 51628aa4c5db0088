// The frame files of a capture run are the same, byte for byte, whether the frame intake
// turns and corrects every still at once or leaves its pixels and corrections owed until
// the capture worker reads the search band and the crop.
#include "app/ProgramCaptureServices.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "capture/PendingAdjustment.h"
#include "capture/QueueCaptureThread.h"
#include "capture/ROISearchDelegate.h"
#include "settings/AppPaths.h"
#include "settings/Settings.h"
#include "SyntheticFilm.h"
#include "TempDir.h"

#include <ILenscore.h>

#include <gtest/gtest.h>

#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace {

constexpr int kFrameW = 2176;  // as the scanner delivers it: the still is 1944 x 2176
constexpr int kFrameH = 1944;

// Runs the intake and worker of the program, with every still turned and adjusted at once
// (all of it read before the search) or owing both until they are read.
class Services : public ProgramCaptureServices {
public:
    explicit Services(bool owed) : owed(owed) {}
    int ScanMode() override { return 2; }
    int FrameCounter() override { return counter; }
    void CommitFrame() override
    {
        ++counter;
        // The type-0 still just saved is still held by the worker.
        if (lastHandedOut)
            largestShare = std::max(largestShare, lastHandedOut->CoveredShare());
    }
    wxString PlanName() override { return "same"; }
    void PosFeedback(int) override {}
    void DeferAdjustment(wxImage& image, PendingAdjustment& pending) override
    {
        if (owed)
            ProgramCaptureServices::DeferAdjustment(image, pending);
        else
            IIntakeHost::DeferAdjustment(image, pending);
        lastHandedOut = &pending;
    }
    wxRect SearchArea(const wxImage& still) override
    {
        return owed ? ProgramCaptureServices::SearchArea(still) : wxRect(0, 0, still.GetWidth(), still.GetHeight());
    }

    const bool owed;
    int counter = 0;
    PendingAdjustment* lastHandedOut = nullptr;
    double largestShare = 0;  // of a type-0 still's pixels done when its frame was saved
};

class Owner : public ICaptureOwner {
public:
    CaptureGeometry GetCaptureGeometry() override { return CaptureGeometry(); }
    bool StopRequested() override { return true; }  // ends once the queue is empty
    bool DiskLow() override { return false; }
    void SetFilmStuck() override {}
    int FrameLimit() override { return 0; }
    void ShowCrop(int, const wxRect&) override {}
    void RepaintPreview() override {}
    void PostCaptureEvent(int) override {}
};

// A bottom-up BGR frame whose still shows a hole with its centre at holeRow (none for
// -1) beside a picture textured after n.
std::vector<uint8_t> Frame(int holeRow, int n)
{
    SyntheticFilm film(kFrameH, kFrameW);
    if (holeRow >= 0)
        film.Hole(holeRow);
    film.Picture(392, 662 + n * 9, 1552, 1514 + n * 9);
    const std::vector<uint8_t>& rgb = film.Pixels();
    std::vector<uint8_t> frame(rgb.size());
    for (int x = 0; x < kFrameH; ++x)      // still column = buffer row
        for (int y = 0; y < kFrameW; ++y) {  // still row = buffer column
            const uint8_t* in = &rgb[(size_t(y) * kFrameH + x) * 3];
            uint8_t* out = &frame[(size_t(x) * kFrameW + y) * 3];
            out[0] = uint8_t(in[2] ^ (n * 17));
            out[1] = in[1];
            out[2] = in[0];
        }
    return frame;
}

// A calibration picture with light falling off towards the corners, so the shading
// correction changes every pixel by its own gain.
void WriteCalibration()
{
    wxImage light(kFrameW, kFrameH);
    unsigned char* p = light.GetData();
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x, p += 3) {
            const int fall = (std::abs(x - kFrameW / 2) + std::abs(y - kFrameH / 2)) / 30;
            p[0] = static_cast<unsigned char>(210 - fall);
            p[1] = static_cast<unsigned char>(200 - fall);
            p[2] = static_cast<unsigned char>(190 - fall + (x & 3));
        }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
        wxImage::AddHandler(new wxTIFFHandler);
    ASSERT_TRUE(light.SaveFile(Global::g_adjustments.CalibrationPicturePath(), wxBITMAP_TYPE_TIFF));
}

std::map<std::string, std::vector<uint8_t>> FilesIn(const std::filesystem::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

class CapturedStillFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::g_settings = Settings();
        Global::g_settings.autoContrastEnable = 1;
        Global::g_settings.debugOnestep = 1;
        Global::g_settings.algoDpi = 5400;
        Global::g_settings.algoHole = 1;
        Global::g_paths.dataDir = wxString::FromUTF8(dir.Path().string());
        Global::g_paths.uniformPath = wxString::FromUTF8(dir.File("uniform"));
        Global::g_adjustments.ClearCache();
        WriteCalibration();
    }
    void TearDown() override
    {
        Global::g_intake.SetHost(nullptr);
        Global::g_intake.display.Reset();
        Global::g_adjustments.ClearCache();
        Global::g_roiSearch.Reset();
        Global::g_settings = Settings();
        Global::g_paths = AppPaths();
    }

    // Captures the frames into a folder of their own and returns its files. With two
    // exposures each film frame comes as a type-1 still (searched) and a type-0 still (saved).
    std::map<std::string, std::vector<uint8_t>> Capture(bool owed, bool twoExposures, double& largestShare)
    {
        const std::filesystem::path folder =
            dir.Path() / (owed ? "owed" : "at-once") / (twoExposures ? "two" : "one");
        std::filesystem::create_directories(folder);
        Global::g_paths.captureDir = wxString::FromUTF8(folder.string());
        Global::g_roiSearch.Reset();  // the same tracking from the first still on
        Services services(owed);
        Owner owner;
        Global::g_intake.SetHost(&services);
        BitmapInfoHeader header{};
        header.biSize = sizeof(header);
        header.biWidth = kFrameW;
        header.biHeight = kFrameH;
        header.biBitCount = 24;
        std::vector<uint8_t> block(kStatusBlockBytes, 0);
        // 1418 and 758 lie in the band moved down and up: found by a retry only.
        const int holes[] = {1088, 1040, 1130, -1, 1100, 1418, 758, 1088};
        for (size_t n = 0; n < std::size(holes); ++n) {
            const int number = int(n) + 1;
            std::memcpy(&block[96], &number, 4);  // the scanner's frame number
            for (int type : twoExposures ? std::vector<int>{1, 0} : std::vector<int>{0}) {
                block[144] = uint8_t(type);
                const std::vector<uint8_t> frame = Frame(holes[n], int(n) + 7 * type);
                FrameIntake::OnFrame(frame.data(), int32_t(frame.size()), &header, block.data());
            }
            QueueCaptureThread worker(owner, services, twoExposures);
            worker.Entry();
            services.lastHandedOut = nullptr;  // the worker let go of it
        }
        Global::g_intake.SetHost(nullptr);
        largestShare = services.largestShare;
        return FilesIn(folder);
    }

    // Both ways give the same files; owed, the worker turned and corrected the band and
    // the crop, far from all of any still.
    void ExpectSameFrames(bool twoExposures)
    {
        double shareAtOnce = 0, shareOwed = 0;
        const auto atOnce = Capture(false, twoExposures, shareAtOnce);
        const auto owed = Capture(true, twoExposures, shareOwed);
        ASSERT_GE(atOnce.size(), 5u);  // one frame per still, the one without a hole repeated
        ASSERT_EQ(owed.size(), atOnce.size());
        for (const auto& [name, bytes] : atOnce) {
            ASSERT_TRUE(owed.count(name)) << name;
            EXPECT_TRUE(owed.at(name) == bytes) << name << " differs";
        }
        EXPECT_EQ(1.0, shareAtOnce);
        EXPECT_GT(shareOwed, 0.0);
        EXPECT_LT(shareOwed, 0.5);
    }

    TempDir dir;
};

}  // namespace

TEST_F(CapturedStillFiles, OwedCorrectionsGiveTheSameFramesByteForByte)
{
    ExpectSameFrames(false);
}

// The type-1 stills are searched with only their pixels owed, the type-0 stills cut.
TEST_F(CapturedStillFiles, TwoExposuresGiveTheSameFramesByteForByte)
{
    ExpectSameFrames(true);
}
