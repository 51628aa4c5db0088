// The lines of the About box, built from the digitizer's values without a window.
#pragma once

#include <wx/string.h>

#include <cstdint>

class AboutText {
public:
    struct Values {
        int plusModel = 0;
        int firmware = 0;
        wxString serial;
        long dpi = 0;
        int holeWidth = 0;           // thousandths of a millimetre
        bool captureShown = false;   // the film capture page is shown
        uint32_t capturedFrames = 0;  // the digitizer's frame number of the last picture
        int capturedSeconds = 0;
    };

    static wxString Version(int plusModel);            // "2.2(C1)"
    static wxString Description(const Values& values);  // one entry per line
    static wxString Firmware(int version);             // 0x2003 -> "2.003"
    static wxString HoleWidth(int thousandths);        // 523 -> "0.523", 12345 -> "12.345"
    static wxString Duration(int seconds);             // "hh:mm:ss"
    static wxString Unknown();                         // shown for a value that could not be read
};
