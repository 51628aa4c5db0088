// Run by hand: build/bench/capture_bench. Pin to one core with taskset -c 0 for the
// per-still figures; the ratio of interest is CapturedStillPath / LibjpegEncodeOnly (the
// same crop written by libjpeg alone), as BM_CapturedStillPath / BM_LibjpegEncodeOnly in
// the engine benchmark. JpegEncodeCrop encodes a picture-only crop into memory.
#include "settings/AppPaths.h"
#include "capture/CaptureGeometry.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "app/ProgramCaptureServices.h"
#include "capture/QueueCaptureThread.h"
#include "capture/ROISearchDelegate.h"
#include "image/STImage.h"
#include "settings/Settings.h"
#include "BareJpeg.h"
#include "SyntheticFilm.h"
#include "app/LenscoreDelegate.h"

#include <ILenscore.h>

#include <benchmark/benchmark.h>

#include <wx/image.h>
#include <wx/init.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {
constexpr int kFrameW = 2176;  // as the scanner delivers it
constexpr int kFrameH = 1944;

// A bottom-up BGR frame that turns into a still with one hole beside a picture.
struct BenchFrame {
    // Paints the upright still first and then turns it into the buffer, so the frame holds the
    // same picture the intake later turns back. The buffer is 2176 × 1944 × 3 = 12,690,432 bytes.
    // The status block starts all zero.
    BenchFrame() : pixels(size_t(kFrameW) * kFrameH * 3), block(kStatusBlockBytes, 0)
    {
        SyntheticFilm film(kFrameH, kFrameW);  // the upright still: 1944 x 2176
        film.Hole(kFrameW / 2);
        film.Picture(392, 662, 1552, 1514);
        const std::vector<uint8_t>& rgb = film.Pixels();
        // Transposes and swaps colour order at once. The still pixel at row y, column x goes to
        // buffer row x, column y. For example, still row 10, column 5 lands at byte (5 × 2176 +
        // 10) × 3, and its red byte becomes the third byte there.
        for (int x = 0; x < kFrameH; ++x) {      // still column = buffer row
            for (int y = 0; y < kFrameW; ++y) {  // still row = buffer column
                const uint8_t* in = &rgb[(size_t(y) * kFrameH + x) * 3];
                uint8_t* out = &pixels[(size_t(x) * kFrameW + y) * 3];
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        // Only size, width, height and bit count are set; every other header field stays zero from
        // the value-initialised member.
        header.biSize = sizeof(header);
        header.biWidth = kFrameW;
        header.biHeight = kFrameH;
        header.biBitCount = 24;
    }
    // Each call writes the argument into byte 144 of the status block and hands the same pixel
    // buffer to OnFrame again, so every delivery carries an identical picture.
    void Deliver(int exposure)
    {
        block[144] = uint8_t(exposure);
        FrameIntake::OnFrame(pixels.data(), int32_t(pixels.size()), &header, block.data());
    }
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> block;
    BitmapInfoHeader header{};
};

// Reports a fixed plan name and counts commits, so after a run counter equals the number of stills
// the worker committed. PreviewPath changes mode from 2 to 1.
class BenchServices : public ProgramCaptureServices {
public:
    int ScanMode() override { return mode; }
    int FrameCounter() override { return counter; }
    void CommitFrame() override { ++counter; }
    wxString PlanName() override { return "bench"; }
    void PosFeedback(int) override {}
    int mode = 2;
    int counter = 0;
};

// StopRequested returns true every time it is asked, and FrameLimit is 0; the crop, preview and
// event callbacks do nothing.
class BenchOwner : public ICaptureOwner {
public:
    CaptureGeometry GetCaptureGeometry() override { return CaptureGeometry(); }
    bool StopRequested() override { return true; }
    bool DiskLow() override { return false; }
    void SetFilmStuck() override {}
    int FrameLimit() override { return 0; }
    void ShowCrop(int, const wxRect&) override {}
    void RepaintPreview() override {}
    void PostCaptureEvent(int) override {}
};

// mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern becomes the created
// folder's name; if creation fails the shared /tmp is returned instead.
std::string PrivateFolder()
{
    std::string pattern = "/tmp/kadrix-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
}

// A uniform-light picture so that the shading correction has a table to apply.
void WriteCalibrationPicture(const std::string& folder)
{
    // The value is 200 at the centre and drops by 1 for every 40 pixels of horizontal plus
    // vertical distance. At the corner (0,0) the distance is 1088 + 972 = 2060, giving 200 − 51 =
    // 149. The picture has the frame's 2176 × 1944 orientation.
    wxImage light(kFrameW, kFrameH);
    unsigned char* p = light.GetData();
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x, p += 3)
            p[0] = p[1] = p[2] = static_cast<unsigned char>(200 - (std::abs(x - kFrameW / 2) + std::abs(y - kFrameH / 2)) / 40);
    light.SaveFile(wxString::FromUTF8(folder + "/uniform_.tif"), wxBITMAP_TYPE_TIFF);
}

// Writes process-wide globals that outlive one benchmark, so each benchmark that depends on them
// sets them again itself; FrameSearch points them at /tmp.
void SetUpPaths(const std::string& folder)
{
    Global::g_paths.dataDir = wxString::FromUTF8(folder);
    Global::g_paths.uniformPath = wxString::FromUTF8(folder + "/uniform");
    Global::g_paths.planFile = wxString::FromUTF8(folder + "/plan.ini");
    Global::g_paths.captureDir = wxString::FromUTF8(folder);
    Global::g_settings.autoContrastEnable = 1;
    Global::g_settings.debugOnestep = 1;
    Global::g_settings.algoDpi = 5400;
    Global::g_settings.algoHole = 1;
}

// A private data folder with a calibration picture, and the intake's host, for one benchmark.
struct BenchSetting {
    // Paths are set before the calibration picture is written into the folder. The host is
    // attached last. Because callers declare their services before this object, the destructor
    // clears the host before the services are destroyed.
    explicit BenchSetting(IIntakeHost* host = nullptr) : folder(PrivateFolder())
    {
        SetUpPaths(folder);
        WriteCalibrationPicture(folder);
        Global::g_intake.SetHost(host);
    }
    ~BenchSetting()
    {
        Global::g_intake.SetHost(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

// Times only EncodeJpeg of a 1182 × 868 picture into memory. The output vector is reused across
// iterations, and Detach runs before crop, which owns the pixels, goes out of scope.
void JpegEncodeCrop(benchmark::State& state)
{
    wxImage crop(1182, 868);
    SyntheticFilm film(1182, 868);
    film.Picture(0, 0, 1182, 868);
    std::memcpy(crop.GetData(), film.Pixels().data(), film.Pixels().size());
    STImage record;
    record.Attach(crop.GetData(), 1182, 868, 8, 3);
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(record.EncodeJpeg(out, -1, true));
    record.Detach();
}
BENCHMARK(JpegEncodeCrop)->Unit(benchmark::kMillisecond);

// Each iteration delivers one frame and then runs a newly built worker's Entry on this same
// thread, so the timing covers intake plus the whole worker pass.
void CapturedStillPath(benchmark::State& state)
{
    BenchServices services;
    BenchOwner owner;
    BenchSetting setting(&services);
    BenchFrame frame;
    int saved = 0;
    for (auto _ : state) {
        frame.Deliver(0);  // turn and adjust on the "streaming thread"
        QueueCaptureThread worker(owner, services, false);
        worker.Entry();    // search, crop, auto contrast, JPEG file
        ++saved;
    }
    // found is 1 only when every iteration led to exactly one committed frame, i.e. the commit
    // count equals the iteration count.
    state.counters["saved"] = services.counter;
    state.counters["found"] = services.counter == saved ? 1 : 0;
}
BENCHMARK(CapturedStillPath)->Unit(benchmark::kMillisecond);

// The yardstick for CapturedStillPath: libjpeg alone writing the frame that path writes,
// at the same quality, to a file (as the engine benchmark's BM_LibjpegEncodeOnly).
void LibjpegEncodeOnly(benchmark::State& state)
{
    BenchServices services;
    BenchOwner owner;
    BenchSetting setting(&services);
    BenchFrame frame;
    frame.Deliver(0);
    QueueCaptureThread(owner, services, false).Entry();
    wxImage written;
    // This is the name the single pass is expected to produce from the plan name "bench" and
    // commit counter 0. If it cannot be read the benchmark is reported as an error rather than
    // timing nothing.
    if (!written.LoadFile(wxString::FromUTF8(setting.folder + "/bench00000000.jpg"), wxBITMAP_TYPE_JPEG)) {
        state.SkipWithError("no frame file");
        return;
    }
    const std::string path = setting.folder + "/plain.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(BareJpegToFile(written.GetData(), written.GetWidth(), written.GetHeight(),
                                                Global::g_camera.JpegQuality(), path));
}
BENCHMARK(LibjpegEncodeOnly)->Unit(benchmark::kMillisecond);

// Uses no intake host, and the still has only a hole and no picture. The wxImage is 1944 wide by
// 2176 high to match the film buffer byte for byte. result keeps the last call's return value.
void FrameSearch(benchmark::State& state)
{
    SetUpPaths("/tmp");
    SyntheticFilm film(kFrameH, kFrameW);
    film.Hole(kFrameW / 2);
    wxImage still(kFrameH, kFrameW);
    std::memcpy(still.GetData(), film.Pixels().data(), film.Pixels().size());
    wxRect a, b;
    int result = 0;
    for (auto _ : state)
        result = Global::g_roiSearch.SearchROIs(still, a, b, false);
    state.counters["result"] = result;
}
BENCHMARK(FrameSearch)->Unit(benchmark::kMillisecond);

// With mode 1 and argument 10, only OnFrame's work per delivered frame is timed; each iteration
// counts as one item.
void PreviewPath(benchmark::State& state)
{
    BenchServices services;
    services.mode = 1;
    BenchSetting setting(&services);
    BenchFrame frame;
    for (auto _ : state)
        frame.Deliver(10);
    state.SetItemsProcessed(state.iterations());  // items per second = preview frames per second
}
BENCHMARK(PreviewPath)->Unit(benchmark::kMillisecond);

// kadrix-cli capturing 500 frames on the fast virtual digitizer: its peak resident memory
// and the deepest the still queue got.
void LongHeadlessCapture(benchmark::State& state)
{
    // The scenario offers 520 frames while the command asks for 500.
    const std::string folder = PrivateFolder();
    std::ofstream(folder + "/scenario.ini") << "[film]\nframes=520\n[timing]\nrate=fast\n";
    for (auto _ : state) {
        const std::string output = folder + "/out.txt";
        // XDG_CONFIG_HOME points the command's configuration lookup at the private folder, and its
        // standard output goes to out.txt for parsing below.
        const std::string command = std::string("XDG_CONFIG_HOME=") + folder + " " + KADRIX_BUILD_DIR +
                                    "/kadrix-cli capture --plan " + folder + "/films/long --frames 500 " +
                                    "--virtual-digitizer=" + folder + "/scenario.ini > " + output;
        benchmark::DoNotOptimize(std::system(command.c_str()));
        rusage usage{};
        // RUSAGE_CHILDREN reports the largest resident set among waited-for child processes.
        // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
        getrusage(RUSAGE_CHILDREN, &usage);
        state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
        std::ifstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            // rfind(prefix, 0) == 0 tests whether the line starts with the prefix. The offsets 7
            // and 11 are the lengths of "frames\t" and "queue_peak\t", so atoi reads the number
            // after the tab.
            if (line.rfind("frames\t", 0) == 0)
                state.counters["frames"] = std::atoi(line.c_str() + 7);
            if (line.rfind("queue_peak\t", 0) == 0)
                state.counters["queue_peak"] = std::atoi(line.c_str() + 11);
        }
    }
    std::filesystem::remove_all(folder);
}
// One iteration only, since each run is a whole external capture of 500 frames.
BENCHMARK(LongHeadlessCapture)->Iterations(1)->Unit(benchmark::kSecond);
}

int main(int argc, char** argv)
{
    // The toolkit and all image handlers are set up before any benchmark runs, because the
    // benchmarks save TIFF and load JPEG through wxImage.
    wxInitializer toolkit(argc, argv);
    wxInitAllImageHandlers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
void IntakeTurn(benchmark::State& state)
{
    BenchFrame frame;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameIntake::TurnFrame(frame.pixels.data(), kFrameW, kFrameH));
}
BENCHMARK(IntakeTurn)->Unit(benchmark::kMillisecond);

// The setting has no host; only the adjustment of an already turned still is timed, reusing the
// same still every iteration.
void StillAdjustments(benchmark::State& state)
{
    BenchSetting setting;
    BenchFrame frame;
    wxImage still = FrameIntake::TurnFrame(frame.pixels.data(), kFrameW, kFrameH);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyImageAdjustments(still, 3));
}
BENCHMARK(StillAdjustments)->Unit(benchmark::kMillisecond);
}
