// A USB Video Class 1.0 camera on gadgetfs: answers the host's control requests on
// endpoint 0 (every control goes to the backend) and streams the backend's pictures over
// the bulk endpoint. Each picture goes out as one header-only payload, which stays queued
// while the host is not streaming, followed by payloads of at most kPayloadBytes.
//
// LeaveBus pulls the cable from the device's side: the controller lets go of the bus (its
// soft_connect), then the device unregisters, and it stays off the bus until SIGHUP plugs
// it back in, when it registers anew and the host enumerates it as a new device.
//
// Do not end the process while the host uses the device: closing gadgetfs with
// requests pending has crashed the guest kernel. Unauthorise the device first.
#pragma once

#include "UvcBackend.h"

#include <linux/usb/ch9.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UvcGadget {
public:
    struct Options {
        std::string gadgetfsFolder = "/dev/gadget";
        std::string udcClassFolder = "/sys/class/udc";
        int watchdogMs = 300;  // a payload write stuck this long: the host stopped mid-picture
        int verbosity = 1;     // 0 quiet, 1 events, 2 every control request
    };

    UvcGadget(UvcBackend& backend, Options options);
    // Runs until the controller file fails; the exit code for main.
    int Run();
    // Any thread: takes the device off the bus, as an unplugged cable, and plugs it back in
    // once it is off (as SIGHUP does).
    void LeaveBus();
    static void PlugBackIn();

#pragma pack(push, 1)
    struct StreamingControl {  // UVC 1.0 probe and commit: 26 bytes
        uint16_t hint;
        uint8_t formatIndex, frameIndex;
        uint32_t frameInterval;
        uint16_t keyFrameRate, pFrameRate, compQuality, compWindowSize, delay;
        uint32_t maxVideoFrameSize, maxPayloadTransferSize;
    };
#pragma pack(pop)

    struct Control {
        uint8_t entity, selector, length;
        const char* name;
        int standard;  // a UvcStandard, or -1 for the private channel's pan/tilt and roll
    };

private:
    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    bool OpenController();
    void EnableEndpoint();
    void HandleSetup(const usb_ctrlrequest& request);
    void HandleStandard(const usb_ctrlrequest& request);
    void HandleStreaming(const usb_ctrlrequest& request, unsigned selector);
    void HandleStreamingSet(unsigned selector, unsigned length);
    void HandleControl(const usb_ctrlrequest& request, unsigned entity, unsigned selector);
    bool ReadControl(const Control& control);
    bool ControlValue(const Control& control, unsigned request, uint8_t* data);
    uint8_t ControlInfo(const Control& control);
    void ReplyString(unsigned index, unsigned length);
    void Reply(const void* data, size_t length);
    void Ack();
    void Stall(bool in);
    int ReadData(void* data, size_t length);
    void FixStreamingControl(StreamingControl& control) const;
    void RequestAbort();
    bool WaitForEvents();
    std::string SoftConnectFile(const std::string& controller) const;
    bool SoftConnect(const char* command);
    void Unregister();
    void WaitForPlugIn();

    void StreamLoop();
    bool SendPicture(const std::vector<uint8_t>& picture, unsigned fid);
    int WriteEndpoint(const uint8_t* data, size_t length, bool payload);
    void WatchdogLoop();

    UvcBackend& backend_;
    const Options options_;
    std::vector<UvcStreamFormat> formats_;
    std::vector<Control> controls_;
    int ep0_ = -1;
    std::string softConnect_;  // found before the threads start, then only read
    uint8_t lastError_ = 0;
    unsigned lostRequests_ = 0;
    StreamingControl probe_{}, commit_{};

    std::mutex lock_;  // guards the stream state below
    std::condition_variable changed_;
    int endpoint_ = -1;
    bool committed_ = false;
    unsigned generation_ = 0;
    StreamingControl active_{};
    bool writing_ = false, abortRequested_ = false;
    bool leaving_ = false;   // LeaveBus asked; the control thread unregisters
    bool detach_ = false;    // the stream thread is to give up the endpoint
    double writeStarted_ = 0;
    pthread_t streamThread_{};
    std::thread stream_, watchdog_;
};
