// The film transport: which frame stands in the gate and how far off position, moves
// asked for in preview, the capture cycle (one frame at a time, exposures 1, 0, 2),
// the reel's end, and the faults of a scenario (jam, lost exposures, off position).
// Not thread safe: the device model guards it.
#pragma once

#include "FilmGeometry.h"
#include "Scenario.h"

#include <array>
#include <cstdint>

class Transport {
public:
    // What one frame shows.
    struct Shot {
        bool send = true;          // false: a lost exposure, nothing goes out
        int frameNumber = 0;       // the reel frame in the gate
        uint8_t exposureType = 10;
        uint8_t sensor = 0;        // StatusTrailer::Sensor
        bool moving = false;
        bool filmInGate = true;
        int64_t position = 0;      // along position of the gate centre on the film, full-frame pixels
    };

    static constexpr int kStepPixels = 15;
    static constexpr int kOffPositionPixels = 330;

    Transport(const Scenario& scenario, const FilmGeometry& geometry);

    void SetGeometry(const FilmGeometry& geometry) { m_geometry = geometry; }
    void SetReel(int frames, bool loaded);
    bool FilmInGate() const { return m_loaded && m_frame < m_frames; }
    int Frame() const { return m_frame; }
    int64_t Drift() const { return m_drift; }
    bool Moving() const { return m_travel != 0; }
    bool Jammed() const { return m_jamLeft > 0; }
    bool Capturing() const { return m_capturing; }

    // Preview moves: whole frames (0 puts the frame back on position) and motor steps.
    void MoveFrames(int frames);
    void MoveSteps(int steps);
    // Runs moves on by the given time; returns the preview shot.
    Shot Preview(int elapsedMs);

    void StartCapture();
    void StopCapture();
    // The next still of the capture cycle.
    Shot NextStill();
    // The last still never left the device (the stream stopped first): the next still
    // exposes it again, on the frame the film now stands on.
    void TakeBackStill();

    // Faults that can also be set while running.
    void Jam(int atFrame, int stills);
    void LoseExposure(int frame, int exposure);
    void PutOffPosition(int frame);

    // Position feedback: (frame number mod 10) x 4096 + hole centre row.
    void Feedback(int32_t value);

private:
    void Advance();
    int64_t Position() const;

    FilmGeometry m_geometry;
    Scenario m_faults;            // jam, lost, off position
    int m_frames;
    bool m_loaded;
    int m_frame = 0;
    int64_t m_drift = 0;          // pixels off position, corrected by feedback
    int64_t m_travel = 0;         // pixels of a preview move still to run
    bool m_stepped = false;       // a motor step since the last preview shot
    bool m_capturing = false;
    int m_cycle = 0;              // index into the exposure cycle
    int m_jamLeft = 0;
    bool m_jamDone = false;
    bool m_advanced = false;      // the last advance moved the film
    std::array<int64_t, 10> m_driftAt{};  // drift at each recent frame, by frame mod 10
};
