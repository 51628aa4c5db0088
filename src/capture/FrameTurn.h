// The quarter turn from a frame as the library delivers it (bottom-up BGR, width x height)
// to its upright RGB still (height x width): still pixel (x, y) is frame row x, column y.
// A FrameTurn keeps a copy of one frame and turns it area by area, so that a still whose
// readers need only parts of it is turned only there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class FrameTurn {
public:
    // Copies the frame; the library's buffer is reused once its callback returns.
    FrameTurn(const uint8_t* pixels, int width, int height);
    ~FrameTurn();  // hands the copy's buffer back for the next frame
    FrameTurn(const FrameTurn&) = delete;
    FrameTurn& operator=(const FrameTurn&) = delete;

    // Still columns x0 .. x1, rows y0 .. y1 (inside the still) into still, the still's pixels.
    void Into(uint8_t* still, int x0, int y0, int x1, int y1) const;

    // The same straight from a frame the caller keeps.
    static void Turn(const uint8_t* pixels, int width, int height, uint8_t* still, int x0, int y0, int x1, int y1);

private:
    static size_t Bytes(int width, int height);

    std::unique_ptr<uint8_t[]> frame;  // not cleared first: every byte is copied in
    const int width;
    const int height;
};
