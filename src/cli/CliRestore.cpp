// kadrix-cli restore: the plan's frames restored as numbered lossless PNG files, for
// people who finish the film in an editor. The frame files are only read.
#include "cli/CliCommand.h"

#include "movie/CombineJob.h"
#include "movie/FrameRestoration.h"
#include "movie/MovieCombiner.h"
#include "plan/AtomicFile.h"
#include "plan/CurrentPlan.h"
#include "cli/CliPlanFile.h"
#include "restore/RestoreSteps.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace {

// first and last are inclusive frame numbers. A last of -1 is replaced by the final frame once the
// frame list is known.
struct RestoreOptions {
    std::string planFile;
    std::string out;
    long first = 0;
    long last = -1;  // -1: the last frame
    bool stepsGiven = false;
    RestoreSteps steps;
};

// A single number N gives the range N-N, and A-B needs A <= B. Each number must be 1 to 9 digits,
// which always fits in a long. So "3-1", "-5", "5-" and "1x" all fail.
bool ParseRange(const std::string& text, long& first, long& last)
{
    const auto dash = text.find('-');
    const auto number = [](const std::string& digits, long& value) {
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::strtol(digits.c_str(), nullptr, 10);
        return true;
    };
    if (dash == std::string::npos)
        return number(text, first) && number(text, last);
    return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) && first <= last;
}

bool ParseOptions(const std::vector<std::string>& args, RestoreOptions& o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any argument that does not start with -- is the plan file; a second one fails.
        if (arg.rfind("--", 0) != 0) {
            if (!o.planFile.empty())
                return false;
            o.planFile = arg;
            continue;
        }
        std::string problem = "needs a value";
        const bool hasValue = i + 1 < args.size();
        // Every option takes the next argument as its value, even one starting with --, and i
        // moves past it.
        const std::string value = hasValue ? args[++i] : std::string();
        bool ok = hasValue;
        if (ok && arg == "--out")
            o.out = value;
        else if (ok && arg == "--frames")
            ok = ParseRange(value, o.first, o.last) || ((problem = "wants A-B, frame numbers from 0"), false);
        else if (ok && arg == "--restore")
            ok = (o.stepsGiven = RestoreSteps::Parse(value, o.steps, &problem));
        else if (ok)
            ok = (problem = "is not an option of restore", false);
        if (!ok) {
            std::fprintf(stderr, "kadrix-cli restore: %s %s\n", arg.c_str(), problem.c_str());
            return false;
        }
    }
    // Both a plan file and --out are required.
    return !o.planFile.empty() && !o.out.empty();
}

// The PNG is encoded in memory first and only then written through AtomicFile, so a failed encode
// never touches the destination file.
bool SavePng(const STImage& picture, const wxString& path)
{
    // The toolkit's image takes the pixels over (and frees them), so it gets a copy.
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(picture.BufferSize()));
    if (!pixels)
        return false;
    std::copy(picture.data, picture.data + picture.BufferSize(), pixels);
    wxImage image(picture.width, picture.height, pixels);
    wxMemoryOutputStream png;
    if (!image.SaveFile(png, wxBITMAP_TYPE_PNG))
        return false;
    const wxStreamBuffer* buffer = png.GetOutputStreamBuffer();
    // GetIntPosition is the number of bytes written to the memory stream, so exactly the encoded
    // PNG is written.
    return AtomicFile::Write(path, buffer->GetBufferStart(), buffer->GetIntPosition(), false);
}

// Each frame from first to last is written to the out folder as the plan name plus an 8-digit
// number; frame 42 of plan Reel becomes Reel00000042.png. A frame that fails is reported and
// counted, and the loop goes on. Any failure makes the exit code 1.
int WriteFrames(const FrameRestoration& restoration, const RestoreOptions& o, const std::vector<wxString>& frames,
                const wxString& planName)
{
    int written = 0, failed = 0;
    STImage picture;
    for (long n = o.first; n <= o.last; ++n) {
        std::string problem;
        const wxString path = wxFileName(wxString::FromUTF8(o.out), wxString::Format("%s%08ld.png", planName, n)).GetFullPath();
        // An empty entry in the frame list marks a missing file. It is checked first, so Restore
        // is never called for such a frame.
        if (frames[static_cast<size_t>(n)].empty() || !restoration.Restorer().Restore(static_cast<int>(n), picture, &problem)) {
            std::fprintf(stderr, "kadrix-cli restore: frame %ld is %s and was left out\n", n,
                         frames[static_cast<size_t>(n)].empty() ? "missing" : ("unreadable (" + problem + ")").c_str());
            ++failed;
        } else if (!SavePng(picture, path)) {
            std::fprintf(stderr, "kadrix-cli restore: %s could not be written\n", path.utf8_string().c_str());
            ++failed;
        } else {
            std::printf("%s\n", path.utf8_string().c_str());
            ++written;
        }
    }
    // The summary goes to stderr, while stdout holds only the paths that were written.
    std::fprintf(stderr, "Restore %s! %d frames written, %d left out\n", failed ? "incomplete" : "succeeded", written,
                 failed);
    return failed ? 1 : 0;
}

int RunRestore(const std::vector<std::string>& args)
{
    RestoreOptions options;
    if (!ParseOptions(args, options)) {
        std::fputs(CliCommand::Usage().c_str(), stderr);
        return 2;
    }
    CliPlanFile plan;  // no capture adds frames while they are analysed
    if (const int code = plan.Open(options.planFile, "restore"))
        return code;
    // The job built from the plan supplies the plan folder, the plan name and the plan's own
    // restore steps.
    const CombineJob job = CombineJob::FromPlan(Global::g_plan);
    // Without a choice here or in the plan, every step.
    RestoreSteps steps = options.stepsGiven ? options.steps : job.restore;
    if (!options.stepsGiven && !steps.Any())
        RestoreSteps::Parse("all", steps);
    MovieCombiner combiner(job);
    const std::vector<wxString>& frames = combiner.BuildFrameList();
    const long count = static_cast<long>(frames.size());
    // Without --frames, the range runs to the final frame. A range that reaches past the end fails
    // before any folder is made; for example, with 100 frames, --frames 95-120 fails because 120
    // >= 100.
    if (options.last < 0)
        options.last = count - 1;
    if (count == 0 || options.first >= count || options.last >= count) {
        std::fprintf(stderr, "kadrix-cli restore: the plan has frames 0 to %ld\n", count - 1);
        return 1;
    }
    if (!wxFileName::Mkdir(wxString::FromUTF8(options.out), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
        std::fprintf(stderr, "kadrix-cli restore: the folder %s could not be made\n", options.out.c_str());
        return 1;
    }
    FrameRestoration restoration(frames, steps);
    std::string note;
    // Whatever Prepare writes into note is passed on to stderr.
    restoration.Prepare(job.planFolder, {}, note);
    if (!note.empty())
        std::fprintf(stderr, "kadrix-cli restore: analysed again: %s\n", note.c_str());
    return WriteFrames(restoration, options, frames, job.planName);
}

// This static object registers the restore command when the program starts.
const CliCommand command("restore",
                         "restore PLAN.ini --out FOLDER [--frames A-B] [--restore stabilize,deflicker,color,dust|all]",
                         RunRestore);
}  // namespace
