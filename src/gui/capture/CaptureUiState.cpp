/*
 * Builds the row of enabled controls for a state, starting from all off with the label Capture.
 */
#include "gui/capture/CaptureUiState.h"

CaptureControls CaptureControls::For(CaptureUiState state, bool autoBrightness)
{
    CaptureControls row;
    switch (state) {
    case CaptureUiState::Ready:
        // The capture toggle stays off here; the frame locating step turns it on.
        row.overlayEditing = row.moveButtons = row.whiteTone = row.settings = true;
        row.brightnessSlider = !autoBrightness;
        row.backNext = row.mainExit = true;
        break;
    case CaptureUiState::Capturing:
        // The toggle stays on: it aborts the run.
        row.captureToggle = true;
        row.toggleLabel = wxTRANSLATE("Initialize...");
        row.backNext = true;
        break;
    case CaptureUiState::Offline:
        row.backNext = row.mainExit = true;
        break;
    case CaptureUiState::DeviceBusy:
        // A busy device leaves only the main window's Exit.
        row.mainExit = true;
        break;
    }
    return row;
}
