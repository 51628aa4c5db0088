// A controller over scripted devices with a fast clock, a private log and a notify recorder.
#pragma once

#include "CGraph.h"
#include "FakeDevices.h"
#include "LenscoreClock.h"
#include "LibraryLogCapture.h"
#include "NotifyRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Shared by every test in the process and never reset, so tests wait for growth or compare against
// a value read earlier.
inline std::atomic<int> g_framesDelivered{0};
inline void CountFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) { ++g_framesDelivered; }

class GraphFixture : public ::testing::Test {
protected:
    // A scale of 0.01 shortens the library's polls and timeouts so that timing-out tests finish
    // quickly.
    void SetUp() override { LenscoreClock::SetScale(0.01); }
    void TearDown() override
    {
        // The controller is destroyed while the fast clock is still in effect.
        graph_.reset();
        LenscoreClock::SetScale(1.0);
    }

    // Enumerates the given devices and opens the first (running).
    HRESULT Open(std::vector<FakeCameraDevice::Script> scripts = {FakeDevices::Digitizer()}, int32_t sizeIndex = 0)
    {
        devices_.Set(std::move(scripts));
        DeviceList list;
        // Builds the device list that the open's index 0 refers to; the result is not checked.
        graph_->EnumDevices(&list);
        LenscoreNotifyTarget target = notify_.Target();
        return graph_->InitStillGraph(&target, CountFrame, 0, sizeIndex, &cache_, 1);
    }

    static bool WaitFor(const std::function<bool()>& condition)
    {
        // Polls up to 5000 times at 2 ms, about 10 seconds, with one last check after the loop.
        for (int i = 0; i < 5000; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }

    LibraryLogCapture log_;
    FakeDevices devices_;
    NotifyRecorder notify_;
    PropertyCache cache_{};
    // Declared last, so it is destroyed before the device sources and the log capture.
    std::unique_ptr<CGraph> graph_ = std::make_unique<CGraph>();
};
