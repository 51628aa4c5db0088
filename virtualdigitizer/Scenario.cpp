/*
 * Reads a scenario from INI text line by line. Parse tracks the current [section] and hands each
 * key=value pair to Apply, which routes it to the device, film, fault and path fields, or to
 * ReelSettings::Apply for reel keys. Numbers pass through ReadInt's range check, and any value
 * that fails it leaves the default in place. Load reads the file, parses it, then anchors relative
 * reel paths at the scenario file's folder.
 */
#include "Scenario.h"

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Base 0 lets strtoll take 0x hex and leading-zero octal, so "0x2003" is 8195 and "010" is 8;
// trailing characters or an out-of-range value (ERANGE) reject the text.
bool ParseInt(const std::string& text, int64_t* value)
{
    if (text.empty())
        return false;
    // errno is cleared first because strtoll only sets it on failure.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    *value = parsed;
    return true;
}

// A value that does not parse or falls outside low..high leaves *field untouched, which is how bad
// input keeps the default; for bool fields the 0..1 range maps straight to false and true.
template <typename T>
void ReadInt(const std::string& text, T* field, int64_t low, int64_t high)
{
    int64_t value = 0;
    if (ParseInt(text, &value) && value >= low && value <= high)
        *field = static_cast<T>(value);
}

// "a:b, c:d" (pairs) or "a, b" (single values).
template <typename Add>
void ForEachItem(const std::string& text, Add add)
{
    std::stringstream stream(text);
    std::string item;
    // Each comma-separated item is trimmed; empty items are still passed on, and ParseInt rejects
    // them.
    while (std::getline(stream, item, ','))
        add(Trim(item));
}

bool ParsePair(const std::string& item, int64_t* first, int64_t* second)
{
    // Splits at the first colon, so "5:1" gives 5 and 1; an item without a colon fails.
    size_t colon = item.find(':');
    return colon != std::string::npos && ParseInt(Trim(item.substr(0, colon)), first) &&
           ParseInt(Trim(item.substr(colon + 1)), second);
}

void ApplyDevice(Scenario& s, const std::string& key, const std::string& value)
{
    if (key == "kind")
        ReadInt(value, &s.kind, 6, 7);
    else if (key == "plus")
        ReadInt(value, &s.plus, 0, 1);
    else if (key == "firmware")
        ReadInt(value, &s.firmware, 0, 0xFFFFFF);
    else if (key == "serial" && !value.empty())
        s.serial = value.substr(0, 12);
    else if (key == "dpi")
        ReadInt(value, &s.dpi, 1000, 20000);
    else if (key == "hole")
        ReadInt(value, &s.hole, 0, 65535);
    else if (key == "roll")
        ReadInt(value, &s.roll, 0, 1);
    else if (key == "auto_update")
        ReadInt(value, &s.autoUpdate, 0, 1);
}

void ApplyFaults(Scenario& s, const std::string& key, const std::string& value)
{
    if (key == "jam_at")
        ReadInt(value, &s.jamAt, -1, 1 << 30);
    else if (key == "jam_stills")
        ReadInt(value, &s.jamStills, 0, 1 << 20);
    else if (key == "unplug_at")
        ReadInt(value, &s.unplugAt, -1, 1 << 30);
    else if (key == "power_at")
        ReadInt(value, &s.powerAt, -1, 1 << 30);
    else if (key == "off_position")
        ForEachItem(value, [&](const std::string& item) {
            int64_t frame = 0;
            if (ParseInt(item, &frame) && frame >= 0)
                s.offPosition.insert(int(frame));
        });
    else if (key == "lost")
        ForEachItem(value, [&](const std::string& item) {
            int64_t frame = 0, exposure = 0;
            // Exposure is limited to 0..2, the three exposures of the capture cycle; a repeated
            // pair collapses in the set.
            if (ParsePair(item, &frame, &exposure) && frame >= 0 && exposure >= 0 && exposure <= 2)
                s.lost.insert({int(frame), int(exposure)});
        });
    else if (key == "calibration_unplug")
        ReadInt(value, &s.calibrationUnplug, 0, 0xFFFF);
    else if (key == "calibration")
        ForEachItem(value, [&](const std::string& item) {
            int64_t code = 0, result = 0;
            // Codes and results are narrowed to int32 without a range check, and a repeated code
            // keeps its last result.
            if (ParsePair(item, &code, &result))
                s.calibration[int32_t(code)] = int32_t(result);
        });
}

void Apply(Scenario& s, const std::string& section, const std::string& key, const std::string& value)
{
    // Keys before any section line have an empty section and match no branch, so they are dropped.
    if (section == "device")
        ApplyDevice(s, key, value);
    else if (section == "film" && key == "frames")
        ReadInt(value, &s.frames, 1, 1 << 24);
    else if (section == "film" && key == "loaded")
        ReadInt(value, &s.loaded, 0, 1);
    else if ((section == "film" && (key == "content" || key == "seed")) || section == "defects" ||
             (section == "truth" && key == "file"))
        s.reel.Apply(key, value);
    else if (section == "timing" && key == "rate")
        s.rate = value == "fast" ? Scenario::Rate::Fast : Scenario::Rate::Realistic;
    else if (section == "faults")
        ApplyFaults(s, key, value);
    else if (section == "trace" && key == "file")
        s.traceFile = value;
    else if (section == "drive" && key == "folder")
        s.driveFolder = value;
}

}  // namespace

Scenario Scenario::Parse(const std::string& text)
{
    Scenario scenario;
    std::stringstream stream(text);
    std::string line, section;
    while (std::getline(stream, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A line counts as a section header only when it both starts with '[' and ends with ']'.
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='; lines without '=' are
        // skipped.
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            Apply(scenario, section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return scenario;
}

bool Scenario::Load(const std::string& path, Scenario* scenario)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::stringstream text;
    text << file.rdbuf();
    *scenario = Parse(text.str());
    // This step needs the folder, so it runs after Parse. Content for which Stripes() or Scenes()
    // is true stays as written; "reel.bin" in /data/s.ini becomes /data/reel.bin.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    ReelSettings& reel = scenario->reel;
    if (!reel.Stripes() && !reel.Scenes() && std::filesystem::path(reel.content).is_relative())
        reel.content = (folder / reel.content).string();
    if (!reel.truthFile.empty() && std::filesystem::path(reel.truthFile).is_relative())
        reel.truthFile = (folder / reel.truthFile).string();
    return true;
}
