/*
 * Keeps a five-slot cache of reel frames as YCbCr planes, with one run per position across. Slot
 * finds a frame by number or evicts the least recently used slot. Draw renders that frame through
 * VirtualReel into the shared RGB picture, then converts it into the slot's planes.
 */
#include "ReelPictures.h"

#include "TruthFile.h"

#include <algorithm>

std::unique_ptr<ReelPictures> ReelPictures::Create(const ReelSettings& settings, int across, int along,
                                                   std::string* problem)
{
    std::unique_ptr<VirtualReel> reel = VirtualReel::Create(settings, across, along, problem);
    if (!reel)
        return nullptr;
    return std::unique_ptr<ReelPictures>(new ReelPictures(std::move(reel), across, along));
}

// Builds a reel of its own at the same size only to collect the truth of frames 0 to frames-1;
// with frames zero or less an empty list is saved.
bool ReelPictures::WriteTruth(const ReelSettings& settings, int across, int along, int frames, std::string* problem)
{
    std::unique_ptr<VirtualReel> reel = VirtualReel::Create(settings, across, along, problem);
    if (!reel)
        return false;
    ReelTruth truth{across, along, {}};
    for (int f = 0; f < frames; ++f)
        truth.frames.push_back(reel->Truth(f));
    if (!TruthFile::Save(settings.truthFile, truth)) {
        *problem = "cannot write " + settings.truthFile;
        return false;
    }
    return true;
}

ReelPictures::ReelPictures(std::unique_ptr<VirtualReel> reel, int across, int along)
    : m_reel(std::move(reel)), m_across(across), m_along(along)
{
    // -1 marks a slot that holds no frame yet.
    m_frame.fill(-1);
    const size_t size = size_t(across) * size_t(along);
    for (int s = 0; s < kSlots; ++s) {
        m_y[size_t(s)].resize(size);
        m_u[size_t(s)].resize(size);
        m_v[size_t(s)].resize(size);
    }
}

// Least recently used cache: every call ticks m_clock and stamps the chosen slot. On a miss the
// slot with the smallest stamp is redrawn, so slots never used (stamp 0) fill first.
int ReelPictures::Slot(int frame)
{
    ++m_clock;
    const auto found = std::find(m_frame.begin(), m_frame.end(), frame);
    const int slot = found != m_frame.end() ? int(found - m_frame.begin())
                                            : int(std::min_element(m_used.begin(), m_used.end()) - m_used.begin());
    if (found == m_frame.end())
        Draw(slot, frame);
    m_used[size_t(slot)] = m_clock;
    return slot;
}

// The upright picture's column x is the run at position x across; its row y the
// position y along.
void ReelPictures::Draw(int slot, int frame)
{
    m_frame[size_t(slot)] = frame;
    m_reel->Render(frame, VirtualReel::Look::Faulted, &m_picture);
    uint8_t* y = m_y[size_t(slot)].data();
    uint8_t* u = m_u[size_t(slot)].data();
    uint8_t* v = m_v[size_t(slot)].data();
    for (int row = 0; row < m_along; ++row) {
        const uint8_t* rgb = m_picture.Row(row);
        for (int x = 0; x < m_across; ++x, rgb += 3) {
            const int r = rgb[0], g = rgb[1], b = rgb[2];
            // Transposed layout: with along 1000, x 2 and row 5 land at 2 × 1000 + 5 = 2005, so
            // each position across is one contiguous run.
            const size_t at = size_t(x) * size_t(m_along) + size_t(row);
            // Full-range YCbCr as JPEG has it, in 16.16 fixed point.
            y[at] = uint8_t((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
            u[at] = uint8_t(std::clamp((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32768) >> 16, 0, 255));
            v[at] = uint8_t(std::clamp((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32768) >> 16, 0, 255));
        }
    }
}
