// The reel's pictures as the film renderer reads them: each film frame's picture in
// full-range YCbCr, stored with one run per position across the film and the run
// along the film, so that a sensor row reads memory in order. The few frames the gate
// shows at once are kept; a frame is drawn once as the film passes.
#pragma once

#include "ReelSettings.h"
#include "VirtualReel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ReelPictures {
public:
    static constexpr int kSlots = 5;  // the gate shows at most four frames, in part

    // across x along: the picture's size on the film in full-frame pixels. Null with a
    // reason when the reel's content cannot be read.
    static std::unique_ptr<ReelPictures> Create(const ReelSettings& settings, int across, int along,
                                                std::string* problem);
    // The truth of frames 0 .. frames-1 at that picture size into settings.truthFile.
    static bool WriteTruth(const ReelSettings& settings, int across, int along, int frames, std::string* problem);

    // The slot holding film frame `frame`, drawn if it was not there.
    int Slot(int frame);
    // Luma and chroma of a slot at one position across, indexed by the position along.
    const uint8_t* Y(int slot, int across) const { return Plane(m_y, slot, across); }
    const uint8_t* U(int slot, int across) const { return Plane(m_u, slot, across); }
    const uint8_t* V(int slot, int across) const { return Plane(m_v, slot, across); }
    int Across() const { return m_across; }
    int Along() const { return m_along; }

private:
    ReelPictures(std::unique_ptr<VirtualReel> reel, int across, int along);
    void Draw(int slot, int frame);
    const uint8_t* Plane(const std::array<std::vector<uint8_t>, kSlots>& planes, int slot, int across) const
    {
        return planes[size_t(slot)].data() + size_t(across) * size_t(m_along);
    }

    std::unique_ptr<VirtualReel> m_reel;
    int m_across, m_along;
    std::array<int, kSlots> m_frame;
    std::array<uint64_t, kSlots> m_used{};
    uint64_t m_clock = 0;
    std::array<std::vector<uint8_t>, kSlots> m_y, m_u, m_v;
    RgbImage m_picture;
};
