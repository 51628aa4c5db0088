#include "plan/CurrentPlan.h"

#include <algorithm>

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

// The number n of "<prefix>NNNNNNNN.jpg" (eight or more digits), or -1.
long FrameNumberOf(const wxString& fileName, const wxString& prefix)
{
    wxString digits;
    if (!fileName.StartsWith(prefix, &digits) || !digits.EndsWith(".jpg", &digits))
        return -1;
    unsigned long n = 0;
    if (digits.length() < static_cast<size_t>(kFrameDigits) || !digits.IsNumber() || !digits.ToULong(&n) ||
        n >= 0x7FFFFFFF)
        return -1;
    return static_cast<long>(n);
}

// Highest frame number of the plan's frame files in one folder, or -1.
long HighestFrameIn(const wxString& folder, const wxString& prefix)
{
    wxDir dir(folder);
    long highest = -1;
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more; more = dir.GetNext(&name))
        highest = std::max(highest, FrameNumberOf(name, prefix));
    return highest;
}

int ReadCounter(wxFileConfig& config, const char* key, int limit)
{
    long value = 0;
    if (!config.Read(key, &value) || value < 0 || value >= limit)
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
    return m_frameRate;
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

void CurrentPlan::SetPlanName(const wxString& name)
{
    std::lock_guard hold(m_lock);
    m_planName = name;
}

void CurrentPlan::SetFrameRate(int rate)
{
    std::lock_guard hold(m_lock);
    m_frameRate = rate;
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
    m_frameRate = m_frameCounter = m_dirCounter = 0;
    m_planSaved = false;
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
    config.Write("/PlanName", m_planName);
    config.Write("/FrameRate", m_frameRate);
    config.Write("/FrameCounter", m_frameCounter);
    config.Write("/DirCounter", m_dirCounter);
    wxMemoryOutputStream text;
    m_planSaved = true;
    if (!config.Save(text, wxConvUTF8))
        return false;
    const wxStreamBuffer* buffer = text.GetOutputStreamBuffer();
    return AtomicFile::Write(path, buffer->GetBufferStart(), buffer->GetIntPosition(), durable);
}

bool CurrentPlan::LoadPlanFile(const wxString& path)
{
    if (path.empty() || !wxFileName::FileExists(path))
        return false;
    wxLogNull quiet;  // a damaged file reads as defaults, without a message per line
    wxFileInputStream in(path);
    if (!in.IsOk())
        return false;
    wxFileConfig config(in, wxConvUTF8);
    std::lock_guard hold(m_lock);
    Global::g_paths.planFile = path;
    m_planName = config.Read("/PlanName", wxString());
    m_frameRate = static_cast<int>(config.ReadLong("/FrameRate", 0));
    m_frameCounter = ReadCounter(config, "/FrameCounter", 0x7FFFFFFF);
    m_dirCounter = ReadCounter(config, "/DirCounter", kFolderCount);
    m_planSaved = false;
    RaiseCountersLocked();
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
    for (int i = 0; i < kFolderCount; ++i) {
        const wxString folder = planFolder + CaptureFolderName(i);
        if (!wxDir::Exists(folder))
            continue;
        highestFolder = i;
        highestFrame = std::max(highestFrame, HighestFrameIn(folder, m_planName));
    }
    if (highestFrame >= m_frameCounter) {
        wxLogStatus("CurrentPlan: frame counter %d raised to %ld, past the files on disk", m_frameCounter,
                    highestFrame + 1);
        m_frameCounter = static_cast<int>(highestFrame + 1);
    }
    // A wrapped folder counter (past 999) stays as it is: the frame counter alone
    // keeps new names apart from the old ones.
    if (highestFolder >= m_dirCounter && highestFolder + 1 < kFolderCount)
        m_dirCounter = highestFolder + 1;
}

bool CurrentPlan::OpenNextCaptureFolder()
{
    std::lock_guard hold(m_lock);
    RaiseCountersLocked();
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
    m_dirCounter = (m_dirCounter + 1) % kFolderCount;
    WritePlanLocked(true);
    return true;
}

int CurrentPlan::FrameSaved()
{
    std::lock_guard hold(m_lock);
    ++m_frameCounter;
    if (!WritePlanLocked(false)) {
        wxLogStatus("CurrentPlan: plan file not updated at frame %d", m_frameCounter);
        return -1;
    }
    return m_frameCounter;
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

wxString CurrentPlan::SourceFolderName(int number)
{
    return wxString::Format("%s%03d", kSourceFolderPrefix, number);
}

wxString CurrentPlan::FrameFileName(const wxString& prefix, int number)
{
    return wxString::Format("%s%08d.jpg", prefix, number);
}
