/*
 * Writes one capture worker's logs into the data folder. Each logged still adds a row to the full
 * and position tables, and a detail entry to partial.log while the hole position repeats;
 * WriteStuckLog appends to stuck.log. The first still at frame counter 0 rewrites the tables and
 * partial.log, empties stuck.log and deletes the miss pictures, and later stills append. The
 * previous hole position, both counters and the repeat run carry over between calls.
 */
#include "capture/CaptureLogWriter.h"

#include "capture/DiagnosticFiles.h"

#include <wx/dir.h>
#include <wx/filefn.h>

#include <atomic>

namespace {
// Counts every "partial.log" entry of the process.
std::atomic<int> partialSequence{1};

const char* kTime = "%H:%M:%S";
}

CaptureLogWriter::CaptureLogWriter(const wxString& dataDir) : dataDir(dataDir) {}

wxString CaptureLogWriter::LogPath(const char* name) const
{
    return DiagnosticFiles::Join(dataDir, name);
}

int CaptureLogWriter::PositionFeedback(int scannerFrame, int searchResult, int holeCentre)
{
    // Example: scanner frame 23 with result 2 gives 3 * 4096 + 1088 = 13376; with result -5, the
    // hole centre takes the place of 1088.
    const int centre = searchResult == -5 ? holeCentre : 1088;
    return (scannerFrame % 10) * 4096 + centre;
}

void CaptureLogWriter::WriteCaptureLogs(const CaptureLogEntry& entry)
{
    // Returning before the previous values are updated makes the next still compare with the last
    // logged one.
    if (entry.searchResult == 0)
        return;
    const int centre = entry.holeCentre;
    // The run counts consecutive logged stills with the same centre; the first call compares
    // against 0.
    samePosRun = centre == prevHolePos ? samePosRun + 1 : 1;
    // A new plan starts its logs once, at its first still: later stills at counter 0 (the
    // search found nothing yet) add to them instead of emptying them again.
    const bool fresh = entry.frameCounter == 0 && !startedFresh;
    startedFresh = startedFresh || fresh;

    const std::string full = DiagnosticFiles::Format(
        "%-10s\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "Time", "Algorithm", "SW-Counter", "HW-Counter", "HW-Stuck",
        "Hole-Pos");
    WriteTable("full.log", fresh, full.c_str(),
               DiagnosticFiles::Format("%-10s\t%-10d\t%-10d\t%-10d\t%-10d\t%-10d\n",
                                       DiagnosticFiles::LocalTime(kTime).c_str(), entry.searchResult,
                                       entry.frameCounter, entry.scannerFrame, entry.sensorStatus == 2 ? 1 : 0,
                                       centre));
    // partial.log is emptied before WritePartial, so a repeat found on the fresh still lands in
    // the new file.
    if (fresh)
        DiagnosticFiles::Rewrite(LogPath("partial.log"), std::string());
    // Example: centres 500 and then 500 give a run of 2, and each further still at 500 adds
    // another entry.
    if (samePosRun >= 2)
        WritePartial(entry, centre);
    const std::string position = DiagnosticFiles::Format("%-10s\t%-s\n", "Time", "Position");
    WriteTable("position.log", fresh, position.c_str(),
               DiagnosticFiles::Format("%-10s\t%-d\n", DiagnosticFiles::LocalTime(kTime).c_str(), centre));
    if (fresh)
        ResetStuckAndMisses();

    prevHolePos = centre;
    prevScannerFrame = entry.scannerFrame;
    prevFrameCounter = entry.frameCounter;
}

void CaptureLogWriter::WriteTable(const char* name, bool fresh, const char* header, const std::string& line)
{
    if (fresh)
        DiagnosticFiles::Rewrite(LogPath(name), header + line);
    else
        DiagnosticFiles::Append(LogPath(name), line);
}

void CaptureLogWriter::WritePartial(const CaptureLogEntry& entry, int centre)
{
    // The sequence is process-wide, so entry numbers keep rising across writers and are not reset
    // when the file is emptied.
    std::string text = DiagnosticFiles::LocalTime("%X") + ": [ " + std::to_string(partialSequence++) + " ]\n";
    text += "Prev software counter: " + std::to_string(prevFrameCounter) + "\n";
    text += "Curr software counter: " + std::to_string(entry.frameCounter) + "\n";
    text += "Prev firmware counter: " + std::to_string(prevScannerFrame) + "\n";
    text += "Curr firmware counter: " + std::to_string(static_cast<unsigned>(entry.scannerFrame)) + "\n";
    text += "Prev hole position   : " + std::to_string(prevHolePos) + "\n";
    text += "Curr hole position   : " + std::to_string(centre) + "\n";
    text += "Continuous           : " + std::to_string(samePosRun) + "\n\n";
    DiagnosticFiles::Append(LogPath("partial.log"), text);
}

void CaptureLogWriter::ResetStuckAndMisses()
{
    DiagnosticFiles::Rewrite(LogPath("stuck.log"), std::string());
    wxArrayString misses;
    // Only files directly in the data folder that match miss_*.jpg are removed.
    wxDir::GetAllFiles(dataDir, &misses, "miss_*.jpg", wxDIR_FILES);
    for (const wxString& miss : misses)
        wxRemoveFile(miss);
}

void CaptureLogWriter::WriteStuckLog(int stuck, int miss, bool jammed)
{
    std::string text = DiagnosticFiles::LocalTime("%X") + ":\n";
    text += "Roll film stuck continuously: " + std::to_string(stuck) + "\n";
    text += "Roll film miss  continuously: " + std::to_string(miss) + "\n";
    if (jammed)
        text += "\n [ stuck! ] \n";
    text += "\n";
    DiagnosticFiles::Append(LogPath("stuck.log"), text);
}
