// Stage timings of the combine engine, and the frame maker for compare_ffmpeg.sh:
//   movie_bench --make-plan FOLDER COUNT   writes a plan of COUNT film-like frames of 1182 x 868
//   movie_bench [benchmark options]        times loading, scaling, and preparing one frame
//                                          for each movie format
#include "movie/MovieCombiner.h"
#include "movie/MovieFrameComposer.h"
#include "movie/MovieWriter.h"
#include "image/STImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <wx/init.h>

namespace {
constexpr int kFrameWidth = 1182;
constexpr int kFrameHeight = 868;

// A film-like picture: soft gradients, a moving bright shape, grain.
void PaintFrame(STImage& image, int n, std::minstd_rand& random)
{
    // Allocates on every call; MakePlan reuses one image for all frames.
    image.Allocate(kFrameWidth, kFrameHeight, 8, 3);
    // random() % 13 − 6 gives grain from −6 to +6.
    const auto grain = [&random] { return static_cast<int>(random() % 13) - 6; };
    // The bright disc's centre moves 5 pixels right per frame number, starting at x = 300.
    const int cx = 300 + 5 * n, cy = 434;
    for (int y = 0; y < kFrameHeight; ++y) {
        uint8_t* row = image.data + image.RowSize() * static_cast<size_t>(y);
        for (int x = 0; x < kFrameWidth; ++x) {
            // Squared distance under 150² = 22,500 marks the disc of radius 150, which adds 90.
            const int light = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 150 * 150 ? 90 : 0;
            const int base = 40 + x * 120 / kFrameWidth + y * 60 / kFrameHeight + light;
            // The channels are offset +30, 0 and −20 from base and clamped to 0–255. Near (0,0),
            // outside the disc, base is 40, so the pixel is about 70, 40, 20 plus grain.
            row[3 * x + 0] = static_cast<uint8_t>(std::clamp(base + 30 + grain(), 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(base + grain(), 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(base - 20 + grain(), 0, 255));
        }
    }
}

// Writes plan.ini with FrameCounter set to count, then count JPEGs at quality 90. A fixed seed of
// 1 makes every plan of the same count identical. Returns 1 at the first failed save, 0 otherwise.
int MakePlan(const std::string& folder, int count)
{
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "ImageData000");
    std::ofstream(fs::path(folder) / "plan.ini") << "PlanName=bench\nFrameRate=0\nFrameCounter=" << count
                                                 << "\nDirCounter=1\n";
    std::minstd_rand random(1);
    STImage image;
    for (int n = 0; n < count; ++n) {
        PaintFrame(image, n, random);
        char name[64];
        // For example, n = 7 gives ImageData000/bench00000007.jpg.
        std::snprintf(name, sizeof name, "ImageData000/bench%08d.jpg", n);
        if (!image.SaveJpeg(wxString::FromUTF8((fs::path(folder) / name).string()), 90, false))
            return 1;
    }
    return 0;
}

std::string SampleFrame()
{
    // Made once per process by the static initialiser, from a one-frame plan; if mkdtemp fails it
    // is written under the current folder.
    static const std::string path = [] {
        char pattern[] = "/tmp/movie-bench-XXXXXX";
        std::string folder = mkdtemp(pattern) ? pattern : ".";
        MakePlan(folder, 1);
        return folder + "/ImageData000/bench00000000.jpg";
    }();
    return path;
}

void BM_LoadAndScale(benchmark::State& state)
{
    MovieFrameComposer composer(1920, 1080, -1);
    MovieFrameComposer::Frame frame;
    const wxString path = wxString::FromUTF8(SampleFrame());
    for (auto _ : state)
        benchmark::DoNotOptimize(composer.Load(path, frame));
}
BENCHMARK(BM_LoadAndScale)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state)
{
    STImage image;
    const wxString path = wxString::FromUTF8(SampleFrame());
    for (auto _ : state)
        benchmark::DoNotOptimize(image.LoadJpeg(path));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& state)
{
    STImage image, scaled;
    image.LoadJpeg(wxString::FromUTF8(SampleFrame()));
    for (auto _ : state)
        benchmark::DoNotOptimize(scaled.ResizeFrom(image, 1440, 1080));
}
BENCHMARK(BM_Resize)->Unit(benchmark::kMillisecond);

void BM_PasteAndEncode(benchmark::State& state)
{
    MovieFrameComposer composer(1920, 1080, -1);
    MovieFrameComposer::Frame frame;
    // Load runs once outside the loop, so only paste and encode are timed.
    composer.Load(wxString::FromUTF8(SampleFrame()), frame);
    std::vector<uint8_t> jpeg;
    for (auto _ : state)
        benchmark::DoNotOptimize(composer.PasteAndEncode(frame, jpeg));
}
BENCHMARK(BM_PasteAndEncode)->Unit(benchmark::kMillisecond);

// One output picture into each writer's frame data: JPEG for AVI, the colour conversion
// of MP4 (1080p) and MKV (the frame's own size).
void BM_PrepareFrame(benchmark::State& state)
{
    // Arguments 0, 1 and 2 select the format; MKV composes at 1182 × 868, the others at 1920 ×
    // 1080.
    const auto format = static_cast<MovieFormat>(state.range(0));
    const wxSize size = format == MovieFormat::kMkv ? wxSize(kFrameWidth, kFrameHeight) : wxSize(1920, 1080);
    MovieFrameComposer composer(size.x, size.y, -1, format == MovieFormat::kMkv ? size : wxSize());
    MovieFrameComposer::Frame frame;
    composer.Load(wxString::FromUTF8(SampleFrame()), frame);
    // Paste runs once before the loop, so each iteration times only the writer's Prepare of the
    // same canvas.
    composer.Paste(frame);
    CombineJob job;
    job.format = format;
    job.width = size.x;
    job.height = size.y;
    const std::unique_ptr<MovieWriter> writer = MovieWriter::ForJob(job);
    std::vector<uint8_t> data;
    for (auto _ : state)
        benchmark::DoNotOptimize(writer->Prepare(composer.Canvas(), data, nullptr));
    state.SetLabel(MovieFormatWord(format).utf8_string());
}
BENCHMARK(BM_PrepareFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    // --make-plan is checked before benchmark::Initialize, so its arguments are never parsed as
    // benchmark flags. A non-numeric count gives atoi 0, and no frames are written.
    if (argc == 4 && std::strcmp(argv[1], "--make-plan") == 0)
        return MakePlan(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
