/*
 * Builds a plan folder of frame files inside a private temporary folder and the combine job that
 * points at it. FramePath lays frames out as capture folders of numbered JPEGs; AddRawFrame and
 * AddFrame create the capture folder and raise m_dirCounter past the highest folder index used,
 * and Job copies that counter into the CombineJob. Frames therefore have to be added before Job is
 * called, or the job counts too few folders. AddFrame reuses AddRawFrame for the folder and
 * counter, then overwrites the file with a real JPEG.
 */
#include "PlanOnDisk.h"

#include "image/STImage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

PlanOnDisk::PlanOnDisk(const std::string& name) : m_name(name) {}

std::string PlanOnDisk::FramePath(int n, int folder) const
{
    char file[64];
    // Example: folder 2, name "reel", n 15 gives "ImageData002/reel00000015.jpg"; larger numbers
    // widen the fields, and the whole name is cut at 63 characters.
    std::snprintf(file, sizeof file, "ImageData%03d/%s%08d.jpg", folder, m_name.c_str(), n);
    return m_folder.File(file);
}

std::string PlanOnDisk::MoviePath(const std::string& suffix, const std::string& extension) const
{
    return m_folder.File(m_name + suffix + extension);
}

std::string PlanOnDisk::AddRawFrame(int n, const std::string& bytes, int folder)
{
    const std::string path = FramePath(n, folder);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The counter is one past the highest folder index seen, so frames only in folder 0 give 1,
    // and a frame in folder 3 gives 4.
    m_dirCounter = std::max(m_dirCounter, folder + 1);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string PlanOnDisk::AddFrame(int n, int w, int h, uint8_t r, uint8_t g, uint8_t b, int folder)
{
    // An empty file is written first, only so the folder exists and is counted; SaveJpeg then
    // replaces it.
    const std::string path = AddRawFrame(n, "", folder);
    STImage image;
    image.Allocate(w, h, 8, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.data + (static_cast<size_t>(y) * w + x) * 3;
            // The shade runs from -16 to 15; for example n 0 at pixel (0, 0) gives -16, and each
            // frame number moves the pattern by 7, so neighbouring frames differ.
            const int shade = (x + y + (n % 32) * 7) % 32 - 16;  // a little texture, so frames differ
            const auto tint = [shade](uint8_t c) { return static_cast<uint8_t>(std::clamp(c + shade, 0, 255)); };
            p[0] = tint(r);
            p[1] = tint(g);
            p[2] = tint(b);
        }
    }
    image.SaveJpeg(wxString::FromUTF8(path), 90, false);
    return path;
}

void PlanOnDisk::AppendTrailer(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // Each value is written as four little-endian bytes of its two's-complement form, so -1
    // becomes FF FF FF FF; 16 bytes plus the 3-byte tag make the 19-byte trailer.
    for (int32_t v : {x, y, w, h}) {
        const uint32_t u = static_cast<uint32_t>(v);
        const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                               static_cast<char>(u >> 24)};
        out.write(bytes, 4);
    }
    out.write("ZUN", 3);
}

CombineJob PlanOnDisk::Job(int frameCounter, int width, int height) const
{
    CombineJob job;
    job.planFolder = wxString::FromUTF8(m_folder.Path());
    job.planName = wxString::FromUTF8(m_name);
    job.frameCounter = frameCounter;
    job.dirCounter = m_dirCounter;
    job.width = width;
    job.height = height;
    job.splitLimit = 0;
    return job;
}
