// Jam and miss detection over consecutive stills of one capture run: counts stills that
// report "film did not move" and those of them in which nothing was found, and decides
// when the film is jammed. Runs on the capture worker's thread.
#pragma once

#include "capture/CaptureLogWriter.h"

#include <wx/string.h>

struct JamCheckInput {
    int sensorStatus = 0;   // 2 = the film did not move
    int searchResult = 0;   // of this still's search
    int firmware = 0;       // the scanner's firmware version
    int frameCounter = 0;   // the plan's frame counter
    int goodFailRun = 0;    // both exposures agreed this often in a row
    int stuckLimit = 3;     // "/Debug/StuckLimit"
    int previewFrame = 0;   // the last published information record, for the debug lines
    int previewExposure = 0;
};

struct JamVerdict {
    bool jammed = false;
    wxString missPicture;  // when set, the still is to be saved under this path
};

class JamWatch {
public:
    explicit JamWatch(CaptureLogWriter& logs);

    JamVerdict CheckJammed(const JamCheckInput& in);
    void Clear();
    int StuckCount() const { return stuckCount; }
    int MissCount() const { return missCount; }

private:
    void WriteDebugLines(const JamCheckInput& in, bool stuck);

    CaptureLogWriter& logs;
    int stuckCount = 0;
    int missCount = 0;
};
