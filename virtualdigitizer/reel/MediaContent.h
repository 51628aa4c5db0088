// The pictures of a folder (JPEG and PNG, in name order) or the frames of a video, one
// per film frame; a reel longer than the pictures starts them again. The whole content
// is one scene whose camera is unknown.
#pragma once

#include "MediaDecoder.h"
#include "ReelContent.h"

#include <memory>
#include <string>
#include <vector>

class MediaContent : public ReelContent {
public:
    // A folder or a video file; null with a reason when it holds nothing to show.
    static std::unique_ptr<MediaContent> Open(const std::string& path, int width, int height, std::string* problem);

    Shot Describe(int frame) override;
    bool Draw(int frame, double dx, double dy, RgbImage* out) override;

    // Moves a picture's content by (dx, dy) pixels with bilinear interpolation; the edge
    // repeats where nothing comes in.
    static void Shift(const RgbImage& in, double dx, double dy, RgbImage* out);

private:
    MediaContent(int width, int height) : m_width(width), m_height(height) {}
    bool Load(int frame);
    bool LoadVideoFrame(int frame);

    int m_width, m_height;
    std::vector<std::string> m_files;  // a folder's pictures, else empty
    std::string m_video;
    MediaDecoder m_decoder;
    int m_nextVideoFrame = 0;
    int m_videoFrames = -1;  // known once the end was reached
    int m_loaded = -1;       // frame in m_picture
    bool m_loadedOk = false;
    RgbImage m_picture;
};
