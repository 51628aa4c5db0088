/*
 * Inspects movie files with ffprobe and ffmpeg run through RunProgram, gathering codec, size,
 * rates, pixel format, tags, frame counts and a full trial decode into ProbedMovie.
 * IsPlayableMovie compares such a probe with an ExpectedMovie and reports the tools' output on a
 * mismatch. Other helpers read little-endian numbers and four-byte codes from raw bytes, decode
 * whole movies or JPEG files into packed RGB, and build greyscale JPEGs padded with a comment to
 * an exact byte size.
 */
#include "MovieProbe.h"

#include "RunProgram.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>


#include <jpeglib.h>

namespace {
// The value of the first "key=value" line of text, empty when no line has that key.
std::string Field(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}
}

ProbedMovie ProbeMovie(const std::string& path)
{
    ProbedMovie movie;
    // -count_frames makes ffprobe decode the stream to fill nb_read_frames, and noprint_wrappers
    // leaves bare key=value lines for Field.
    const ProgramResult probe = RunProgram(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,pix_fmt,nb_read_frames:format_tags=title,"
         "creation_time", "-of",
         "default=noprint_wrappers=1", path});
    movie.log = probe.out + probe.err;
    // On failure ok stays false and only the log is filled.
    if (probe.exitCode != 0)
        return movie;
    movie.codec = Field(probe.out, "codec_name");
    movie.width = std::atoi(Field(probe.out, "width").c_str());
    movie.height = std::atoi(Field(probe.out, "height").c_str());
    movie.frameRate = Field(probe.out, "r_frame_rate");
    movie.averageFrameRate = Field(probe.out, "avg_frame_rate");
    movie.pixelFormat = Field(probe.out, "pix_fmt");
    // ffprobe prints format tags with a "TAG:" prefix.
    movie.title = Field(probe.out, "TAG:title");
    movie.creationTime = Field(probe.out, "TAG:creation_time");
    const std::string frames = Field(probe.out, "nb_read_frames");
    // ffprobe prints N/A when it could not count, which becomes 0.
    movie.frames = frames.empty() || frames == "N/A" ? 0 : std::atol(frames.c_str());

    const ProgramResult decode = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    // With -v error stderr holds only errors, so any text there means a flawed decode.
    movie.decodesCleanly = decode.exitCode == 0 && decode.err.empty();
    movie.log += decode.err;
    movie.ok = true;
    return movie;
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0xDEADBEEF;
    // Little-endian: bytes 01 02 03 04 give 0x04030201; the top byte is widened first because 255
    // shifted 24 places overflows a signed int.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::string ReadCode(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Fewer than four bytes left gives an empty code.
    if (offset + 4 > bytes.size())
        return {};
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
}

namespace {
// Greyscale JPEG in memory; jpeg_mem_dest allocates the buffer, which is freed after copying.
std::vector<uint8_t> EncodeGrey(int w, int h, size_t commentBytes)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only after jpeg_start_compress and before the first scanline.
    if (commentBytes > 0) {
        std::vector<JOCTET> comment(commentBytes, 'x');
        jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), static_cast<unsigned>(commentBytes));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = static_cast<JSAMPLE>((x * 16 + y * 8) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}
}

std::vector<uint8_t> MakeJpegOfSize(int w, int h, size_t bytes)
{
    // The unpadded size shows how much comment is needed.
    const size_t plain = EncodeGrey(w, h, 0).size();
    const size_t segment = 4;  // marker and length of the comment segment
    // The comment needs at least one byte, and its 16-bit length field counts its own two bytes,
    // so the payload tops out at 65533; with plain 700 and bytes 1000 the payload is 296.
    if (bytes < plain + segment + 1 || bytes - plain - segment > 65533)
        return {};
    std::vector<uint8_t> jpeg = EncodeGrey(w, h, bytes - plain - segment);
    // Empty when the padded encoding did not land exactly on the requested size.
    return jpeg.size() == bytes ? jpeg : std::vector<uint8_t>{};
}

::testing::AssertionResult IsReadableMovie(const std::string& path, int width, int height, int fps, long frames)
{
    ExpectedMovie expected;
    expected.codec = "mjpeg";
    expected.width = width;
    expected.height = height;
    expected.fps = fps;
    expected.frames = frames;
    return IsPlayableMovie(path, expected);
}

::testing::AssertionResult IsPlayableMovie(const std::string& path, const ExpectedMovie& expected)
{
    const ProbedMovie movie = ProbeMovie(path);
    // Rates are compared as fps/fpsDen text, the form ffprobe prints.
    const std::string rate = std::to_string(expected.fps) + "/" + std::to_string(expected.fpsDen);
    // An AVI states no average rate of its own beyond its frame rate; the others must.
    const bool averageOk = expected.codec == "mjpeg" || movie.averageFrameRate == rate;
    // Tags are checked only when a title is expected, and then a creation time must also be
    // present.
    const bool tagsOk = expected.title.empty() || (movie.title == expected.title && !movie.creationTime.empty());
    // A clean decode is demanded only when frames are expected; the failure text carries the probe
    // and decode output.
    if (!movie.ok || movie.codec != expected.codec || movie.width != expected.width ||
        movie.height != expected.height || movie.frameRate != rate || !averageOk || movie.frames != expected.frames ||
        (!expected.pixelFormat.empty() && movie.pixelFormat != expected.pixelFormat) || !tagsOk ||
        (expected.frames > 0 && !movie.decodesCleanly))
        return ::testing::AssertionFailure()
               << path << " expected " << expected.codec << " " << expected.pixelFormat << " " << expected.width << "x"
               << expected.height << " " << rate << " with " << expected.frames << " frames, title \""
               << expected.title << "\"; the reader said:\n"
               << movie.log;
    return ::testing::AssertionSuccess();
}

double MovieDuration(const std::string& path)
{
    const ProgramResult probe =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    // csv=p=0 prints the bare duration; a failure or N/A gives -1.
    if (probe.exitCode != 0 || probe.out.empty() || probe.out.rfind("N/A", 0) == 0)
        return -1;
    return std::atof(probe.out.c_str());
}

long KeyFrameCount(const std::string& path)
{
    const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "frame=key_frame", "-of", "csv=p=0", path});
    if (probe.exitCode != 0)
        return -1;
    std::istringstream lines(probe.out);
    long keys = 0;
    // One line per frame, 1 for a key frame.
    for (std::string line; std::getline(lines, line);)
        keys += line == "1";
    return keys;
}

std::vector<uint8_t> DecodeMovieToRgb(const std::string& path)
{
    const ProgramResult decode =
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // All frames as packed rgb24, one after another; any error text gives an empty result.
    if (decode.exitCode != 0 || !decode.err.empty())
        return {};
    return std::vector<uint8_t>(decode.out.begin(), decode.out.end());
}

std::vector<uint8_t> DjpegRgb(const std::string& path, int& width, int& height)
{
    const ProgramResult run = RunProgram({"djpeg", path});
    std::istringstream in(run.out);
    std::string magic;
    int maximum = 0;
    // djpeg writes P6 for colour and P5 for grey; only a maximum of 255 is read, one byte per
    // sample.
    if (run.exitCode != 0 || !(in >> magic >> width >> height >> maximum) || maximum != 255 ||
        (magic != "P6" && magic != "P5"))
        return {};
    in.get();  // the one white-space byte before the samples
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> samples(magic == "P6" ? 3 * pixels : pixels);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    // A short read means a truncated picture, so nothing is returned.
    if (in.gcount() != static_cast<std::streamsize>(samples.size()))
        return {};
    if (magic == "P6")
        return samples;
    std::vector<uint8_t> rgb(3 * pixels);
    // Grey samples are copied into all three channels.
    for (size_t i = 0; i < pixels; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = samples[i];
    return rgb;
}
