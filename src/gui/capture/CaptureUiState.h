// The film capture page's four states and what each one allows: which controls are on,
// the capture button's label, and whether the main window's Exit may be used. The page
// applies the row; the frame locating step alone switches the capture button on in Ready.
#pragma once

#include <wx/intl.h>

enum class CaptureUiState : int { Ready = 0, Capturing = 1, Offline = 2, DeviceBusy = 3 };

struct CaptureControls {
    bool overlayEditing = false;  // dragging the crop rectangles and their handles
    bool moveButtons = false;     // Up, Down
    bool whiteTone = false;
    bool captureToggle = false;
    const char* toggleLabel = wxTRANSLATE("Capture");  // marked, translated where shown
    bool settings = false;                // calibration, Auto, Auto Contrast, Adjust Frame
    bool brightnessSlider = false;
    bool backNext = false;
    bool mainExit = false;

    // The row of a state; the slider follows "Auto" in Ready only.
    static CaptureControls For(CaptureUiState state, bool autoBrightness);
};
