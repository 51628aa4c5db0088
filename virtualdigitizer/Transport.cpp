/*
 * Models the film position as frame × pitch + drift − travel. Preview moves add to m_travel so the
 * position does not jump, and Preview runs the travel down over time. Capture walks the exposure
 * cycle with NextStill, advancing one frame after each third still unless a jam holds it. Feedback
 * corrects m_drift, but only for reports about a frame whose recorded drift is still the one in
 * force.
 */
#include "Transport.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kCycle[3] = {1, 0, 2};
// A film frame passes the gate in about 200 ms.
constexpr int kFramesPerSecondOfTravel = 5;

}  // namespace

Transport::Transport(const Scenario& scenario, const FilmGeometry& geometry)
    : m_geometry(geometry), m_faults(scenario), m_frames(scenario.frames), m_loaded(scenario.loaded)
{
}

void Transport::SetReel(int frames, bool loaded)
{
    // Loading rewinds to frame 0 on position; unloading keeps the frame and only makes FilmInGate
    // false.
    m_frames = std::max(1, frames);
    m_loaded = loaded;
    if (loaded) {
        m_frame = 0;
        m_drift = 0;
        m_travel = 0;
    }
}

void Transport::MoveFrames(int frames)
{
    if (!FilmInGate() && frames <= 0)
        return;
    if (frames == 0) {
        // Moving the drift into travel keeps Position unchanged for now; as Preview runs the
        // travel to zero, the frame glides back on position.
        m_travel -= m_drift;
        m_drift = 0;
        return;
    }
    int target = std::clamp(m_frame + frames, 0, m_frames);
    // Whole frames work the same way: with pitch P, a move of 2 frames adds 2P to both frame ×
    // pitch and travel, so the picture slides rather than jumps.
    m_travel += int64_t(target - m_frame) * m_geometry.pitch;
    m_frame = target;
}

void Transport::MoveSteps(int steps)
{
    if (!FilmInGate())
        return;
    m_drift += int64_t(steps) * kStepPixels;
    m_stepped = true;
}

Transport::Shot Transport::Preview(int elapsedMs)
{
    Shot shot;
    shot.moving = m_travel != 0 || m_stepped;
    // Travel runs down at five pitches a second: with pitch 1000 and 100 ms that is 500 pixels,
    // and it stops at zero from either sign.
    int64_t run = int64_t(m_geometry.pitch) * kFramesPerSecondOfTravel * elapsedMs / 1000;
    m_travel = m_travel > 0 ? std::max<int64_t>(0, m_travel - run) : std::min<int64_t>(0, m_travel + run);
    m_stepped = false;
    shot.frameNumber = std::min(m_frame, m_frames - 1);
    shot.filmInGate = FilmInGate();
    shot.sensor = shot.filmInGate ? 0 : 1;
    shot.position = Position();
    return shot;
}

void Transport::StartCapture()
{
    m_capturing = true;
    m_cycle = 0;
    m_advanced = false;
    m_driftAt[m_frame % 10] = m_drift;
}

void Transport::StopCapture()
{
    m_capturing = false;
}

Transport::Shot Transport::NextStill()
{
    // The advance happens on the call after the third still, so TakeBackStill can still step back
    // within the same frame.
    if (m_cycle == 3) {
        m_cycle = 0;
        Advance();
    }
    Shot shot;
    shot.exposureType = kCycle[m_cycle++];
    shot.frameNumber = std::min(m_frame, m_frames - 1);
    shot.filmInGate = FilmInGate();
    shot.moving = m_advanced && shot.exposureType == kCycle[0];
    if (!shot.filmInGate) {
        shot.sensor = 1;
    } else if (m_jamLeft > 0) {
        shot.sensor = 2;
        --m_jamLeft;
    }
    shot.send = !m_faults.lost.count({m_frame, shot.exposureType});
    shot.position = Position();
    return shot;
}

void Transport::TakeBackStill()
{
    if (m_capturing && m_cycle > 0)
        --m_cycle;
}

void Transport::Advance()
{
    m_advanced = false;
    if (!FilmInGate())
        return;
    // The jam starts when the next frame would be jamAt and fires only once; NextStill then uses
    // up m_jamLeft one still at a time before the film moves.
    if (m_frame + 1 == m_faults.jamAt && !m_jamDone) {
        m_jamLeft = m_faults.jamStills;
        m_jamDone = true;
    }
    if (m_jamLeft > 0)
        return;
    ++m_frame;
    m_advanced = true;
    if (m_faults.offPosition.count(m_frame))
        m_drift += kOffPositionPixels;
    m_driftAt[m_frame % 10] = m_drift;
}

void Transport::Jam(int atFrame, int stills)
{
    m_faults.jamAt = atFrame;
    m_faults.jamStills = stills;
    m_jamDone = false;
}

void Transport::LoseExposure(int frame, int exposure)
{
    m_faults.lost.insert({frame, exposure});
}

void Transport::PutOffPosition(int frame)
{
    m_faults.offPosition.insert(frame);
}

void Transport::Feedback(int32_t value)
{
    if (value < 0)
        return;
    // For example, 9192 gives frame digit 2 and centre 1000.
    int frameDigit = value / 4096;
    int centre = value % 4096;
    // 1088 is the program's word for "on position".
    if (centre == FilmGeometry::kCentre || frameDigit > 9)
        return;
    // A report about a frame seen before the last correction is stale.
    if (m_driftAt[frameDigit] != m_drift)
        return;
    int64_t error = centre - m_geometry.HoleCentreAlong();
    int64_t pitch = m_geometry.pitch;
    // Wraps the error to the nearest frame, into [-pitch/2, pitch/2): with pitch 100, an error of
    // -70 becomes 30 and 60 becomes -40.
    error = ((error % pitch) + pitch + pitch / 2) % pitch - pitch / 2;
    m_drift -= error;
    // INT64_MIN makes every later report fail the check above until Advance or StartCapture
    // records that frame again; only the current frame is recorded at once.
    for (int64_t& drift : m_driftAt)
        drift = INT64_MIN;
    m_driftAt[m_frame % 10] = m_drift;
}

int64_t Transport::Position() const
{
    return int64_t(m_frame) * m_geometry.pitch + m_drift - m_travel;
}
