// Per-frame cost of the film digitizer's two stream formats at full still size, each
// next to its yardstick: a plain copy of the UYVY frame, and libjpeg decoding the same
// JPEG from memory. Compare BM_KadrixStillAndPreview with BM_CopyUyvyFrame and
// BM_MjpgPreview / BM_MjpgStillAndPreview with BM_DecodeJpegFromMemory.
#include "CSampleGrabberCB.h"
#include "CameraDevice.h"
#include "JpegTestData.h"
#include "YuvConverter.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Full still size. A UYVY frame takes 2 bytes per pixel, 2176 × 1944 × 2 = 8,460,288 bytes.
constexpr int kWidth = 2176;
constexpr int kHeight = 1944;

// A frame callback that does nothing, so the preview cost measured is only the grabber's own
// conversion and hand-off.
void IgnoreFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}

std::vector<uint8_t> UyvyFrame()
{
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 2);
    // A repeating byte ramp. For example, i = 100 gives 13100 >> 7 = 102, truncated to a byte.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t((i * 131) >> 7);
    return frame;
}

// A picture with detail, so the JPEG is as heavy as a real film frame.
std::vector<uint8_t> MjpgFrame()
{
    // Every seventh byte is XORed with its index shifted down by 3, adding fine detail that makes
    // the JPEG larger than the plain gradient would.
    std::vector<uint8_t> rgb = testjpeg::Gradient(kWidth, kHeight);
    for (size_t i = 0; i < rgb.size(); i += 7)
        rgb[i] = uint8_t(rgb[i] ^ (i >> 3));
    std::vector<uint8_t> frame = testjpeg::Encode(rgb, kWidth, kHeight, 90);
    // The zeroed status block is appended after the JPEG data, and BM_DecodeJpegFromMemory leaves
    // it out of the decoded length.
    frame.insert(frame.end(), size_t(kStatusBlockBytes), uint8_t(0));
    return frame;
}

// With previewConsumer false the callback is null.
std::unique_ptr<CSampleGrabberCB> Grabber(uint32_t subtype, CaptureState& state, bool previewConsumer = true)
{
    GrabberSetup setup;
    setup.width = kWidth;
    setup.height = kHeight;
    setup.subtype = subtype;
    setup.kind = DeviceKindSuper8;
    setup.state = &state;
    setup.callback = previewConsumer ? IgnoreFrame : nullptr;
    return CSampleGrabberCB::Create(false, subtype, setup);
}

// stillState is set again before every frame so each BufferCB call sees the same still request.
// The frames counter reports what the grabber counted.
void RunFrames(benchmark::State& run, uint32_t subtype, const std::vector<uint8_t>& frame, int32_t stillState,
               bool previewConsumer = true)
{
    CaptureState state;
    auto grabber = Grabber(subtype, state, previewConsumer);
    for (auto _ : run) {
        state.stillState = stillState;
        grabber->BufferCB(0, frame.data(), frame.size());
    }
    run.counters["frames"] = grabber->FrameCount();
}

// ClobberMemory keeps the copy from being dropped, since nothing reads it.
void BM_CopyUyvyFrame(benchmark::State& run)
{
    const std::vector<uint8_t> frame = UyvyFrame();
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : run) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyUyvyFrame)->Unit(benchmark::kMillisecond);

void BM_KadrixPreview(benchmark::State& run) { RunFrames(run, kSubtypeUYVY, UyvyFrame(), StillIdle); }
BENCHMARK(BM_KadrixPreview)->Unit(benchmark::kMillisecond);

void BM_KadrixStillAndPreview(benchmark::State& run) { RunFrames(run, kSubtypeUYVY, UyvyFrame(), StillFromStream); }
BENCHMARK(BM_KadrixStillAndPreview)->Unit(benchmark::kMillisecond);

// The still alone: nobody takes the preview.
void BM_KadrixStillOnly(benchmark::State& run) { RunFrames(run, kSubtypeUYVY, UyvyFrame(), StillFromStream, false); }
BENCHMARK(BM_KadrixStillOnly)->Unit(benchmark::kMillisecond);

// Still and preview on a narrower vector path, for processors without the wider ones.
void StillAndPreviewOnPath(benchmark::State& run, YuvConverter::Path path)
{
    // Skips rather than runs when the processor cannot execute the chosen path.
    if (!YuvConverter::CanRun(path)) {
        run.SkipWithError("this processor lacks the instructions");
        return;
    }
    // UsePath returns the path in use before, which is restored afterwards so later benchmarks run
    // on it again.
    const YuvConverter::Path before = YuvConverter::UsePath(path);
    RunFrames(run, kSubtypeUYVY, UyvyFrame(), StillFromStream);
    YuvConverter::UsePath(before);
}

void BM_KadrixStillAndPreviewSsse3(benchmark::State& run) { StillAndPreviewOnPath(run, YuvConverter::Path::Ssse3); }
BENCHMARK(BM_KadrixStillAndPreviewSsse3)->Unit(benchmark::kMillisecond);

void BM_KadrixStillAndPreviewAvx2(benchmark::State& run) { StillAndPreviewOnPath(run, YuvConverter::Path::Avx2); }
BENCHMARK(BM_KadrixStillAndPreviewAvx2)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegFromMemory(benchmark::State& run)
{
    const std::vector<uint8_t> frame = MjpgFrame();
    testjpeg::Decoded decoded;
    for (auto _ : run) {
        // Decodes only the JPEG part, excluding the trailing status block; jpegBytes reports the
        // full size including the block.
        testjpeg::Decode(frame.data(), frame.size() - kStatusBlockBytes, decoded);
        benchmark::DoNotOptimize(decoded.pixels.data());
    }
    run.counters["jpegBytes"] = double(frame.size());
}
BENCHMARK(BM_DecodeJpegFromMemory)->Unit(benchmark::kMillisecond);

void BM_MjpgPreview(benchmark::State& run) { RunFrames(run, kSubtypeMJPG, MjpgFrame(), StillIdle); }
BENCHMARK(BM_MjpgPreview)->Unit(benchmark::kMillisecond);

void BM_MjpgStillAndPreview(benchmark::State& run) { RunFrames(run, kSubtypeMJPG, MjpgFrame(), StillFromStream); }
BENCHMARK(BM_MjpgStillAndPreview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
