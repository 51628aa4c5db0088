// Plugs the frame intake and the frame search into the controller delegate, as both the
// window and the command line need it: the frame callback, the lost-still watch, the
// intake host, the scanner behind the search; and once a graph is open, the model, the
// serial number that names the calibration picture and the stored search values. One
// instance at a time is active; GUI (or main) thread only.
#pragma once

#include "app/DelegateSearchScanner.h"
#include "app/ProgramCaptureServices.h"

class IntakeBinding {
public:
    IntakeBinding() = default;
    ~IntakeBinding();  // unplugs
    IntakeBinding(const IntakeBinding&) = delete;
    IntakeBinding& operator=(const IntakeBinding&) = delete;

    // Call before the library delivers frames; makes this the active binding.
    void Plug();
    void Unplug();
    // After a graph was opened in preview mode (the private channel answers only then).
    void PreviewStarted();

    ProgramCaptureServices& Services() { return services; }
    // The plugged binding, null when none is.
    static IntakeBinding* Active();

private:
    ProgramCaptureServices services;
    DelegateSearchScanner searchScanner;
    bool plugged = false;
};
