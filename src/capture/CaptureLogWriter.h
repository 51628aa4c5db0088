// The capture logs of the data folder: "full.log", "partial.log", "position.log" and
// "stuck.log". Lives with one capture worker and runs on its thread; remembers the
// previous still's hole position to spot a film that did not advance.
#pragma once

#include <wx/string.h>

struct CaptureLogEntry {
    int searchResult = 0;  // SearchROIs: 2 found, -5 off position, 0 nothing
    int frameCounter = 0;  // the plan's frame counter
    int scannerFrame = 0;  // the scanner's frame number
    int sensorStatus = 0;  // 2 = the film did not move
    int holeCentre = 0;    // centre row of the last hole, (Top + Bottom) / 2
};

class CaptureLogWriter {
public:
    explicit CaptureLogWriter(const wxString& dataDir);

    // The value sent to the scanner with PosFeedback for one still.
    static int PositionFeedback(int scannerFrame, int searchResult, int holeCentre);

    // Writes the logs for one exposure-type-1 still (everything after the position
    // feedback); a still with nothing found is not logged.
    void WriteCaptureLogs(const CaptureLogEntry& entry);
    void WriteStuckLog(int stuck, int miss, bool jammed);

    int SamePosRun() const { return samePosRun; }
    wxString LogPath(const char* name) const;

private:
    void WriteTable(const char* name, bool fresh, const char* header, const std::string& line);
    void WritePartial(const CaptureLogEntry& entry, int centre);
    void ResetStuckAndMisses();

    wxString dataDir;
    int prevHolePos = 0;
    int prevScannerFrame = 0;
    int prevFrameCounter = 0;
    int samePosRun = 1;
    bool startedFresh = false;  // the logs were emptied for this run at frame counter 0
};
