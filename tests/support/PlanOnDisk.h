// A plan folder on disk for combine tests: capture folders with generated frame files.
#pragma once

#include "movie/CombineJob.h"
#include "TempDir.h"

#include <cstdint>
#include <string>

class PlanOnDisk {
public:
    explicit PlanOnDisk(const std::string& name = "reel");

    // Writes frame n into capture folder `folder` as an RGB JPEG of w x h in one colour
    // (with a pattern so frames differ); returns its path.
    std::string AddFrame(int n, int w, int h, uint8_t r = 200, uint8_t g = 120, uint8_t b = 40, int folder = 0);
    // Writes raw bytes as frame n.
    std::string AddRawFrame(int n, const std::string& bytes, int folder = 0);
    // Appends the 19-byte capture trailer to a frame file.
    static void AppendTrailer(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h);

    std::string FramePath(int n, int folder = 0) const;
    std::string MoviePath(const std::string& suffix = "", const std::string& extension = ".avi") const;
    // A job over frames 0 .. frameCounter - 1 with a small output and no split.
    CombineJob Job(int frameCounter, int width = 160, int height = 90) const;

    std::string Folder() const { return m_folder.Text(); }
    const std::string& Name() const { return m_name; }

private:
    TempDir m_folder;
    std::string m_name;
    int m_dirCounter = 0;
};
