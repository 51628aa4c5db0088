// Run: build/bench/engine_bench. Compare BM_SaveFramePath with BM_LibjpegEncodeOnly
// (the ratio is the figure of interest) and BM_FrameSearch per still.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

extern "C" {
#include <jpeglib.h>
}

#include "settings/AppPaths.h"
#include "capture/CIP_ImageProcess.h"
#include "capture/FixedSearchScanner.h"
#include "capture/ImageAdjustments.h"
#include "capture/ROISearchDelegate.h"
#include "image/STImage.h"
#include "settings/Settings.h"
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

// Adjustments of a type-0 still, tracking search, crop, auto contrast and the JPEG file.
void BM_SaveFramePath(benchmark::State& state)
{
    TempDir dir;
    WriteCalibration(dir);
    SyntheticFilm film = MakeStill();
    const wxImage still = ToImage(film);
    const std::string comment = StandardJpegComment(0x2003, true);
    const wxRect crop(391, kStillH / 2 - 430, kFrameW, kFrameH);
    FixedSearchScanner scanner(6, 5400, 1000);
    ROISearchDelegate search;
    search.SetScanner(&scanner);
    wxRect a, b;
    wxImage warm = still.Copy();
    ApplyImageAdjustments(warm);  // builds and caches the table
    for (auto _ : state) {
        state.PauseTiming();
        wxImage work = still.Copy();
        state.ResumeTiming();
        ApplyImageAdjustments(work);
        search.SearchROIs(work, a, b, false);
        wxImage frame = work.GetSubImage(crop);
        AutoContrast(frame.GetData(), kFrameW, kFrameH, wxRect(0, 0, kFrameW, kFrameH), true);
        benchmark::DoNotOptimize(SaveImageJpeg(frame, dir.File("frame.jpg"), kQuality, comment));
    }
}
BENCHMARK(BM_SaveFramePath)->Unit(benchmark::kMillisecond);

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

// libjpeg-turbo alone writing the same 1182 x 868 picture to a file.
void BM_LibjpegEncodeOnly(benchmark::State& state)
{
    TempDir dir;
    SyntheticFilm film = MakeStill();
    const wxImage frame = ToImage(film).GetSubImage(wxRect(391, kStillH / 2 - 430, kFrameW, kFrameH));
    const std::string path = dir.File("plain.jpg");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = kFrameW;
        cinfo.image_height = kFrameH;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, kQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = frame.GetData() + static_cast<size_t>(cinfo.next_scanline) * kFrameW * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    }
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
