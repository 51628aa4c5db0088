// kadrix-reel: writes a reel with known faults straight into a plan folder, as a
// capture leaves it (plan.ini and ImageData000/NAME00000000.jpg ...), with the truth
// file beside it and, if asked, the clean frames as PNG. For tests and benchmarks that
// need hundreds of frames in seconds rather than a capture through the digitizer.
#include "PictureFiles.h"
#include "ReelSettings.h"
#include "TruthFile.h"
#include "VirtualReel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed after any parse problem and when no argument is given.
const char kUsage[] =
    "usage: kadrix-reel --plan FOLDER/NAME [--frames N] [--size WxH] [--quality Q] [--clean] [--clean-woven]\n"
    "                   [--content=scenes|FOLDER|VIDEO] [--seed=N] [--weave=PX] [--flicker=PCT] [--fade=S]\n"
    "                   [--dust=N] [--scratch=0|1] [--truth=PATH]\n"
    "Writes plan.ini, ImageData000/NAMEnnnnnnnn.jpg and the truth (default FOLDER/truth.txt);\n"
    "--clean adds the clean frames as Clean/NAMEnnnnnnnn.png, --clean-woven the clean frames\n"
    "at each frame's weave as CleanWoven/NAMEnnnnnnnn.png. The folder must not hold a plan yet.\n";

struct Options {
    std::filesystem::path folder;
    std::string name;
    // Defaults used when the matching option is absent.
    int frames = 600;
    int width = 1182, height = 868;
    int quality = 92;
    bool clean = false, cleanWoven = false;
    ReelSettings reel;
};

bool ParseInt(const std::string& text, int low, int high, int* out)
{
    try {
        size_t used = 0;
        // std::stol throws on text with no number or on overflow, and the catch below turns both
        // into false; used catches trailing text, so "12a" fails.
        const long value = std::stol(text, &used);
        if (used != text.size() || value < low || value > high)
            return false;
        *out = int(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSize(const std::string& text, Options* o)
{
    // "1920x1080" splits at 4 into 1920 and 1080. "1920x" fails because stol of an empty string
    // throws. Each side must lie in 16..8192.
    const size_t x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), 16, 8192, &o->width) &&
           ParseInt(text.substr(x + 1), 16, 8192, &o->height);
}

// False with a message for anything it does not understand.
bool ParseArguments(int argc, char** argv, Options* o, std::string* problem)
{
    // Set before the loop so that a --content= argument overrides it.
    o->reel.content = "scenes";
    bool planGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value only when one follows, and advances i past it.
        const auto value = [&](int* n, int low, int high) { return i + 1 < argc && ParseInt(argv[++i], low, high, n); };
        bool ok = true;
        if (arg == "--plan" && i + 1 < argc) {
            const std::filesystem::path plan = argv[++i];
            // "--plan out/reel" gives folder "out" and name "reel"; "--plan reel" gives folder
            // "."; "--plan out/" leaves the name empty, so the plan counts as not given.
            o->folder = plan.parent_path().empty() ? "." : plan.parent_path();
            o->name = plan.filename().string();
            planGiven = !o->name.empty();
        } else if (arg == "--frames") {
            ok = value(&o->frames, 1, 1000000);
        } else if (arg == "--quality") {
            ok = value(&o->quality, 1, 100);
        } else if (arg == "--size") {
            ok = i + 1 < argc && ParseSize(argv[++i], o);
        } else if (arg == "--clean") {
            o->clean = true;
        } else if (arg == "--clean-woven") {
            o->cleanWoven = true;
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            const std::string key = arg.substr(2, arg.find('=') - 2);
            ok = o->reel.Apply(key == "truth" ? "file" : key, arg.substr(arg.find('=') + 1)) && key != "file";
        } else {
            ok = false;
        }
        if (!ok) {
            *problem = "kadrix-reel: cannot use " + arg;
            return false;
        }
    }
    if (!planGiven) {
        *problem = "kadrix-reel: --plan FOLDER/NAME is needed";
        return false;
    }
    // Without --truth=, the truth goes beside the plan as FOLDER/truth.txt.
    if (o->reel.truthFile.empty())
        o->reel.truthFile = (o->folder / "truth.txt").string();
    return true;
}

std::string FrameName(const std::string& name, int n, const char* extension)
{
    char digits[16];
    // Eight zero-padded digits: name "reel" with n 42 and ".jpg" gives "reel00000042.jpg".
    std::snprintf(digits, sizeof digits, "%08d", n);
    return name + digits + extension;
}

bool WritePlanFile(const Options& o)
{
    std::ofstream out(o.folder / "plan.ini", std::ios::binary | std::ios::trunc);
    out << "PlanName=" << o.name << "\nFrameRate=0\nFrameCounter=" << o.frames << "\nDirCounter=1\n";
    // The stream's state covers a file that failed to open as well as a failed write.
    return bool(out.flush());
}

// Frames first, n-th of every `step`, each worker with its own reel (a reel serves one
// thread; the same settings draw the same frames).
bool WriteFrames(const Options& o, int first, int step)
{
    // Each worker builds its own reel. Worker w of step writes frames w, w+step, w+2·step and so
    // on; with 3 workers, worker 1 writes 1, 4, 7.
    std::string problem;
    std::unique_ptr<VirtualReel> reel = VirtualReel::Create(o.reel, o.width, o.height, &problem);
    if (!reel)
        return false;
    RgbImage picture;
    const auto images = o.folder / "ImageData000";
    for (int n = first; n < o.frames; n += step) {
        reel->Render(n, VirtualReel::Look::Faulted, &picture);
        if (!PictureFiles::WriteJpeg((images / FrameName(o.name, n, ".jpg")).string(), picture, o.quality))
            return false;
        // A failed clean render or PNG write ends only this worker with false; the other workers
        // keep going.
        if (o.clean && (!reel->Render(n, VirtualReel::Look::Clean, &picture) ||
                        !PictureFiles::WritePng((o.folder / "Clean" / FrameName(o.name, n, ".png")).string(), picture)))
            return false;
        if (o.cleanWoven &&
            (!reel->Render(n, VirtualReel::Look::CleanWoven, &picture) ||
             !PictureFiles::WritePng((o.folder / "CleanWoven" / FrameName(o.name, n, ".png")).string(), picture)))
            return false;
    }
    return true;
}

int Run(const Options& o)
{
    std::string problem;
    // The reel is created before anything touches the disk, so bad settings or unreadable content
    // leave the folder as it was.
    std::unique_ptr<VirtualReel> reel = VirtualReel::Create(o.reel, o.width, o.height, &problem);
    if (!reel) {
        std::fprintf(stderr, "kadrix-reel: %s\n", problem.c_str());
        return 1;
    }
    std::error_code error;
    // Stops before writing anything when a plan is already there. With the error_code overload, a
    // failed check returns false rather than throwing.
    if (std::filesystem::exists(o.folder / "plan.ini", error)) {
        std::fprintf(stderr, "kadrix-reel: %s already holds a plan; nothing written\n", o.folder.c_str());
        return 1;
    }
    std::filesystem::create_directories(o.folder / "ImageData000", error);
    if (o.clean)
        std::filesystem::create_directories(o.folder / "Clean", error);
    if (o.cleanWoven)
        std::filesystem::create_directories(o.folder / "CleanWoven", error);
    // All truths are computed in order on this one reel, which is then released; the workers'
    // reels are built from the same settings.
    ReelTruth truth{o.width, o.height, {}};
    for (int n = 0; n < o.frames; ++n)
        truth.frames.push_back(reel->Truth(n));
    reel.reset();
    // hardware_concurrency may return 0, which the clamp turns into 1; 16 cores give 8 workers.
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&o, &ok, w, workers] {
            if (!WriteFrames(o, w, workers))
                ok = false;
        });
    for (std::thread& t : threads)
        t.join();
    // The truth and plan.ini are written only after every worker succeeded. The truth is saved
    // first, so a failed save leaves no plan.ini.
    if (!ok || !TruthFile::Save(o.reel.truthFile, truth) || !WritePlanFile(o)) {
        std::fprintf(stderr, "kadrix-reel: could not write the reel into %s\n", o.folder.c_str());
        return 1;
    }
    std::printf("%d frames of %dx%d in %s, truth in %s\n", o.frames, o.width, o.height, o.folder.c_str(),
                o.reel.truthFile.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string problem;
    // Exit code 2 means the arguments were wrong, 1 means Run failed and 0 means success. With no
    // arguments, problem is empty and only the usage is printed.
    if (argc < 2 || !ParseArguments(argc, argv, &options, &problem)) {
        std::fprintf(stderr, "%s%s", problem.empty() ? "" : (problem + "\n").c_str(), kUsage);
        return 2;
    }
    return Run(options);
}
