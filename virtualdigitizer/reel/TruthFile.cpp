/*
 * Writes and reads a reel's per-frame truth as text: a line with a magic word and a version, a
 * size line, a comment naming the columns, then one line per frame. Save writes into the path plus
 * ".tmp" and renames it over the target only when the stream reports no error. Parse reads the
 * same layout back and refuses a wrong magic word, version or size, or any damaged frame line;
 * *truth changes only when everything parses.
 */
#include "TruthFile.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

const char kMagic[] = "kadrix-reel-truth";

bool ParseFrame(const std::string& line, FrameTruth* t)
{
    // The fields are read in the order WriteFrame writes them.
    std::istringstream in(line);
    int cut = 0, count = 0;
    in >> t->frame >> t->scene >> cut >> t->dx >> t->dy >> t->cameraX >> t->cameraY >> t->zoom >> t->motionX >>
        t->motionY >> t->gain >> t->fade >> t->scratchX >> count;
    // The speck count is capped before the resize below, so a damaged count cannot ask for a huge
    // vector.
    if (!in || (cut != 0 && cut != 1) || count < 0 || count > 100000)
        return false;
    t->cut = cut == 1;
    t->dust.resize(size_t(count));
    for (DustSpeck& s : t->dust) {
        int light = 0;
        in >> s.x >> s.y >> s.radius >> light;
        if (!in || (light != 0 && light != 1))
            return false;
        s.light = light == 1;
    }
    std::string rest;
    // Any word left after the last speck makes the line damaged.
    return !(in >> rest);
}

}  // namespace

void TruthFile::WriteHeader(std::ostream& out, int width, int height)
{
    out << kMagic << ' ' << kVersion << "\nsize " << width << ' ' << height
        << "\n# frame scene cut dx dy cameraX cameraY zoom motionX motionY gain fade scratchX specks "
           "[x y radius light]...\n";
}

void TruthFile::WriteFrame(std::ostream& out, const FrameTruth& t)
{
    // Shortest text that reads back to the same double.
    const auto number = [&out](double v) {
        char text[32];
        auto [end, error] = std::to_chars(text, text + sizeof text, v);
        out << ' ' << std::string_view(text, error == std::errc() ? size_t(end - text) : 0);
    };
    out << t.frame << ' ' << t.scene << ' ' << (t.cut ? 1 : 0);
    // This order must match ParseFrame.
    for (double v : {t.dx, t.dy, t.cameraX, t.cameraY, t.zoom, t.motionX, t.motionY, t.gain, t.fade, t.scratchX})
        number(v);
    // The count comes before the specks, so the reader knows how many groups of four follow.
    out << ' ' << t.dust.size();
    for (const DustSpeck& s : t.dust) {
        number(s.x);
        number(s.y);
        number(s.radius);
        out << ' ' << (s.light ? 1 : 0);
    }
    out << '\n';
}

bool TruthFile::Save(const std::string& path, const ReelTruth& truth)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        WriteHeader(out, truth.width, truth.height);
        for (const FrameTruth& t : truth.frames)
            WriteFrame(out, t);
        // Flushing first makes buffered write errors show in the stream state before it is
        // checked.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool TruthFile::Load(const std::string& path, ReelTruth* truth, std::string* problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "cannot read " + path;
        return false;
    }
    return Parse(in, truth, problem);
}

bool TruthFile::Parse(std::istream& in, ReelTruth* truth, std::string* problem)
{
    std::string line;
    std::getline(in, line);
    std::istringstream head(line);
    std::string magic;
    int version = 0;
    // Magic word and version are checked separately, so each failure gets its own message.
    if (!(head >> magic >> version) || magic != kMagic) {
        *problem = "not a reel truth file";
        return false;
    }
    if (version != kVersion) {
        *problem = "reel truth version " + std::to_string(version) + " is not " + std::to_string(kVersion);
        return false;
    }
    ReelTruth read;
    std::getline(in, line);
    std::istringstream size(line);
    std::string word;
    // Width and height must both be positive.
    if (!(size >> word >> read.width >> read.height) || word != "size" || read.width <= 0 || read.height <= 0) {
        *problem = "the picture size is missing";
        return false;
    }
    // Two lines are already read, so counting starts at 3. Blank and comment lines are counted
    // too, so the number in a message is the file's own line number.
    for (int number = 3; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        FrameTruth t;
        if (!ParseFrame(line, &t)) {
            *problem = "line " + std::to_string(number) + " is damaged";
            return false;
        }
        read.frames.push_back(std::move(t));
    }
    *truth = std::move(read);
    return true;
}
