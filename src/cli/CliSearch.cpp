// kadrix-cli search: the frame search over saved stills, one line per picture:
// <file> TAB <result> TAB <x> <y> <w> <h>, result 2 found, -5 off position, 0 nothing.
#include "cli/CliCommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/image.h>
#include <wx/log.h>

#include "capture/FixedSearchScanner.h"
#include "capture/ROISearchDelegate.h"
#include "image/STImage.h"

namespace {

constexpr int kDefaultDpi = 5400;
constexpr double kDefaultHoleMm = 1.0;

// In RunSearch, format 2 passes 7 to the scanner and format 1 passes 6. fresh is passed to every
// search.
struct SearchOptions {
    int dpi = kDefaultDpi;
    double holeMm = kDefaultHoleMm;
    int format = 1;
    bool fresh = false;
    std::vector<std::string> images;
};

// strtod must consume the whole text, so "12abc" and an empty string fail. It also accepts forms
// such as "1e3".
bool ParseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// False (with a message) on a malformed command line.
bool ParseOptions(const std::vector<std::string>& args, SearchOptions& options)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The three options that take a value must be followed by a number. The range is checked
        // below, and an out-of-range number falls through to the bad-option message; for example,
        // --dpi 0 is reported as a bad option.
        const bool takesValue = a == "--dpi" || a == "--hole" || a == "--format";
        double value = 0;
        if (takesValue && (i + 1 >= args.size() || !ParseNumber(args[i + 1], value))) {
            std::fprintf(stderr, "kadrix-cli search: %s needs a number\n", a.c_str());
            return false;
        }
        // A fractional dpi is truncated, so 300.7 becomes 300.
        if (a == "--dpi" && value >= 1 && value <= 100000)
            options.dpi = static_cast<int>(value);
        else if (a == "--hole" && value > 0 && value <= 100)
            options.holeMm = value;
        else if (a == "--format" && (value == 1 || value == 2))
            options.format = static_cast<int>(value);
        else if (a == "--fresh")
            options.fresh = true;
        else if (!takesValue && a.rfind("--", 0) != 0)
            options.images.push_back(a);
        else {
            std::fprintf(stderr, "kadrix-cli search: bad option %s\n", a.c_str());
            return false;
        }
        // Skips the value that was just read.
        i += takesValue ? 1 : 0;
    }
    if (options.images.empty()) {
        std::fprintf(stderr, "kadrix-cli search: no picture given\n");
        return false;
    }
    return true;
}

// Stills are JPEG files, read by the program's own strict reader only: a damaged or
// truncated still is refused rather than searched with grey filler.
bool LoadPicture(const std::string& path, wxImage& image)
{
    return LoadImageJpeg(image, wxString::FromUTF8(path));
}

int RunSearch(const std::vector<std::string>& args)
{
    SearchOptions options;
    if (!ParseOptions(args, options))
        return 2;
    // The hole size is passed in thousandths of a millimetre, truncated; for example, 1.0 mm
    // becomes 1000.
    FixedSearchScanner scanner(options.format == 2 ? 7 : 6, options.dpi, static_cast<int>(options.holeMm * 1000));
    ROISearchDelegate& search = Global::g_roiSearch;
    // The shared searcher points at this local scanner only during the loop and is reset to null
    // afterwards, before the scanner goes out of scope.
    search.SetScanner(&scanner);
    int exitCode = 0;
    for (const std::string& path : options.images) {
        wxImage image;
        // The rectangles start as -1,-1,1,1, and a picture that cannot be read is printed with
        // these values.
        wxRect rectA(-1, -1, 1, 1), rectB(-1, -1, 1, 1);
        int result = 0;
        if (LoadPicture(path, image)) {
            result = search.SearchROIs(image, rectA, rectB, options.fresh);
        } else {
            std::fprintf(stderr, "kadrix-cli search: cannot read %s\n", path.c_str());
            // A picture that cannot be read still gets its line, with result 0. The run then exits
            // with 1, but the remaining pictures are still searched.
            exitCode = 1;
        }
        std::printf("%s\t%d\t%d %d %d %d\n", path.c_str(), result, rectA.x, rectA.y, rectA.width, rectA.height);
    }
    search.SetScanner(nullptr);
    // The exit code is 0 when every picture could be read, whatever the searches found.
    return exitCode;
}

const CliCommand searchCommand("search", "search [--dpi N] [--hole MM] [--format 1|2] [--fresh] IMAGE...", RunSearch);

}  // namespace
