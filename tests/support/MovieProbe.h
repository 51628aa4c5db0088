// Reads movies back with an independent reader (ffprobe and ffmpeg) and parses the bytes
// of the files the writer produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

struct ProbedMovie {
    bool ok = false;
    std::string codec;
    int width = 0;
    int height = 0;
    std::string frameRate;  // "18/1"
    std::string averageFrameRate;
    std::string pixelFormat;
    std::string title;
    std::string creationTime;
    long frames = -1;       // counted by decoding the whole stream
    bool decodesCleanly = false;
    std::string log;        // what the reader said, for failure messages
};

ProbedMovie ProbeMovie(const std::string& path);

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset);
std::string ReadCode(const std::vector<uint8_t>& bytes, size_t offset);

// A valid baseline JPEG of w x h grey pixels whose file is exactly `bytes` long (a comment
// segment pads it); empty when that size cannot be reached.
std::vector<uint8_t> MakeJpegOfSize(int w, int h, size_t bytes);

#include <gtest/gtest.h>

// ffprobe reports MJPEG, the size, the rate and exactly `frames` frames, and ffmpeg decodes
// every frame without a word.
::testing::AssertionResult IsReadableMovie(const std::string& path, int width, int height, int fps, long frames);

struct ExpectedMovie {
    std::string codec;  // "h264", "ffv1", "mjpeg"
    int width = 0;
    int height = 0;
    int fps = 0;        // both the stream's rate and its average rate are exactly fps/fpsDen
    long frames = 0;
    std::string pixelFormat;  // empty: any
    std::string title;        // empty: not checked; else also a creation time is wanted
    int fpsDen = 1;
};
// The same for any codec, with the pixel format and the title and creation time tags.
::testing::AssertionResult IsPlayableMovie(const std::string& path, const ExpectedMovie& expected);

// The movie's length in seconds as its container states it; -1 when it cannot be read.
double MovieDuration(const std::string& path);

// How many of the movie's decoded frames the stream marks as key frames; -1 when it
// cannot be read.
long KeyFrameCount(const std::string& path);

// The movie decoded by ffmpeg into 8-bit RGB frames, one after another.
std::vector<uint8_t> DecodeMovieToRgb(const std::string& path);
// What djpeg makes of a JPEG file by default, as 8-bit RGB (grey spread over the three).
std::vector<uint8_t> DjpegRgb(const std::string& path, int& width, int& height);
