/*
 * Checks each status block for a power-button press and an idle film transport and sets the two
 * shared flags; Evaluate runs the button check first, then the transport check.
 */
#include "gui/main/StatusWatch.h"

#include "capture/LockedFlag.h"

#include <utility>

StatusWatch::StatusWatch(LockedFlag& shutdownRequest, LockedFlag& transportIdle, Digitizer digitizer)
    : m_shutdownRequest(shutdownRequest), m_transportIdle(transportIdle), m_digitizer(std::move(digitizer))
{
}

void StatusWatch::Evaluate(const FrameInfo& info)
{
    WatchPowerButton(info);
    WatchTransport(info);
}

void StatusWatch::WatchPowerButton(const FrameInfo& info)
{
    if (!(info.Byte(kPowerButtonByte) & kPowerButtonBit)) {
        m_powerSeenSet = false;
        return;
    }
    // One Set per held press: m_powerSeenSet stays true until a block shows the bit clear, so
    // later blocks of the same press do nothing.
    if (!m_shutdownRequest.Get() && !m_powerSeenSet) {
        m_shutdownRequest.Set(true);
        m_powerSeenSet = true;
    }
}

void StatusWatch::WatchTransport(const FrameInfo& info)
{
    // The version is asked for once; a missing callback counts as firmware 0, which takes the
    // status-bit path below.
    if (m_firmware < 0)
        m_firmware = m_digitizer.firmwareVersion ? m_digitizer.firmwareVersion() : 0;
    // Newer firmware polls the control bit until it reads 0; a running (1) or failed (-1) read
    // leaves the flag as it is, and once set no more reads are made.
    if (m_firmware > kLastStatusBitFirmware) {
        if (m_transportIdle.Get())
            return;
        if (m_digitizer.readControlBit0 && m_digitizer.readControlBit0() == 0)
            m_transportIdle.Set(true);
        return;
    }
    // Any of the two low sensor bits or three low transport bits marks the transport idle.
    const bool sensorStopped = (info.SensorStatus() & 0x03) != 0;
    const bool transportStopped = (info.TransportBits() & 0x07) != 0;
    if (sensorStopped || transportStopped)
        m_transportIdle.Set(true);
}
