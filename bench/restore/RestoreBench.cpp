// The restoration against the truth of a reel with known faults. Prints, per step alone on
// a reel with only its fault and for all four on a reel with every fault, the figures and
// their aims, and the speed of the analysis and of the render on two threads.
//   restore_bench [--frames N] [--size WxH] [--only NAME] [--no-peer] [benchmark flags]
// --only runs the configurations whose name holds NAME; --no-peer leaves ffmpeg's out.
#include "ColourDifference.h"

#include "PictureFiles.h"
#include "ReelSettings.h"
#include "VirtualReel.h"
#include "restore/FrameMeasurer.h"
#include "restore/FrameRestorer.h"
#include "restore/RestoreAnalysis.h"
#include "restore/RestorePlan.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int g_frames = 600, g_width = 1182, g_height = 868;
std::string g_only;
bool g_peer = true;

// One benchmark configuration: the reel faults it switches on, our restoration steps by name, and
// the filter chain handed to ffmpeg for the same reel.
struct Config {
    const char* name;
    const char* steps;
    const char* peer;  // ffmpeg's own filters for the same work
    std::map<std::string, std::string> faults;
};

// Figures for one frame. ok stays false for a frame that could not be loaded or restored, and
// every total below skips such frames.
struct FrameFigures {
    bool ok = false;
    double offsetX = 0, offsetY = 0;  // restored against clean
    bool offsetFound = false;
    double levelOut = 0, levelClean = 0, levelIn = 0;
    double deltaEOut = 0, deltaEIn = 0;
    // Pixel counts: pixels inside a speck, and how many of those match the clean frame in the
    // output and in the input; then pixels well clear of any speck, and how many of those the
    // restoration altered.
    long speckPixels = 0, speckRemoved = 0, speckRemovedIn = 0, outsidePixels = 0, outsideChanged = 0;
};

// Frame n is stored as f followed by eight digits, so 42 becomes f00000042.jpg; RunPeer hands
// ffmpeg the same pattern.
fs::path FramePath(const fs::path& folder, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%08d.jpg", n);
    return folder / name;
}

// Copies the packed pixels byte for byte, so from must hold width times height times three bytes.
void ToImage(const RgbImage& from, STImage& to)
{
    to.Allocate(from.width, from.height, 8, 3);
    std::memcpy(to.data, from.pixels.data(), from.pixels.size());
}

// Mean luma over packed RGB with the Rec. 601 weights, where each three bytes form one pixel.
double Level(const uint8_t* p, size_t bytes)
{
    double sum = 0;
    for (size_t i = 0; i < bytes; i += 3)
        sum += 0.299 * p[i] + 0.587 * p[i + 1] + 0.114 * p[i + 2];
    return sum / (bytes / 3);
}

// Where the restored frame sits against the clean one: the measurer's move between them.
bool Offset(const STImage& clean, const STImage& out, double& x, double& y)
{
    // Clean is measured first, so the stats for out give the move from clean to out; a frame the
    // measurer takes for a cut reports no usable move.
    FrameMeasurer measurer;
    measurer.Measure(clean);
    const FrameStats s = measurer.Measure(out);
    x = s.dx;
    y = s.dy;
    return !s.cut;
}

FrameFigures Measure(const FrameTruth& truth, const STImage& in, const STImage& clean, const STImage& out)
{
    FrameFigures f;
    f.ok = true;
    f.offsetFound = Offset(clean, out, f.offsetX, f.offsetY);
    f.levelOut = Level(out.data, out.BufferSize());
    f.levelClean = Level(clean.data, clean.BufferSize());
    f.levelIn = Level(in.data, in.BufferSize());
    long samples = 0;
    const int margin = 16;  // the border a move uncovers is not the picture's colour
    // Colour error is sampled on every third pixel in both directions, one pixel in nine. Both the
    // restored output and the faulted input are compared with the clean frame.
    for (int y = margin; y < out.height - margin; y += 3) {
        for (int x = margin; x < out.width - margin; x += 3) {
            const size_t at = (static_cast<size_t>(y) * out.width + x) * 3;
            const colour::Lab c = colour::ToLab(clean.data + at);
            f.deltaEOut += colour::Ciede2000(c, colour::ToLab(out.data + at));
            f.deltaEIn += colour::Ciede2000(c, colour::ToLab(in.data + at));
            ++samples;
        }
    }
    f.deltaEOut /= samples;
    f.deltaEIn /= samples;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // nearest becomes the pixel's distance to the edge of the closest speck, negative
            // inside it; with no dust it stays 1e9 and every pixel counts as outside.
            double nearest = 1e9;
            double radius = 0;
            for (const DustSpeck& s : truth.dust) {
                const double d = std::hypot(x + 0.5 - s.x, y + 0.5 - s.y) - s.radius;
                if (d < nearest)
                    nearest = d, radius = s.radius;
            }
            (void)radius;
            const size_t at = (static_cast<size_t>(y) * out.width + x) * 3;
            const auto grey = [at](const STImage& p) { return 0.299 * p.data[at] + 0.587 * p.data[at + 1] + 0.114 * p.data[at + 2]; };
            // A speck pixel counts as gone when its grey is within 24 of the clean frame. Pixels 0
            // to 3 px outside a speck count nowhere. Pixels beyond that count as changed when they
            // differ from the input by more than 3.
            if (nearest <= 0) {
                ++f.speckPixels;
                f.speckRemoved += std::abs(grey(out) - grey(clean)) < 24;
                f.speckRemovedIn += std::abs(grey(in) - grey(clean)) < 24;
            } else if (nearest > 3) {
                ++f.outsidePixels;
                f.outsideChanged += std::abs(grey(out) - grey(in)) > 3;
            }
        }
    }
    return f;
}

// One column of the printed table: its heading, then each figure as a label and its text.
struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> figures;
};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Runs ffmpeg (no shell) with the filters on the frames of folder into folder/peer.
bool RunPeer(const fs::path& folder, const char* filters)
{
    fs::create_directories(folder / "peer");
    const std::string in = (folder / "f%08d.jpg").string(), out = (folder / "peer" / "f%08d.png").string();
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-framerate", "18", "-i", in, "-vf", filters,
                                     "-start_number", "0", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for ffmpeg and passes the arguments straight through, so filter
    // chains with commas or colons need no quoting.
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // Success needs ffmpeg to exit normally with status 0; a missing program, a signal or any
    // error status gives false.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the faulted reel as JPEG files and times the analysis. It then restores every frame on
// two threads for speed, and restores them again one by one to measure each against the clean
// picture. With peer, the restored frames are ffmpeg's PNGs, while the analysis and its cuts stay
// ours.
Row RunConfig(const Config& config, const fs::path& work, bool peer)
{
    Row row{std::string(peer ? "ffmpeg " : "") + config.name, {}};
    ReelSettings settings;
    settings.content = "scenes";
    // Both runs of a configuration start from the same settings and seed 28, with the
    // configuration's faults applied on top.
    settings.seed = 28;
    for (const auto& [key, value] : config.faults)
        settings.Apply(key, value);
    std::string problem;
    auto reel = VirtualReel::Create(settings, g_width, g_height, &problem);
    // A reel that cannot be made leaves a row with no figures, which PrintTable fills with dashes.
    if (!reel) {
        std::fprintf(stderr, "restore_bench: %s\n", problem.c_str());
        return row;
    }
    const fs::path folder = work / config.name;
    fs::create_directories(folder);
    std::vector<FrameTruth> truth;
    RgbImage picture;
    // Each frame's truth is kept for the speck, cut, fade and motion checks that follow the
    // restoration.
    for (int n = 0; n < g_frames; ++n) {
        truth.push_back(reel->Truth(n));
        reel->Render(n, VirtualReel::Look::Faulted, &picture);
        PictureFiles::WriteJpeg(FramePath(folder, n).string(), picture, 95);
    }
    const FrameLoader loader = [&folder](int n, STImage& p, std::string* why) {
        return p.LoadJpeg(FramePath(folder, n).string(), why);
    };
    RestoreAnalysis analysis;
    const auto started = std::chrono::steady_clock::now();
    analysis.Make(g_frames, loader);
    const double analyseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RestoreSteps steps;
    RestoreSteps::Parse(config.steps, steps);
    const RestorePlan plan(analysis, steps);
    const FrameRestorer kadrix(plan, loader);
    // The peer's frames, made once, stand in for ours.
    const bool peerMade = peer && RunPeer(folder, config.peer);
    // Gives our output and ffmpeg's one interface: in peer mode frame n is read from folder/peer
    // and converted, otherwise our restorer makes it.
    struct Restorer {
        const FrameRestorer& ours;
        bool peer;
        fs::path folder;
        bool Restore(int n, STImage& out) const
        {
            if (!peer)
                return ours.Restore(n, out);
            char name[32];
            std::snprintf(name, sizeof name, "f%08d.png", n);
            RgbImage picture;
            // A PNG that ffmpeg did not write makes the frame fail, so its figures are left out of
            // the totals.
            if (!PictureFiles::Read((folder / "peer" / name).string(), &picture))
                return false;
            ToImage(picture, out);
            return true;
        }
    } restorer{kadrix, peer, folder};
    if (peer && !peerMade)
        std::fprintf(stderr, "restore_bench: ffmpeg failed on %s\n", config.peer);

    // Speed: two threads, as the combine runs them, restoring only.
    std::atomic<int> next{0};
    const auto renderStart = std::chrono::steady_clock::now();
    const std::clock_t renderCpuStart = std::clock();
    std::vector<std::thread> workers;
    // Each next++ hands one thread a distinct index, so together the two threads restore every
    // frame once, each into its own reused image.
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&] {
            STImage out;
            for (int n; (n = next++) < g_frames;)
                restorer.Restore(n, out);
        });
    for (std::thread& w : workers)
        w.join();
    const double renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - renderStart).count();
    // On a machine shared with other work the processor time says more than the clock.
    const double renderCpu = static_cast<double>(std::clock() - renderCpuStart) / CLOCKS_PER_SEC;

    std::vector<FrameFigures> figures(static_cast<size_t>(g_frames));
    STImage in, clean, out;
    for (int n = 0; n < g_frames; ++n) {
        // Restoring again here, outside the timing, gives the output the figures are taken from;
        // the clean picture is rendered straight from the reel.
        if (!loader(n, in, nullptr) || !restorer.Restore(n, out))
            continue;
        reel->Render(n, VirtualReel::Look::Clean, &picture);
        ToImage(picture, clean);
        figures[static_cast<size_t>(n)] = Measure(truth[static_cast<size_t>(n)], in, clean, out);
    }

    // Jitter and pan: frame to frame within scenes.
    double jitter = 0, flickerOut = 0, flickerIn = 0, stepError = 0, panError = 0;
    long jitterCount = 0, flickerCount = 0, steps_ = 0, pans = 0;
    double sceneMotion = 0, sceneDrift = 0, firstOffset = 0;
    // n runs one past the last frame so the final scene is closed too; the short-circuit keeps
    // truth[g_frames] from being read.
    for (int n = 1; n <= g_frames; ++n) {
        const bool end = n == g_frames || truth[static_cast<size_t>(n)].cut;
        if (end) {
            // A scene whose true motion adds up to more than 20 px counts as a pan. Its error is
            // the restored offset's drift from the scene's first frame as a share of that motion:
            // drift 3 over motion 150 gives 0.02, or 2 %.
            if (std::abs(sceneMotion) > 20) {
                panError += std::abs(sceneDrift) / std::abs(sceneMotion);
                ++pans;
            }
            sceneMotion = sceneDrift = 0;
            if (n < g_frames) {
                firstOffset = figures[static_cast<size_t>(n)].offsetX;
                const FrameFigures &a = figures[static_cast<size_t>(n - 1)], &b = figures[static_cast<size_t>(n)];
                if (a.ok && b.ok && a.levelClean > 5 && b.levelClean > 5) {
                    // At a cut, the output's jump in level is set against the clean jump: clean
                    // 100 to 50 with output 110 to 56 gives (56/110)/(50/100) - 1, about 1.8 %.
                    stepError += std::abs((b.levelOut / a.levelOut) / (b.levelClean / a.levelClean) - 1);
                    ++steps_;
                }
            }
            continue;
        }
        const FrameFigures &a = figures[static_cast<size_t>(n - 1)], &b = figures[static_cast<size_t>(n)];
        if (!a.ok || !b.ok)
            continue;
        // Jitter is the squared frame-to-frame change in offset, taken only where both moves were
        // found; scene motion and drift grow only over those same pairs.
        if (a.offsetFound && b.offsetFound) {
            jitter += std::pow(b.offsetX - a.offsetX, 2) + std::pow(b.offsetY - a.offsetY, 2);
            ++jitterCount;
            sceneMotion += truth[static_cast<size_t>(n)].motionX;
            sceneDrift = b.offsetX - firstOffset;
        }
        // Each frame's level is taken relative to its clean level, for output and input alike, so
        // the clean picture's own changes cancel out.
        flickerOut += std::pow(b.levelOut / b.levelClean - a.levelOut / a.levelClean, 2);
        flickerIn += std::pow(b.levelIn / b.levelClean - a.levelIn / a.levelClean, 2);
        ++flickerCount;
    }
    double faded = 0, fadedIn = 0, unfaded = 0;
    long fadedCount = 0, unfadedCount = 0, specks = 0, removed = 0, removedIn = 0, outside = 0, changed = 0;
    for (int n = 0; n < g_frames; ++n) {
        const FrameFigures& f = figures[static_cast<size_t>(n)];
        if (!f.ok)
            continue;
        // Frames with a fade in the truth feed the faded colour error, with the input's error
        // alongside; all other frames feed the unfaded error.
        if (truth[static_cast<size_t>(n)].fade > 0)
            faded += f.deltaEOut, fadedIn += f.deltaEIn, ++fadedCount;
        else
            unfaded += f.deltaEOut, ++unfadedCount;
        specks += f.speckPixels, removed += f.speckRemoved, removedIn += f.speckRemovedIn;
        outside += f.outsidePixels, changed += f.outsideChanged;
    }
    // Cuts against the truth.
    const std::vector<int> found = analysis.Cuts();
    long truePositive = 0, actual = 0;
    for (int n = 0; n < g_frames; ++n)
        actual += truth[static_cast<size_t>(n)].cut;
    for (int n : found)
        truePositive += truth[static_cast<size_t>(n)].cut;
    // Finding no cuts gives precision 0, and a reel without cuts gives recall 0; F1 below is then
    // 0.
    const double precision = found.empty() ? 0 : double(truePositive) / found.size();
    const double recall = actual ? double(truePositive) / actual : 0;

    auto& r = row.figures;
    // The max with 1 keeps an empty count from dividing by zero, so such a figure prints as 0.
    r.push_back({"jitter RMS px", Format("%.3f", std::sqrt(jitter / std::max(1L, jitterCount)))});
    r.push_back({"pan kept %", pans ? Format("%.2f", 100 * panError / pans) : "-"});
    const double spreadOut = std::sqrt(flickerOut / std::max(1L, flickerCount));
    const double spreadIn = std::sqrt(flickerIn / std::max(1L, flickerCount));
    // This is the share of the input's flicker spread the output removed: a spread of 0.05 in and
    // 0.005 out gives 90.0. A near-zero input spread prints a dash.
    r.push_back({"flicker cut %", spreadIn > 1e-4 ? Format("%.1f", 100 * (1 - spreadOut / spreadIn)) : "-"});
    r.push_back({"cut step err %", steps_ ? Format("%.2f", 100 * stepError / steps_) : "-"});
    r.push_back({"dE faded (in)", fadedCount ? Format("%.2f", faded / fadedCount) + Format(" (%.2f)", fadedIn / fadedCount) : "-"});
    r.push_back({"dE unfaded", unfadedCount ? Format("%.2f", unfaded / unfadedCount) : "-"});
    r.push_back({"specks gone % (in)", specks ? Format("%.1f", 100.0 * removed / specks) + Format(" (%.1f)", 100.0 * removedIn / specks) : "-"});
    r.push_back({"changed outside %", outside ? Format("%.3f", 100.0 * changed / outside) : "-"});
    r.push_back({"cuts F1", Format("%.3f", precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0)});
    // Speeds are printed only for our own restoration, since in peer mode the timed loop just
    // reads ffmpeg's finished PNGs.
    r.push_back({"analyse f/s", peer ? "-" : Format("%.1f", g_frames / analyseSeconds)});
    r.push_back({"render f/s", peer ? "-" : Format("%.1f", g_frames / renderSeconds)});
    r.push_back({"render cpu ms/f", peer ? "-" : Format("%.1f", 1000 * renderCpu / g_frames)});
    fs::remove_all(folder);
    return row;
}

void PrintTable(const std::vector<Row>& rows)
{
    std::printf("\nRestoration against the truth: %d frames at %dx%d\n", g_frames, g_width, g_height);
    std::printf("%-20s", "figure");
    for (const Row& row : rows)
        std::printf(" %26s", row.name.c_str());
    std::printf("\n");
    for (size_t i = 0; !rows.empty() && i < rows[0].figures.size(); ++i) {
        std::printf("%-20s", rows[0].figures[i].first.c_str());
        for (const Row& row : rows)
            std::printf(" %26s", i < row.figures.size() ? row.figures[i].second.c_str() : "-");
        std::printf("\n");
    }
    std::printf("ffmpeg's columns: its filters on the same frames; the cuts are still ours.\n");
    std::printf("aims: jitter <= 0.3 px (weave=4); pan within 2 %%; flicker cut >= 85 %% (flicker=10); cut step "
                "within 2 %%;\n      dE faded <= 4, unfaded <= 1.5; specks gone >= 92 %%; changed outside <= 0.03 %%; "
                "cuts F1 >= 0.95;\n      render >= 24 f/s (stabilize+deflicker+color), >= 8 f/s (all four)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        // --frames is held to at least 3. --size is read as WxH, and a malformed value keeps the
        // old numbers, since sscanf writes only what it matched.
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            g_frames = std::max(3, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            g_only = argv[++i];
        else if (!std::strcmp(argv[i], "--no-peer"))
            g_peer = false;
        else
            rest.push_back(argv[i]);
    }
    // The process id in the folder name keeps two runs at once from sharing a work folder.
    const fs::path work = fs::temp_directory_path() / ("restore-bench-" + std::to_string(::getpid()));
    const std::vector<Config> configs = {
        {"stabilize", "stabilize", "deshake", {{"weave", "4"}}},
        {"deflicker", "deflicker", "deflicker=size=15", {{"flicker", "10"}}},
        {"color", "color", "normalize=smoothing=50:independence=1", {{"fade", "0.6"}}},
        {"dust", "dust", "tmedian=radius=1", {{"dust", "6"}}},
        {"3 steps, all faults", "stabilize,deflicker,color", "deshake,deflicker=size=15,normalize=smoothing=50", {{"weave", "4"}, {"flicker", "10"}, {"fade", "0.6"}, {"dust", "6"}, {"scratch", "1"}}},
        {"all, all faults", "all", "deshake,deflicker=size=15,normalize=smoothing=50,tmedian=radius=1", {{"weave", "4"}, {"flicker", "10"}, {"fade", "0.6"}, {"dust", "6"}, {"scratch", "1"}}},
    };
    std::vector<Row> rows;
    for (const Config& config : configs) {
        // An empty --only matches every name, since find of an empty string returns 0.
        if (std::string(config.name).find(g_only) == std::string::npos)
            continue;
        // Our row comes first, then ffmpeg's for the same configuration; each run makes and then
        // deletes its own copy of the reel.
        rows.push_back(RunConfig(config, work, false));
        if (g_peer)
            rows.push_back(RunConfig(config, work, true));
    }
    fs::remove_all(work);
    PrintTable(rows);
    return 0;
}
