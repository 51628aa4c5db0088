// What the frame intake needs from the rest of the program: the delegate's mode and
// model, the image adjustments, the plan's counter and the preview control. The program
// plugs in ProgramIntakeHost; the intake never reaches further.
#pragma once

#include "capture/PendingAdjustment.h"

class wxImage;
class wxString;

class IIntakeHost {
public:
    virtual int ScanMode() = 0;  // 1 preview, 2 capture
    virtual int FirmwareVersion() = 0;
    virtual bool IsPlusModel() = 0;
    // Tells the scanner that too many stills were lost (private value 14 := 1).
    virtual void SignalLostStills() = 0;
    // Shading correction and white balance in place (the adjustments' mode 3).
    virtual void AdjustImage(wxImage& image) = 0;
    // The same adjustments added to what the picture already owes (its pixels) and done
    // with them as its pixels are needed; here all of it at once.
    virtual void DeferAdjustment(wxImage& image, PendingAdjustment& owed)
    {
        owed.CoverAll();
        AdjustImage(image);
    }
    virtual int FrameCounter() = 0;
    virtual void RepaintPreview() = 0;
    // Saves a picture as the program saves every JPEG file.
    virtual bool SavePicture(const wxImage& image, const wxString& path) = 0;
    // Called with every frame on the library's streaming thread: a crash there is reported too.
    virtual void EnterStreamingThread() {}

protected:
    ~IIntakeHost() = default;
};
