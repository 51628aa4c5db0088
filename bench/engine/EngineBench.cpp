// Run: build/bench/engine_bench. Compare BM_SaveFramePath with BM_LibjpegEncodeOnly
// (the ratio is the figure of interest) and BM_FrameSearch per still.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "settings/AppPaths.h"
#include "capture/CIP_ImageProcess.h"
#include "capture/FixedSearchScanner.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "capture/ROISearchDelegate.h"
#include "capture/RegionLevels.h"
#include "capture/StillRecord.h"
#include "image/STImage.h"
#include "settings/Settings.h"
#include "BareJpeg.h"
#include "SyntheticFilm.h"
#include "TempDir.h"

namespace {

constexpr int kStillW = 1944;  // an upright still as the worker gets it
constexpr int kStillH = 2176;
constexpr int kFrameW = 1182;
constexpr int kFrameH = 868;
constexpr int kQuality = 90;

SyntheticFilm MakeStill()
{
    SyntheticFilm film(kStillW, kStillH);
    film.Hole(kStillH / 2);
    film.Picture(391, kStillH / 2 - 430, 391 + kFrameW, kStillH / 2 - 430 + kFrameH);
    return film;
}

wxImage ToImage(SyntheticFilm& film)
{
    wxImage image(film.Width(), film.Height(), false);
    std::copy(film.Pixels().begin(), film.Pixels().end(), image.GetData());
    return image;
}

// A flat calibration picture, as the scanner's frame (turned), in dir.
void WriteCalibration(const TempDir& dir)
{
    Global::g_paths.uniformPath = dir.File("uniform");
    wxImage calibration(kStillH / 4, kStillW / 4);
    calibration.SetRGB(wxRect(0, 0, calibration.GetWidth(), calibration.GetHeight()), 200, 190, 180);
    calibration.SaveFile(Global::g_adjustments.CalibrationPicturePath(), wxBITMAP_TYPE_TIFF);
}

void BM_FrameSearch(benchmark::State& state)
{
    SyntheticFilm film = MakeStill();
    FixedSearchScanner scanner(6, 5400, 1000);
    ROISearchDelegate search;
    search.SetScanner(&scanner);
    wxRect a, b;
    search.SearchROIs(film.View(), a, b, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(search.SearchROIs(film.View(), a, b, false));
    }
}
BENCHMARK(BM_FrameSearch)->Unit(benchmark::kMillisecond);

// The capture worker's steps for one type-0 still, as the program runs them: the
// adjustments owed by the intake are done for the search band and the crop only.
struct SavePath {
    SavePath() : film(MakeStill()), comment(StandardJpegComment(0x2003, true))
    {
        WriteCalibration(dir);
        search.SetScanner(&scanner);
        wxImage warm = ToImage(film);
        ApplyImageAdjustments(warm);  // builds and caches the table
    }
    // Not inlined, so that instruction counts (callgrind --toggle-collect) can name them.
    [[gnu::noinline]] bool Run(const std::shared_ptr<wxImage>& work)
    {
        StillRecord record;
        record.pending = DeferImageAdjustments(*work);
        record.still = record.processedStill = work;
        return Save(record);
    }
    // From the frame as the intake takes it: the still's pixels are owed as well and turned
    // where they are read.
    [[gnu::noinline]] bool RunFromFrame(const std::vector<uint8_t>& frame)
    {
        StillRecord record;
        record.still = record.processedStill = std::make_shared<wxImage>(kStillW, kStillH, false);
        record.pending = record.stillPending =
            std::make_shared<PendingAdjustment>(*record.still, frame.data(), kStillH, kStillW);
        DeferImageAdjustments(*record.still, *record.pending);
        return Save(record);
    }
    [[gnu::noinline]] bool Save(const StillRecord& record)
    {
        const std::shared_ptr<const wxImage>& work = record.still;
        wxRect a, b;
        search.SearchROIs(record.StillIn(search.FirstReadArea(*work)), a, b, false,
                          [&record](const wxRect& area) { record.StillIn(area); });
        wxImage frame = record.SourceIn(crop).GetSubImage(crop);
        const RegionLevels levels = RegionLevels::Measure(frame.GetData(), kFrameW, 0, 0, kFrameW, kFrameH);
        AutoContrast(frame.GetData(), kFrameW, kFrameH, wxRect(0, 0, kFrameW, kFrameH), levels, true);
        return SaveImageJpeg(frame, dir.File("frame.jpg"), kQuality, comment);
    }

    TempDir dir;
    SyntheticFilm film;
    const std::string comment;
    const wxRect crop{391, kStillH / 2 - 430, kFrameW, kFrameH};
    FixedSearchScanner scanner{6, 5400, 1000};
    ROISearchDelegate search;
};

// Adjustments of a type-0 still, tracking search, crop, auto contrast and the JPEG file.
void BM_SaveFramePath(benchmark::State& state)
{
    SavePath path;
    const wxImage still = ToImage(path.film);
    for (auto _ : state) {
        state.PauseTiming();
        auto work = std::make_shared<wxImage>(still.Copy());
        state.ResumeTiming();
        benchmark::DoNotOptimize(path.Run(work));
    }
}
BENCHMARK(BM_SaveFramePath)->Unit(benchmark::kMillisecond);

// The same from the frame as the library delivers it (bottom-up BGR, on its side): the
// intake's copy of it, and the turn of what is read, as the capture benchmark's
// CapturedStillPath measures it.
void BM_CapturedStillPath(benchmark::State& state)
{
    SavePath path;
    const wxImage upright = ToImage(path.film);
    std::vector<uint8_t> frame(static_cast<size_t>(kStillW) * kStillH * 3);
    for (int x = 0; x < kStillW; ++x)      // frame row = still column
        for (int y = 0; y < kStillH; ++y) {  // frame column = still row
            const uint8_t* in = upright.GetData() + (static_cast<size_t>(y) * kStillW + x) * 3;
            uint8_t* out = &frame[(static_cast<size_t>(x) * kStillH + y) * 3];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(path.RunFromFrame(frame));
}
BENCHMARK(BM_CapturedStillPath)->Unit(benchmark::kMillisecond);

// The adjustments alone on a type-0 still (table cached).
void BM_AdjustStill(benchmark::State& state)
{
    TempDir dir;
    WriteCalibration(dir);
    SyntheticFilm film = MakeStill();
    wxImage work = ToImage(film);
    ApplyImageAdjustments(work);
    state.counters["cached"] = static_cast<double>(Global::g_adjustments.CacheSize());
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyImageAdjustments(work));
}
BENCHMARK(BM_AdjustStill)->Unit(benchmark::kMillisecond);

void BM_ShadingOnly(benchmark::State& state)
{
    Global::g_settings.debugWb = 0;
    BM_AdjustStill(state);
    Global::g_settings.debugWb = 1;
}
BENCHMARK(BM_ShadingOnly)->Unit(benchmark::kMillisecond);

// Auto contrast of the crop as the capture worker runs it: the levels measured, the table
// rebuilt and applied.
void BM_AutoContrastCrop(benchmark::State& state)
{
    SyntheticFilm film = MakeStill();
    const wxImage crop = ToImage(film).GetSubImage(wxRect(391, kStillH / 2 - 430, kFrameW, kFrameH));
    wxImage work = crop.Copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(crop.GetData(), crop.GetData() + kFrameW * kFrameH * 3, work.GetData());
        state.ResumeTiming();
        const RegionLevels levels = RegionLevels::Measure(work.GetData(), kFrameW, 0, 0, kFrameW, kFrameH);
        benchmark::DoNotOptimize(
            AutoContrast(work.GetData(), kFrameW, kFrameH, wxRect(0, 0, kFrameW, kFrameH), levels, true));
    }
}
BENCHMARK(BM_AutoContrastCrop)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone writing the same 1182 x 868 picture to a file.
void BM_LibjpegEncodeOnly(benchmark::State& state)
{
    TempDir dir;
    SyntheticFilm film = MakeStill();
    const wxImage frame = ToImage(film).GetSubImage(wxRect(391, kStillH / 2 - 430, kFrameW, kFrameH));
    const std::string path = dir.File("plain.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(BareJpegToFile(frame.GetData(), kFrameW, kFrameH, kQuality, path));
}
BENCHMARK(BM_LibjpegEncodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    wxImage::AddHandler(new wxTIFFHandler);
    wxLog::EnableLogging(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
