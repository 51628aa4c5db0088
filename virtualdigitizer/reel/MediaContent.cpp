/*
 * Serves one picture per film frame, either from a sorted list of image files or from one video
 * decoder, and caches the last loaded frame so repeated draws of it decode once. Open picks the
 * mode: a folder fills m_files, and anything else becomes the video path, which must yield frame
 * 0. Draw loads the frame, then shifts it by the weave offsets, painting mid-grey and returning
 * false when loading fails. Describe marks only frame 0 as a cut.
 */
#include "MediaContent.h"

#include "Bilinear.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

bool IsPicture(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

}  // namespace

std::unique_ptr<MediaContent> MediaContent::Open(const std::string& path, int width, int height, std::string* problem)
{
    std::unique_ptr<MediaContent> content(new MediaContent(width, height));
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        // A folder that cannot be listed yields no entries and ends in the no-pictures problem
        // below.
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file(error) && IsPicture(entry.path()))
                content->m_files.push_back(entry.path().string());
        // Sorted so frame order follows file names, whatever order the directory lists them in.
        std::sort(content->m_files.begin(), content->m_files.end());
        if (content->m_files.empty()) {
            *problem = "no JPEG or PNG pictures in " + path;
            return nullptr;
        }
    } else {
        content->m_video = path;
        if (!content->m_decoder.Open(path, MediaDecoder::Kind::Video, problem))
            return nullptr;
        // Decoding frame 0 here proves the video yields a picture. m_loaded stays -1, so the first
        // Load still goes through LoadVideoFrame.
        if (!content->LoadVideoFrame(0)) {
            *problem = "no frame could be decoded from " + path;
            return nullptr;
        }
    }
    return content;
}

ReelContent::Shot MediaContent::Describe(int frame)
{
    Shot shot;
    shot.cut = frame == 0;
    return shot;
}

bool MediaContent::Draw(int frame, double dx, double dy, RgbImage* out)
{
    if (!Load(std::max(frame, 0))) {
        std::fill(out->pixels.begin(), out->pixels.end(), uint8_t(128));
        return false;
    }
    Shift(m_picture, dx, dy, out);
    return true;
}

bool MediaContent::Load(int frame)
{
    if (frame == m_loaded)
        return m_loadedOk;
    if (m_files.empty()) {
        m_loadedOk = LoadVideoFrame(frame);
    } else {
        MediaDecoder decoder;
        std::string problem;
        // Frames past the last file wrap: with 3 files, frame 7 shows file 1.
        const std::string& file = m_files[size_t(frame) % m_files.size()];
        m_loadedOk = decoder.Open(file, MediaDecoder::Kind::Picture, &problem) &&
                     decoder.Next(m_width, m_height, &m_picture);
    }
    // A failure is cached too, so the same frame is not retried until a different one is loaded.
    m_loaded = frame;
    return m_loadedOk;
}

// Decodes forward to the frame, from the start again when it lies behind.
bool MediaContent::LoadVideoFrame(int frame)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Once the length is known, frames wrap: with 100 frames, frame 250 becomes 50.
        const int wanted = m_videoFrames > 0 ? frame % m_videoFrames : frame;
        std::string problem;
        // Decoding only moves forward, so a frame behind the decoder needs a reopen. If the reopen
        // fails, the counter stays put and the loop below reads nothing.
        if (wanted < m_nextVideoFrame && m_decoder.Open(m_video, MediaDecoder::Kind::Video, &problem))
            m_nextVideoFrame = 0;
        while (m_nextVideoFrame <= wanted && m_decoder.Next(m_width, m_height, &m_picture))
            ++m_nextVideoFrame;
        if (m_nextVideoFrame > wanted)
            return true;
        // The end came before any frame from this start, so there is nothing to wrap to.
        if (m_nextVideoFrame == 0)
            return false;
        m_videoFrames = m_nextVideoFrame;  // the end: wrap round
        // Putting the next frame past the length makes the wrapped target lie behind it, so the
        // second attempt reopens from frame 0.
        m_nextVideoFrame = m_videoFrames + 1;  // forces a fresh start
    }
    return false;
}

void MediaContent::Shift(const RgbImage& in, double dx, double dy, RgbImage* out)
{
    // With no offset and equal sizes, the pixels are copied unchanged and interpolation is
    // skipped.
    if (dx == 0 && dy == 0 && in.width == out->width && in.height == out->height) {
        out->pixels = in.pixels;
        return;
    }
    // Starting at (-dx, -dy) with step 1 moves the content by +dx, +dy: output pixel x reads input
    // x - dx.
    SampleBilinear(in, -dx, -dy, 1.0, out);
}
