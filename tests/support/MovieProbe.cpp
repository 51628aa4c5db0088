#include "MovieProbe.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

extern char** environ;

namespace {
void DrainPipes(int outFd, int errFd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
}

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

ProgramResult RunProgram(const std::vector<std::string>& argv)
{
    ProgramResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned == 0)
        DrainPipes(outPipe[0], errPipe[0], result.out, result.err);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

ProbedMovie ProbeMovie(const std::string& path)
{
    ProbedMovie movie;
    const ProgramResult probe = RunProgram(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
         "default=noprint_wrappers=1", path});
    movie.log = probe.out + probe.err;
    if (probe.exitCode != 0)
        return movie;
    movie.codec = Field(probe.out, "codec_name");
    movie.width = std::atoi(Field(probe.out, "width").c_str());
    movie.height = std::atoi(Field(probe.out, "height").c_str());
    movie.frameRate = Field(probe.out, "r_frame_rate");
    const std::string frames = Field(probe.out, "nb_read_frames");
    movie.frames = frames.empty() || frames == "N/A" ? 0 : std::atol(frames.c_str());

    const ProgramResult decode = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    movie.decodesCleanly = decode.exitCode == 0 && decode.err.empty();
    movie.log += decode.err;
    movie.ok = true;
    return movie;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0xDEADBEEF;
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::string ReadCode(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return {};
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
}

namespace {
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
    const size_t plain = EncodeGrey(w, h, 0).size();
    const size_t segment = 4;  // marker and length of the comment segment
    if (bytes < plain + segment + 1 || bytes - plain - segment > 65533)
        return {};
    std::vector<uint8_t> jpeg = EncodeGrey(w, h, bytes - plain - segment);
    return jpeg.size() == bytes ? jpeg : std::vector<uint8_t>{};
}

::testing::AssertionResult IsReadableMovie(const std::string& path, int width, int height, int fps, long frames)
{
    const ProbedMovie movie = ProbeMovie(path);
    const std::string rate = std::to_string(fps) + "/1";
    if (!movie.ok || movie.codec != "mjpeg" || movie.width != width || movie.height != height ||
        movie.frameRate != rate || movie.frames != frames || (frames > 0 && !movie.decodesCleanly))
        return ::testing::AssertionFailure() << path << " expected mjpeg " << width << "x" << height << " " << rate
                                             << " with " << frames << " frames; the reader said:\n"
                                             << movie.log;
    return ::testing::AssertionSuccess();
}
