// The disk check before a capture: under 12 GiB free the user is asked whether to go on
// (a whole reel may not fit); under 5 GiB the capture is refused, also after a Yes. Free
// space that cannot be read does not block a capture.
#pragma once

class CaptureDiskCheck {
public:
    class Prompt {
    public:
        virtual bool AskContinue() = 0;  // the 12 GiB question; true for Yes
        virtual void TellRefused() = 0;  // the 5 GiB message

    protected:
        ~Prompt() = default;
    };

    static bool Passes(double freeGiB, Prompt& prompt);
};
