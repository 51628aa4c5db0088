// A notification sink that takes every library message and does nothing with it, for
// tests that open graphs without a window.
#pragma once

#include "app/LenscoreEventSink.h"

class NullSink : public LenscoreEventSink {
public:
    const LenscoreNotifyTarget* NotifyTarget() const override { return &target; }
    void OnDeviceLost() override {}
    void OnGraphClosed() override {}
    void OnCaptureStep(int32_t) override {}
    void OnCaptureDone(bool, int32_t) override {}

    LenscoreNotifyTarget target{nullptr, nullptr};
};
