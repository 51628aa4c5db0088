/*
 * Formats the digitizer's values as About text; Description joins the helpers one entry per line
 * and shows Unknown for values that were not read.
 */
#include "gui/main/AboutText.h"

#include <wx/intl.h>

wxString AboutText::Version(int plusModel)
{
    return wxString::Format("2.2(C%d)", plusModel);
}

wxString AboutText::Firmware(int version)
{
    // The upper twelve bits give the part before the point and the lower twelve give at least
    // three digits: 0x2003 splits into 2 and 3, giving "2.003".
    return wxString::Format("%d.%.03d", (version >> 12) & 0xFFF, version & 0xFFF);
}

wxString AboutText::HoleWidth(int thousandths)
{
    wxString text = wxString::Format("%04d", thousandths);
    // Padding to four digits keeps at least one digit before the point: 523 becomes "0523", then
    // "0.523".
    text.insert(text.length() - 3, ".");
    return text;
}

wxString AboutText::Duration(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05". Hours are not
    // wrapped at 24.
    return wxString::Format("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

wxString AboutText::Unknown()
{
    return _("unknown");
}

wxString AboutText::Description(const Values& values)
{
    wxString text;
    text << "Firmware: " << Firmware(values.firmware) << "\n";
    text << "SN: " << values.serial << "\n";
    // A read that failed leaves -1 (no digitizer: 0); neither is a value to show.
    text << "DPI: " << (values.dpi > 0 ? wxString::Format("%ld", values.dpi) : Unknown()) << "\n";
    text << "Hole: " << (values.holeWidth > 0 ? HoleWidth(values.holeWidth) : Unknown());
    if (values.captureShown) {
        text << "\n" << "Captured frames: " << wxString::Format("%u", values.capturedFrames);
        text << "\n" << "Captured time: " << Duration(values.capturedSeconds);
    }
    return text;
}
