/*
 * Decides whether free space allows a capture, asking the prompt only when CheckDisk reports less
 * than enough.
 */
#include "gui/capture/CaptureDiskCheck.h"

#include "app/CaptureSession.h"

bool CaptureDiskCheck::Passes(double freeGiB, Prompt& prompt)
{
    // A negative value means the space could not be read.
    if (freeGiB < 0)
        return true;
    const CaptureSession::DiskCheck check = CaptureSession::CheckDisk(freeGiB);
    if (check == CaptureSession::DiskCheck::Enough)
        return true;
    if (!prompt.AskContinue())
        return false;
    if (check == CaptureSession::DiskCheck::Under5) {
        prompt.TellRefused();
        return false;
    }
    return true;
}
