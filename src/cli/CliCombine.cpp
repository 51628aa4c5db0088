// kadrix-cli combine: the movie page's combine without a window.
#include "cli/CliCommand.h"
#include "cli/CliPlanFile.h"

#include "movie/CombineJob.h"
#include "plan/MovieFormat.h"
#include "plan/CurrentPlan.h"
#include "restore/RestoreSteps.h"
#include "movie/MovieCombiner.h"
#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <wx/filename.h>

namespace {
// The Given flags tell RunCombine which of the plan's choices to override. The other fields are
// used as they stand: the size defaults to 1920x1080 and the split to the 2GB limit. quality stays
// -1 unless --quality gives 1 to 100, and it is handed to the job either way.
struct CombineOptions {
    std::string planFile;
    bool rateGiven = false;  // else the plan's own choice
    FilmSpeed::Rate rate = FilmSpeed::Rate::k18;
    bool conversionGiven = false;
    FilmSpeed::Conversion conversion = FilmSpeed::Conversion::kNone;
    int width = 1920;
    int height = 1080;
    bool formatGiven = false;
    MovieFormat format = MovieFormat::kAvi;
    uint64_t splitLimit = CombineJob::kSplit2GB;
    int quality = -1;
    bool deleteFrames = false;
    bool restoreGiven = false;
    RestoreSteps restore;
};

// Accepts only plain decimal digits, at most 19 of them, so the value always fits in uint64_t (19
// nines is below 2^64). An empty string, "-1", "+5" and "1e3" are all refused.
bool ParseCount(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// The named sizes map to CombineJob's constants and "none" maps to 0. Any other text must be a
// positive byte count, so "0" is refused even though "none" also yields 0.
bool ParseSplit(const std::string& text, uint64_t& limit)
{
    if (text == "2GB")
        limit = CombineJob::kSplit2GB;
    else if (text == "1GB")
        limit = CombineJob::kSplit1GB;
    else if (text == "none")
        limit = 0;
    else
        return ParseCount(text, limit) && limit > 0;
    return true;
}

// Returns false for an unknown option or a value it does not take, and ParseOptions reports that
// as a bad option. For --fps, --convert and --restore the Given flag stores the parse result, so a
// failed parse also leaves its flag false.
bool ParseValue(const std::string& option, const std::string& value, CombineOptions& o)
{
    uint64_t number = 0;
    if (option == "--fps")
        return (o.rateGiven = FilmSpeed::ParseRate(value, o.rate));
    else if (option == "--convert")
        return (o.conversionGiven = FilmSpeed::ParseConversion(value, o.conversion));
    else if (option == "--size" && (value == "1080p" || value == "720p" || value == "original")) {
        // Turns the word into the selection index 0, 1 or 2 for CombineJob. The condition above
        // already allows only these three words.
        const wxSize size = CombineJob::OutputSizeForSelection(value == "1080p" ? 0 : value == "720p" ? 1 : 2);
        o.width = size.x;
        o.height = size.y;
    } else if (option == "--format" && (value == "avi" || value == "mp4" || value == "mkv"))
        o.formatGiven = ParseMovieFormat(wxString::FromUTF8(value), o.format);
    else if (option == "--split")
        return ParseSplit(value, o.splitLimit);
    else if (option == "--restore")
        return (o.restoreGiven = RestoreSteps::Parse(value, o.restore));
    else if (option == "--quality" && ParseCount(value, number) && number >= 1 && number <= 100)
        o.quality = static_cast<int>(number);
    else
        return false;
    return true;
}

// Every option except --delete-frames takes the following argument as its value, even when that
// argument starts with --. For example, "plan.ini --fps 24" sets planFile to plan.ini and skips
// past 24. Only one non-option argument is allowed; a second one fails without a message.
bool ParseOptions(const std::vector<std::string>& args, CombineOptions& o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--delete-frames")
            o.deleteFrames = true;
        else if (arg.rfind("--", 0) == 0) {
            // An option given last, with nothing after it, fails here instead of reading past the
            // end of args.
            if (i + 1 >= args.size() || !ParseValue(arg, args[i + 1], o)) {
                std::fprintf(stderr, "kadrix-cli combine: bad option %s\n", arg.c_str());
                return false;
            }
            ++i;
        } else if (o.planFile.empty())
            o.planFile = arg;
        else
            return false;
    }
    // Options given without a plan file are a usage error.
    return !o.planFile.empty();
}

// Progress is printed only when the whole percent changes. On a terminal the line is rewritten in
// place with \r; otherwise each percent gets its own line. For example, frame 37 of 200 gives 18%,
// and nothing more is printed until frame 38 gives 19%. A total of 0 is reported as 100%.
CombineCallbacks StderrCallbacks(MovieFormat format)
{
    CombineCallbacks callbacks;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const std::string word = MovieFormatWord(format).utf8_string();
    // last is kept in the lambda's own captured state, which is why the lambda is mutable. It
    // starts at -1 so that the first call prints.
    callbacks.progress = [terminal, word, last = -1](int frame, int total) mutable {
        const int percent = total > 0 ? frame * 100 / total : 100;
        if (percent != last) {
            std::fprintf(stderr, terminal ? "\rCombining to a %s file: %d%%" : "Combining to a %s file: %d%%\n",
                         word.c_str(), percent);
            last = percent;
        }
        return true;
    };
    // Nobody to answer: the combine stops and keeps what it wrote.
    callbacks.continueWhenDiskFull = [] {
        // The question is printed together with its answer, so the log shows why the combine
        // stopped.
        std::fprintf(stderr, "\n%s No\n", MovieCombiner::kDiskFullQuestion);
        return false;
    };
    return callbacks;
}

// After a good combine, as the movie page does: when asked, the frames that went into the
// movie go (never one that did not), and the plan is saved.
void AfterSuccess(bool deleteFrames, const CombineResult& result)
{
    // When debugCombineNoDel is 1, neither the frame deletion nor the plan save happens.
    if (Global::g_settings.debugCombineNoDel == 1)
        return;
    if (deleteFrames) {
        // Only the files listed in result.framesInMovie are candidates for deletion. The two
        // counts returned say what stayed on disk and why, and each is reported only when it is
        // non-zero.
        const CurrentPlan::FramesKept kept = Global::g_plan.DeleteCombinedFrames(result.framesInMovie);
        if (kept.notInMovie > 0)
            std::fprintf(stderr, "kadrix-cli combine: %d frame files are not in the movie and were kept\n",
                         kept.notInMovie);
        if (kept.notDeleted > 0)
            std::fprintf(stderr, "kadrix-cli combine: %d frame files are in the movie but could not be deleted\n",
                         kept.notDeleted);
    }
    // The plan is saved whether or not frames were deleted, because RunCombine may have written a
    // new speed, format or restore choice into it.
    if (!Global::g_plan.SavePlanFile())
        std::fprintf(stderr, "kadrix-cli combine: the plan file could not be written\n");
}

// Frames the plan counts that did not go into the movie, said plainly.
void ReportGaps(const CombineResult& result)
{
    if (result.framesMissing > 0)
        std::fprintf(stderr, "kadrix-cli combine: %d frame files are missing\n", result.framesMissing);
    // The code treats framesSkipped as including the missing files, so only the excess is reported
    // as damaged. For example, 5 skipped with 3 missing reports 2 damaged.
    if (result.framesSkipped > result.framesMissing)
        std::fprintf(stderr, "kadrix-cli combine: %d frame files are damaged or unreadable\n",
                     result.framesSkipped - result.framesMissing);
    if (result.framesNotOnDisk > 0)
        std::fprintf(stderr, "kadrix-cli combine: the plan counts %d more frames than are on disk\n",
                     result.framesNotOnDisk);
    if (result.framesBeyond > 0)
        std::fprintf(stderr, "kadrix-cli combine: %d frame files are numbered far beyond the others and were left "
                     "out, the first %s\n", result.framesBeyond, result.firstBeyond.utf8_string().c_str());
    // Both lists are checked, so movies.front() is read only when there is a new movie to name.
    if (!result.keptMovie.empty() && !result.movies.empty())
        std::fprintf(stderr, "kadrix-cli combine: %s is kept, it holds frames the new movie does not; the new "
                     "movie is %s\n", result.keptMovie.utf8_string().c_str(),
                     result.movies.front().utf8_string().c_str());
}

// Exit codes: 2 for bad arguments (the usage is printed), the plan opener's code when the plan
// cannot be opened, 1 for too little space or a failed combine, and 0 on success.
int RunCombine(const std::vector<std::string>& args)
{
    CombineOptions options;
    if (!ParseOptions(args, options)) {
        std::fputs(CliCommand::Usage().c_str(), stderr);
        return 2;
    }
    // Held through the combine and the deletion.
    CliPlanFile plan;
    if (const int code = plan.Open(options.planFile, "combine"))
        return code;
    // The command-line choices are written into the current plan before the job is built. FromPlan
    // then picks them up, and the save after success keeps them.
    FilmSpeed speed = Global::g_plan.Speed();
    if (options.rateGiven)
        speed.rate = options.rate;
    if (options.conversionGiven)
        speed.conversion = options.conversion;
    Global::g_plan.SetSpeed(speed);
    // Like the frame rate, a format given here becomes the plan's choice.
    if (options.formatGiven)
        Global::g_plan.SetFormat(options.format);
    if (options.restoreGiven)
        Global::g_plan.SetRestore(wxString::FromUTF8(options.restore.Text()));
    CombineJob job = CombineJob::FromPlan(Global::g_plan);
    // The split limit and quality are set on the job only, not on the plan, so they apply to this
    // run alone.
    job.splitLimit = options.splitLimit;
    job.jpegQuality = options.quality;

    MovieCombiner combiner(job, StderrCallbacks(job.format));
    // The space check runs before the combine starts. If it fails, the command returns 1 with the
    // frames and the plan file untouched.
    if (!combiner.CheckCombineSpace()) {
        std::fprintf(stderr, "%s\n", MovieCombiner::kNotEnoughSpaceMessage);
        return 1;
    }
    const bool ok = combiner.Combine(options.width, options.height);
    // Ends the progress line, which on a terminal has no newline of its own.
    std::fputc('\n', stderr);
    // The movie paths go to stdout, one per line, even when the combine failed, so the files
    // written so far are still named. All messages stay on stderr.
    for (const wxString& movie : combiner.Result().movies)
        std::printf("%s\n", static_cast<const char*>(movie.utf8_str()));
    std::fflush(stdout);
    ReportGaps(combiner.Result());
    if (!ok) {
        std::fprintf(stderr, "Combine failed! %s\n", static_cast<const char*>(combiner.Result().detail.utf8_str()));
        return 1;
    }
    // Frames are deleted and the plan is saved only after a good combine.
    AfterSuccess(options.deleteFrames, combiner.Result());
    std::fprintf(stderr, "Combine succeeded! %d frames, %d skipped\n", combiner.Result().framesWritten,
                 combiner.Result().framesSkipped);
    return 0;
}

// This static object registers the command when the program starts. Its usage string is one line
// of CliCommand::Usage.
const CliCommand command("combine",
                         "combine PLAN.ini [--format avi|mp4|mkv] [--fps 16|16.67|18|24] [--convert 25|30|none] "
                         "[--size 1080p|720p|original] "
                         "[--split 2GB|1GB|none|BYTES] [--quality 1-100] [--restore stabilize,deflicker,color,dust|all|none] "
                         "[--delete-frames]",
                         RunCombine);
}
