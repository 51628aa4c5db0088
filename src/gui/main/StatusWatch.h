// The main window's reading of the newest status block, once a second: the power
// button raises one shutdown request per press (rising edge only), and the film
// transport is marked idle by the path the firmware needs. No windows; the flags and the
// two digitizer reads are given, so tests drive it with plain records.
#pragma once

#include "capture/FrameInfo.h"

#include <functional>

class LockedFlag;

class StatusWatch {
public:
    // Up to this firmware version the status bits tell an idle transport; later
    // versions answer bit 0 of private value 0x1100.
    static constexpr int kLastStatusBitFirmware = 0x100B;
    static constexpr int kPowerButtonByte = 146;
    static constexpr int kPowerButtonBit = 0x20;

    struct Digitizer {
        std::function<int()> firmwareVersion;  // asked once, at the first evaluation
        std::function<int()> readControlBit0;  // 0 idle, 1 running, -1 read failed
    };

    StatusWatch(LockedFlag& shutdownRequest, LockedFlag& transportIdle, Digitizer digitizer);

    void Evaluate(const FrameInfo& info);

private:
    void WatchPowerButton(const FrameInfo& info);
    void WatchTransport(const FrameInfo& info);

    LockedFlag& m_shutdownRequest;
    LockedFlag& m_transportIdle;
    Digitizer m_digitizer;
    int m_firmware = -1;         // -1 until the first evaluation
    bool m_powerSeenSet = false;  // the button bit was set at an evaluation since it was last clear
};
