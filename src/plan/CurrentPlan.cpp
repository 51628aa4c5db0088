#include "plan/CurrentPlan.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "settings/AppPaths.h"
#include "plan/AtomicFile.h"
#include "settings/Settings.h"

namespace Global {
CurrentPlan g_plan;
}

namespace {

const char kPlanFileName[] = "plan.ini";
const char kCaptureFolderPrefix[] = "ImageData";
const char kSourceFolderPrefix[] = "ImageSource";
constexpr int kFrameDigits = 8;

bool SourceKeeping()
{
    return Global::g_settings.debugSaveImage == 1;
}

// Every "*.*" file of the folder, then the folder itself; failures are ignored.
void RemoveFolderWithFiles(const wxString& folder)
{
    wxArrayString files;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &files, "*.*", wxDIR_FILES | wxDIR_HIDDEN);
    for (const wxString& f : files)
        wxRemoveFile(f);
    wxLogNull quiet;
    wxRmdir(folder);
}

}  // namespace

long CurrentPlan::FrameNumberOf(const wxString& fileName, const wxString& prefix)
{
    wxString digits;
    if (!fileName.StartsWith(prefix, &digits) || !digits.EndsWith(".jpg", &digits))
        return -1;
    unsigned long n = 0;
    if (digits.length() < static_cast<size_t>(kFrameDigits) || !digits.IsNumber() || !digits.ToULong(&n) ||
        n >= static_cast<unsigned long>(kFrameCounterLimit))
        return -1;
    return static_cast<long>(n);
}

namespace {

// Highest frame number of the plan's frame files in one folder, or -1.
long HighestFrameIn(const wxString& folder, const wxString& prefix)
{
    wxDir dir(folder);
    long highest = -1;
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name))
        highest = std::max(highest, CurrentPlan::FrameNumberOf(name, prefix));
    return highest;
}

// The frame files of a plan's capture folders: with the given prefix, and with another
// (a numbered "*.jpg" that is not one of the diagnostic pictures).
struct FrameFilesSeen {
    bool named = false;
    bool other = false;
};

bool IsOtherFrameFile(const wxString& fileName)
{
    wxString stem;
    if (!fileName.EndsWith(".jpg", &stem) || stem.length() < static_cast<size_t>(kFrameDigits) ||
        !stem.Right(kFrameDigits).IsNumber())
        return false;
    return !stem.StartsWith("Failed") && !stem.StartsWith("IMG");
}

// The capture's own diagnostic pictures: "IMG", "Failed" or "Failed(N)" with a frame
// number.
bool IsDiagnosticPicture(const wxString& fileName)
{
    wxString repeat;
    if (CurrentPlan::FrameNumberOf(fileName, "IMG") >= 0 || CurrentPlan::FrameNumberOf(fileName, "Failed") >= 0)
        return true;
    return fileName.StartsWith("Failed(", &repeat) && repeat.Find(')') > 0 &&
           repeat.BeforeFirst(')').IsNumber() &&
           CurrentPlan::FrameNumberOf(repeat.AfterFirst(')'), "") >= 0;
}

// A folder without frames loses the capture's diagnostic pictures, then itself when
// nothing else is left in it.
void RemoveFolderIfOnlyOurs(const wxString& folder)
{
    wxArrayString files;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &files, "*.jpg", wxDIR_FILES);
    for (const wxString& f : files) {
        if (IsDiagnosticPicture(wxFileName(f).GetFullName()))
            wxRemoveFile(f);
    }
    wxRmdir(folder);
}

FrameFilesSeen FrameFilesIn(const wxString& planFolder, const wxString& prefix)
{
    FrameFilesSeen seen;
    for (int i : CurrentPlan::CaptureFolderNumbers(planFolder)) {
        wxDir dir(planFolder + CurrentPlan::CaptureFolderName(i));
        wxString name;
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name)) {
            if (CurrentPlan::FrameNumberOf(name, prefix) >= 0)
                seen.named = true;
            else if (IsOtherFrameFile(name))
                seen.other = true;
        }
    }
    return seen;
}

// The plan file's text without a byte-order mark; false for a file that cannot be read
// or is far larger than any plan.
bool ReadPlanText(const wxString& path, std::string& text, wxString& problem)
{
    const wxULongLong size = wxFileName::GetSize(path);
    if (size == wxInvalidSize) {
        problem = "the plan file cannot be read: " + path;
        return false;
    }
    if (size.GetValue() > CurrentPlan::kMaxPlanFileBytes) {
        problem = wxString::Format("%s is not a plan file (%llu bytes)", path,
                                   static_cast<unsigned long long>(size.GetValue()));
        return false;
    }
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in) {
        problem = "the plan file cannot be read: " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return true;
}

// 0 is 18 frames per second, any other number 24: kept as 0 or 1, so a wild value never
// overflows when it is written back. Not a number reads as the default, 0.
int ReadFrameRate(wxFileConfig& config)
{
    long long rate = 0;
    return config.Read("/FrameRate", wxString("0")).Trim().Trim(false).ToLongLong(&rate) && rate != 0 ? 1 : 0;
}

// FrameRate's 18 or 24, unless the keys of the other speeds say more; words this version
// does not know leave the speed as FrameRate says and play at the film's speed.
FilmSpeed ReadSpeed(wxFileConfig& config)
{
    FilmSpeed speed(ReadFrameRate(config) != 0 ? FilmSpeed::Rate::k24 : FilmSpeed::Rate::k18);
    FilmSpeed::ParseRate(config.Read("/FilmSpeed", wxString()).Trim().Trim(false).utf8_string(), speed.rate);
    FilmSpeed::ParseConversion(config.Read("/ConvertTo", wxString()).Trim().Trim(false).utf8_string(),
                               speed.conversion);
    return speed;
}

// A missing key (a plan file of an older version) or a word this version does not know
// reads as AVI.
MovieFormat ReadMovieFormat(wxFileConfig& config)
{
    MovieFormat format = MovieFormat::kAvi;
    ParseMovieFormat(config.Read("/MovieFormat", wxString()), format);
    return format;
}

// A number from 0 to highest; anything else reads as 0.
int ReadCounter(wxFileConfig& config, const char* key, int highest)
{
    long value = 0;
    if (!config.Read(key, &value) || value < 0 || value > highest)
        return 0;
    return static_cast<int>(value);
}

}  // namespace

wxString CurrentPlan::PlanName() const
{
    std::lock_guard hold(m_lock);
    return m_planName;
}

int CurrentPlan::FrameRate() const
{
    std::lock_guard hold(m_lock);
    return m_speed.rate == FilmSpeed::Rate::k24 ? 1 : 0;
}

FilmSpeed CurrentPlan::Speed() const
{
    std::lock_guard hold(m_lock);
    return m_speed;
}

void CurrentPlan::SetSpeed(const FilmSpeed& speed)
{
    std::lock_guard hold(m_lock);
    m_speed = speed;
}

int CurrentPlan::FrameCounter() const
{
    std::lock_guard hold(m_lock);
    return m_frameCounter;
}

int CurrentPlan::DirCounter() const
{
    std::lock_guard hold(m_lock);
    return m_dirCounter;
}

bool CurrentPlan::PlanSaved() const
{
    std::lock_guard hold(m_lock);
    return m_planSaved;
}

MovieFormat CurrentPlan::Format() const
{
    std::lock_guard hold(m_lock);
    return m_format;
}

void CurrentPlan::SetFormat(MovieFormat format)
{
    std::lock_guard hold(m_lock);
    m_format = format;
}

wxString CurrentPlan::Restore() const
{
    std::lock_guard hold(m_lock);
    return m_restore;
}

void CurrentPlan::SetRestore(const wxString& steps)
{
    std::lock_guard hold(m_lock);
    m_restore = steps;
}

void CurrentPlan::SetPlanName(const wxString& name)
{
    std::lock_guard hold(m_lock);
    m_planName = name;
}

void CurrentPlan::SetFrameRate(int rate)
{
    std::lock_guard hold(m_lock);
    m_speed.rate = rate != 0 ? FilmSpeed::Rate::k24 : FilmSpeed::Rate::k18;
}

void CurrentPlan::SetFrameCounter(int counter)
{
    std::lock_guard hold(m_lock);
    m_frameCounter = counter;
}

void CurrentPlan::SetDirCounter(int counter)
{
    std::lock_guard hold(m_lock);
    m_dirCounter = counter;
}

void CurrentPlan::SetPlanSaved(bool saved)
{
    std::lock_guard hold(m_lock);
    m_planSaved = saved;
}

void CurrentPlan::ResetPlan()
{
    std::lock_guard hold(m_lock);
    m_planName.clear();
    m_speed = FilmSpeed();
    m_frameCounter = m_dirCounter = 0;
    m_planSaved = false;
    m_format = MovieFormat::kAvi;
    m_restore.clear();
    Global::g_paths.planFile.clear();
}

bool CurrentPlan::SavePlanFile()
{
    std::lock_guard hold(m_lock);
    return WritePlanLocked(true);
}

bool CurrentPlan::WritePlanLocked(bool durable)
{
    const wxString& path = Global::g_paths.planFile;
    if (path.empty())
        return false;
    wxMemoryInputStream nothing("", 0);
    wxFileConfig config(nothing, wxConvUTF8);
    config.SetExpandEnvVars(false);
    config.Write("/PlanName", m_planName);
    config.Write("/FrameRate", m_speed.rate == FilmSpeed::Rate::k24 ? 1 : 0);
    config.Write("/FrameCounter", m_frameCounter);
    config.Write("/DirCounter", m_dirCounter);
    // An AVI plan's file stays as every earlier version wrote it.
    if (m_format != MovieFormat::kAvi)
        config.Write("/MovieFormat", MovieFormatWord(m_format));
    // Likewise a plan without restoration.
    if (!m_restore.empty())
        config.Write("/Restore", m_restore);
    // Likewise a plan at 18 or 24 played at that speed.
    if (m_speed.rate == FilmSpeed::Rate::k16 || m_speed.rate == FilmSpeed::Rate::k16Two3)
        config.Write("/FilmSpeed", wxString::FromUTF8(FilmSpeed::RateWord(m_speed.rate)));
    if (m_speed.conversion != FilmSpeed::Conversion::kNone)
        config.Write("/ConvertTo", wxString::FromUTF8(FilmSpeed::ConversionWord(m_speed.conversion)));
    wxMemoryOutputStream text;
    const wxStreamBuffer* buffer = text.GetOutputStreamBuffer();
    // Only a write that reached the disk counts: an unsaved plan is written again at close.
    m_planSaved = config.Save(text, wxConvUTF8) &&
                  AtomicFile::Write(path, buffer->GetBufferStart(), buffer->GetIntPosition(), durable);
    return m_planSaved;
}

bool CurrentPlan::LoadPlanFile(const wxString& path, wxString* problem)
{
    wxString why;
    const bool loaded = LoadPlanText(path, why);
    if (!loaded && !why.empty()) {
        wxLogStatus("CurrentPlan: %s", why);
        if (problem)
            *problem = why;
    }
    return loaded;
}

bool CurrentPlan::LoadPlanText(const wxString& path, wxString& problem)
{
    if (path.empty() || !wxFileName::FileExists(path)) {
        problem = "no plan file at " + path;
        return false;
    }
    std::string text;
    if (!ReadPlanText(path, text, problem))
        return false;
    wxLogNull quiet;  // a damaged file reads as defaults, without a message per line
    wxMemoryInputStream in(text.data(), text.size());
    wxFileConfig config(in, wxConvUTF8);
    // "$NAME" in a plan name is part of the name, never an environment variable.
    config.SetExpandEnvVars(false);
    wxString name = config.Read("/PlanName", wxString());
    if (name.empty() && !RecoverPlanName(path, name, problem))
        return false;
    // The name becomes part of every frame file's path: one that could lead out of the
    // capture folder, or not fit a file name, is never used.
    if (!CheckPlanName(name, problem)) {
        problem = path + ": " + problem;
        return false;
    }
    std::lock_guard hold(m_lock);
    Global::g_paths.planFile = path;
    m_planName = name;
    m_speed = ReadSpeed(config);
    m_frameCounter = ReadCounter(config, "/FrameCounter", kFrameCounterLimit);
    m_dirCounter = ReadCounter(config, "/DirCounter", 0x7FFFFFFF);
    m_format = ReadMovieFormat(config);
    m_restore = config.Read("/Restore", wxString()).Trim().Trim(false);
    m_planSaved = false;
    RaiseCountersLocked();
    return true;
}

// A plan file without a name (emptied or damaged): the frames are named after the plan,
// and every plan is created in a folder of its name. Frame files of some other name and
// none of the folder's mean the name cannot be told.
bool CurrentPlan::RecoverPlanName(const wxString& path, wxString& name, wxString& problem)
{
    const wxFileName file(path);
    const wxString folder = file.GetPathWithSep();
    const wxString candidate = file.GetDirCount() ? file.GetDirs().Last() : wxString();
    if (!CheckPlanName(candidate, problem)) {
        problem = path + " has no plan name, and the folder's name cannot be one: " + problem;
        return false;
    }
    const FrameFilesSeen seen = FrameFilesIn(folder, candidate);
    if (seen.other && !seen.named) {
        problem = path + " has no plan name, and the frame files are not named after the plan folder";
        return false;
    }
    wxLogStatus("CurrentPlan: %s has no plan name; the folder's name %s is taken", path, candidate);
    name = candidate;
    return true;
}

bool CurrentPlan::CheckPlanName(const wxString& name, wxString& problem)
{
    if (name.empty()) {
        problem = "the plan name is empty";
        return false;
    }
    if (name.find_first_of("\\/:*?\"<>") != wxString::npos || name == "." || name == "..") {
        problem = "the plan name may not contain any of \\/:*?\"<>";
        return false;
    }
    if (name.utf8_string().size() > kMaxPlanNameBytes) {
        problem = wxString::Format("the plan name is longer than %zu bytes", kMaxPlanNameBytes);
        return false;
    }
    return true;
}

void CurrentPlan::DeletePlanFrames()
{
    std::lock_guard hold(m_lock);
    for (int i = 0; i < m_dirCounter; ++i) {
        const wxString folder = PlanFolderLocked() + CaptureFolderName(i);
        if (wxDir::Exists(folder))
            RemoveFolderWithFiles(folder);
        if (SourceKeeping())
            RemoveFolderWithFiles(PlanFolderLocked() + SourceFolderName(i));
    }
    m_dirCounter = 0;
    m_frameCounter = 0;
}

CurrentPlan::FramesKept CurrentPlan::DeleteCombinedFrames(const std::vector<wxString>& framesInMovie)
{
    std::lock_guard hold(m_lock);
    const wxString planFolder = PlanFolderLocked();
    FramesKept kept;
    int notDeletedFiles = 0;  // of those not deleted, the ones counted among the frames left
    wxLogNull quiet;  // a frame that cannot go is counted and reported by the caller
    for (const wxString& frame : framesInMovie) {
        const wxFileName name(frame);
        // The source picture of a frame carries the frame's name in the source folder
        // of the same number.
        wxString number;
        if (SourceKeeping() && name.GetDirCount() > 0 && name.GetDirs().Last().StartsWith(kCaptureFolderPrefix, &number))
            wxRemoveFile(planFolder + kSourceFolderPrefix + number + wxFileName::GetPathSeparator() +
                         name.GetFullName());
        if (!wxRemoveFile(frame) && wxFileName::Exists(frame)) {
            ++kept.notDeleted;
            notDeletedFiles += wxFileExists(frame) ? 1 : 0;
        }
    }
    int frames = 0;
    bool folderLeft = false;
    for (int i : CaptureFolderNumbers(planFolder)) {
        const wxString folder = planFolder + CaptureFolderName(i);
        const int framesLeft = FramesIn(folder);
        frames += framesLeft;
        // Only a folder left empty goes: notes, retouched copies and whatever else a
        // person put there stay with it.
        if (framesLeft == 0)
            RemoveFolderIfOnlyOurs(folder);
        if (SourceKeeping())
            wxRmdir(planFolder + SourceFolderName(i));
        folderLeft = folderLeft || wxDir::Exists(folder);
    }
    kept.notInMovie = frames - notDeletedFiles;
    if (!folderLeft)
        m_dirCounter = m_frameCounter = 0;
    return kept;
}

int CurrentPlan::FramesIn(const wxString& folder) const
{
    wxDir dir(folder);
    int frames = 0;
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name)) {
        if (FrameNumberOf(name, m_planName) >= 0 || IsOtherFrameFile(name))
            ++frames;
    }
    return frames;
}

void CurrentPlan::RaiseCountersToFiles()
{
    std::lock_guard hold(m_lock);
    RaiseCountersLocked();
}

void CurrentPlan::RaiseCountersLocked()
{
    const wxString planFolder = PlanFolderLocked();
    if (planFolder.empty())
        return;
    int highestFolder = -1;
    long highestFrame = -1;
    for (int i : CaptureFolderNumbers(planFolder)) {
        highestFolder = i;
        highestFrame = std::max(highestFrame, HighestFrameIn(planFolder + CaptureFolderName(i), m_planName));
    }
    if (highestFrame >= m_frameCounter) {
        wxLogStatus("CurrentPlan: frame counter %d raised to %ld, past the files on disk", m_frameCounter,
                    highestFrame + 1);
        m_frameCounter = static_cast<int>(highestFrame + 1);
    }
    if (highestFolder >= m_dirCounter && highestFolder < 0x7FFFFFFF)
        m_dirCounter = highestFolder + 1;
}

bool CurrentPlan::OpenNextCaptureFolder()
{
    std::lock_guard hold(m_lock);
    if (Global::g_paths.planFile.empty()) {
        wxLogStatus("CurrentPlan: no plan file, so no capture folder");
        return false;
    }
    RaiseCountersLocked();
    if (m_dirCounter == 0x7FFFFFFF) {
        wxLogStatus("CurrentPlan: the plan has no capture folder number left");
        return false;
    }
    const wxString capture = PlanFolderLocked() + CaptureFolderName(m_dirCounter);
    if (!wxDir::Exists(capture) && !wxFileName::Mkdir(capture, 0777)) {
        wxLogStatus("CurrentPlan: cannot create %s", capture);
        return false;
    }
    Global::g_paths.captureDir = capture;
    if (SourceKeeping()) {
        const wxString source = PlanFolderLocked() + SourceFolderName(m_dirCounter);
        if (!wxDir::Exists(source))
            wxFileName::Mkdir(source, 0777);
        Global::g_paths.sourceDir = source;
    }
    ++m_dirCounter;
    WritePlanLocked(true);
    return true;
}

int CurrentPlan::FrameSaved()
{
    std::lock_guard hold(m_lock);
    if (m_frameCounter >= kFrameCounterLimit) {
        wxLogStatus("CurrentPlan: the frame counter is at its limit %d and stays there", m_frameCounter);
        return -1;
    }
    ++m_frameCounter;
    if (!WritePlanLocked(false)) {
        wxLogStatus("CurrentPlan: plan file not updated at frame %d", m_frameCounter);
        return -1;
    }
    return m_frameCounter;
}

bool CurrentPlan::FrameNumberLeft() const
{
    std::lock_guard hold(m_lock);
    return m_frameCounter < kFrameCounterLimit;
}

wxString CurrentPlan::PlanFolder() const
{
    std::lock_guard hold(m_lock);
    return PlanFolderLocked();
}

wxString CurrentPlan::PlanFolderLocked() const
{
    if (Global::g_paths.planFile.empty())
        return wxString();
    return wxFileName(Global::g_paths.planFile).GetPathWithSep();
}

wxString CurrentPlan::CaptureFolder(int number) const
{
    return PlanFolder() + CaptureFolderName(number);
}

wxString CurrentPlan::SourceFolder(int number) const
{
    return PlanFolder() + SourceFolderName(number);
}

wxString CurrentPlan::PlanFileIn(const wxString& folder)
{
    return wxFileName(folder, kPlanFileName).GetFullPath();
}

wxString CurrentPlan::CaptureFolderName(int number)
{
    return wxString::Format("%s%03d", kCaptureFolderPrefix, number);
}

std::vector<int> CurrentPlan::CaptureFolderNumbers(const wxString& planFolder)
{
    std::vector<int> numbers;
    wxLogNull quiet;  // a plan folder that is not there has no capture folders
    wxDir dir(planFolder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxString(kCaptureFolderPrefix) + "*", wxDIR_DIRS); more;
         more = dir.GetNext(&name)) {
        const wxString digits = name.Mid(sizeof kCaptureFolderPrefix - 1);
        unsigned long n = 0;
        if (digits.length() >= 3 && digits.IsNumber() && digits.ToULong(&n) && n < 0x7FFFFFFF &&
            CaptureFolderName(static_cast<int>(n)) == name)
            numbers.push_back(static_cast<int>(n));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

wxString CurrentPlan::SourceFolderName(int number)
{
    return wxString::Format("%s%03d", kSourceFolderPrefix, number);
}

wxString CurrentPlan::FrameFileName(const wxString& prefix, int number)
{
    return wxString::Format("%s%08d.jpg", prefix, number);
}
