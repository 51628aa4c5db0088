// Steady streaming must not allocate per frame once the frame size is stable. Every
// operator new of the process is counted while frames go through each grabber.
#include "CSampleGrabberCB.h"
#include "CameraDevice.h"
#include "JpegTestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts every call to the replaced operator new forms below, from any thread; relaxed ordering is
// enough because only totals are compared between frames.
std::atomic<long> g_allocations{0};

void* Allocate(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request is made as one byte, so new never hands back the null that malloc(0) may
    // return.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

// Defining these global operators in the test binary routes all of the process's C++ heap
// allocations through the counter; each delete form frees with free to match malloc.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Frame callback that does nothing, so only the grabber's own allocations are counted.
void Ignore(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}

struct Stream {
    const char* name;
    int32_t kind;
    uint32_t subtype;
    std::vector<uint8_t> frame;
};

TEST(SteadyStreaming, NoAllocationPerFrame)
{
    const int width = 64;
    const int height = 32;
    std::vector<uint8_t> jpeg = testjpeg::Encode(testjpeg::Gradient(width, height), width, height);
    jpeg.insert(jpeg.end(), size_t(kStatusBlockBytes), uint8_t(0));
    // Raw frames are width * height * 2 bytes for the two-byte formats (64 * 32 * 2 = 4096) and *
    // 3 for RGB24 (6144), filled with 0x80; the MJPG frame is the encoded gradient plus a zeroed
    // status block.
    const Stream streams[] = {
        {"uyvy", DeviceKindSuper8, kSubtypeUYVY, std::vector<uint8_t>(size_t(width) * height * 2, 0x80)},
        {"gray16", DeviceKindTandem2, kSubtypeYUY2, std::vector<uint8_t>(size_t(width) * height * 2, 0x80)},
        {"rgb24", DeviceKindRgbCam, kSubtypeRGB24, std::vector<uint8_t>(size_t(width) * height * 3, 0x80)},
        {"mjpg", DeviceKindSuper8, kSubtypeMJPG, jpeg},
    };
    for (const Stream& stream : streams) {
        CaptureState state;
        state.previewSize = FrameSize{width, height};
        GrabberSetup setup;
        setup.width = width;
        setup.height = height;
        setup.subtype = stream.subtype;
        setup.kind = stream.kind;
        setup.state = &state;
        setup.callback = Ignore;
        const long beforeCreate = g_allocations.load();
        auto grabber = CSampleGrabberCB::Create(false, stream.subtype, setup);
        ASSERT_NE(grabber, nullptr) << stream.name;
        // Create must allocate at least once; otherwise the counter is not seeing the library's
        // allocations and the zero-per-frame check below would pass trivially.
        ASSERT_GT(g_allocations.load(), beforeCreate) << "the library's allocations are not counted";
        // The first frames size the buffers.
        for (int32_t stillState : {StillIdle, StillFromStream, StillIdle})
            state.stillState = stillState, grabber->BufferCB(0, stream.frame.data(), stream.frame.size());
        const long before = g_allocations.load();
        for (int i = 0; i < 20; ++i) {
            // A still is requested at i = 0, 5, 10 and 15, so the still path runs 4 times within
            // the 20 counted frames.
            state.stillState = i % 5 == 0 ? StillFromStream : StillIdle;
            grabber->BufferCB(0, stream.frame.data(), stream.frame.size());
        }
        EXPECT_EQ(g_allocations.load() - before, 0) << stream.name;
        // 3 warm-up frames plus 20 counted frames give 23.
        EXPECT_EQ(grabber->FrameCount(), 23) << stream.name;
    }
}

}  // namespace
