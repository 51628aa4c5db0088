// Cost of one full 2176 x 1944 frame of the virtual digitizer: rendering alone, the
// JPEG encode alone (raw YCbCr, and the usual RGB scan-line path for comparison), and
// render plus encode for both subtypes. Run on one core.
#include "FilmGeometry.h"
#include "FilmRenderer.h"
#include "ReelSettings.h"
#include "FrameEncoder.h"
#include "StatusTrailer.h"
#include "YuvPlanes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

FilmRenderer::Job FullJob(int64_t position)
{
    FilmRenderer::Job job;
    job.position = position;
    job.reelFrames = 1000;
    return job;
}

void BM_Render(benchmark::State& state)
{
    FilmRenderer renderer;
    YuvPlanes planes;
    int64_t position = 0;
    for (auto _ : state) {
        renderer.Render(FullJob(position += 900), &planes);
        benchmark::DoNotOptimize(planes.y.data());
    }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

// The scene reel with every fault: each step brings the next film frame into the gate,
// so every frame draws one new reel picture (the capture's pace).
void BM_RenderSceneReel(benchmark::State& state)
{
    ReelSettings reel;
    for (auto [key, value] : {std::pair{"content", "scenes"}, {"weave", "3"}, {"flicker", "8"}, {"fade", "0.7"},
                              {"dust", "4"}, {"scratch", "1"}})
        reel.Apply(key, value);
    FilmRenderer renderer;
    renderer.UseReel(reel);
    YuvPlanes planes;
    const int pitch = FilmGeometry::For(6, 5400).pitch;
    int64_t position = 0;
    for (auto _ : state) {
        position = (position + pitch) % (int64_t(900) * pitch);  // within the reel's 1000 frames
        renderer.Render(FullJob(position), &planes);
        benchmark::DoNotOptimize(planes.y.data());
    }
}
BENCHMARK(BM_RenderSceneReel)->Unit(benchmark::kMillisecond);

void BM_EncodeRawYcbcr(benchmark::State& state)
{
    FilmRenderer renderer;
    YuvPlanes planes;
    renderer.Render(FullJob(9000), &planes);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        FrameEncoder::EncodeMjpg(planes, StatusTrailer(), &out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeRawYcbcr)->Unit(benchmark::kMillisecond);

// The same picture as packed RGB through jpeg_write_scanlines (libjpeg's own colour
// conversion and down-sampling).
void BM_EncodeRgbScanlines(benchmark::State& state)
{
    FilmRenderer renderer;
    YuvPlanes planes;
    renderer.Render(FullJob(9000), &planes);
    std::vector<uint8_t> rgb(size_t(planes.width) * size_t(planes.height) * 3);
    for (int row = 0; row < planes.height; ++row)
        for (int x = 0; x < planes.width; ++x) {
            int y = planes.Y(row)[x], u = planes.U(row)[x / 2] - 128, v = planes.V(row)[x / 2] - 128;
            uint8_t* p = &rgb[(size_t(row) * size_t(planes.width) + size_t(x)) * 3];
            auto clamp = [](int c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
            p[0] = clamp(y + 1402 * v / 1000);
            p[1] = clamp(y - (344 * u + 714 * v) / 1000);
            p[2] = clamp(y + 1772 * u / 1000);
        }
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = JDIMENSION(planes.width);
        info.image_height = JDIMENSION(planes.height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = &rgb[size_t(info.next_scanline) * size_t(planes.width) * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
}
BENCHMARK(BM_EncodeRgbScanlines)->Unit(benchmark::kMillisecond);

// Renders a full frame and turns it into the stream format the way the device does.
template <typename Encode>
void RenderAndEncode(benchmark::State& state, Encode encode)
{
    FilmRenderer renderer;
    YuvPlanes planes;
    std::vector<uint8_t> out;
    int64_t position = 0;
    for (auto _ : state) {
        renderer.Render(FullJob(position += 900), &planes);
        encode(planes, StatusTrailer(), &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderAndEncodeMjpg(benchmark::State& state)
{
    RenderAndEncode(state, [](const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out) {
        FrameEncoder::EncodeMjpg(planes, status, out);
    });
}
BENCHMARK(BM_RenderAndEncodeMjpg)->Unit(benchmark::kMillisecond);

void BM_RenderAndPackUyvy(benchmark::State& state)
{
    RenderAndEncode(state, [](const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out) {
        FrameEncoder::PackUyvy(planes, status, out);
    });
}
BENCHMARK(BM_RenderAndPackUyvy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
