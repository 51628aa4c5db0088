// The work behind one preview frame of the movie page's playback: decode a 1182 x 868
// frame file and fit it into the preview (what PreviewLoader does off the GUI thread),
// and turning the fitted picture into a wxImage for drawing. Frames per second on one
// core are 1 / the time per frame; 24 must hold.
#include "gui/movie/PreviewLoader.h"
#include "image/STImage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <random>

#include <wx/image.h>
#include <wx/init.h>

namespace {
constexpr int kWidth = 1182;
constexpr int kHeight = 868;

// A frame file like the capture engine's: smooth light with film grain, quality 90.
wxString FrameFile()
{
    static const wxString path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("kadrix-preview-bench-" + std::to_string(getpid()) + ".jpg");
        STImage image;
        image.Allocate(kWidth, kHeight, 8, 3);
        std::minstd_rand grain(7);
        for (size_t i = 0; i < image.BufferSize(); ++i) {
            const size_t pixel = i / 3;
            const int x = static_cast<int>(pixel % kWidth), y = static_cast<int>(pixel / kWidth);
            image.data[i] = static_cast<uint8_t>(30 + (x / 6 + y / 5 + 40 * static_cast<int>(i % 3)) % 180 +
                                                 static_cast<int>(grain() % 9));
        }
        image.SaveJpeg(wxString(file.string()), 90, false);
        std::atexit([] { std::filesystem::remove(std::filesystem::path(path.utf8_string())); });
        return wxString(file.string());
    }();
    return path;
}

void BM_PreviewFrame(benchmark::State& state)
{
    const wxSize area(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const wxString path = FrameFile();
    for (auto _ : state) {
        PreviewLoader::Picture picture = PreviewLoader::Make(0, path, area);
        if (!picture.image)
            state.SkipWithError("the frame did not load");
        benchmark::DoNotOptimize(picture.image->data);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewFrame)->Args({500, 400})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI thread's share: the fitted picture into a wxImage (the bitmap copy follows).
void BM_PictureToImage(benchmark::State& state)
{
    const PreviewLoader::Picture picture =
        PreviewLoader::Make(0, FrameFile(), wxSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state) {
        wxImage image(picture.image->width, picture.image->height, picture.image->data, true);
        benchmark::DoNotOptimize(image.Copy().GetData());
    }
}
BENCHMARK(BM_PictureToImage)->Args({500, 400})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
