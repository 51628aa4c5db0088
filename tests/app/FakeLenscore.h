// A small stand-in for the controller at the library seam: a scripted device list, a map of
// private values, a still to hand out, and a journal of the calls that matter to the
// delegate. Everything else answers as a controller without a graph.
#pragma once

#include "ILenscore.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Tests fill the public script fields before the code under test runs, then read the journal
// fields afterwards; the graph state and pending polls stay private and change only through the
// graph calls.
class FakeLenscore : public ILenscore {
public:
    // The destructor raises the optional `destroyed` flag so a test can see when the owner deletes
    // the fake, and frees `still.pixels` with `delete[]`, so a scripted still buffer must come
    // from `new[]`.
    ~FakeLenscore() override
    {
        if (destroyed)
            *destroyed = true;
        delete[] still.pixels;
    }

    // Script.
    DeviceList devices;
    std::map<int32_t, int32_t> privates;  // readable and writable codes; others fail
    StillImageRecord still{};             // handed over (and given up) by GetStillImage
    bool stillReady = false;
    int32_t firmware = 0x2000;
    int32_t searchWidth = 0;
    bool searchWidthOk = true;
    // InitStillGraph returns this value; only a non-negative result marks the graph running and
    // streams a frame.
    HRESULT initResult = S_OK;
    // GetFrameSize reports this only while the graph state is non-zero, so after CloseGraph it
    // reports 0x0.
    FrameSize frameSize{2176, 1944};
    int32_t closePolls = 0;  // GetGraphState reads non-zero this many times after CloseGraph
    // Exactly twelve characters with no terminator; GetSerialNumber copies all of them.
    char serial[12] = {'K', 'X', '0', '0', '0', '0', '1', '2', '3', '4', '5', '6'};
    bool* destroyed = nullptr;
    // A digitizer that streams as soon as its graph runs: one frame of the graph's size (by
    // size index) to the frame callback at every start.
    bool streams = false;
    // Indexed by the last size index, so only indices 0 and 1 stream; index 1 gives a 128x96 frame
    // of 128*96*3 = 36864 bytes.
    FrameSize streamSizes[2] = {{64, 48}, {128, 96}};

    // Journal.
    std::vector<std::string> calls;
    // GetSerialNumber and GetCmdFE also increment this, and a read counts even when it fails.
    int reads = 0;  // private and search-width reads
    // The last four fields are set by InitStillGraph even when it fails; the callback and size
    // index also decide what Stream sends on later RunGraph calls.
    const LenscoreNotifyTarget* lastNotify = nullptr;
    FrameCallback lastCallback = nullptr;
    int32_t lastDeviceIndex = -1;
    int32_t lastSizeIndex = -1;
    // Stays -1 until SetVideoFormat is called.
    int32_t videoFormat = -1;
    std::wstring logFile;

    // Copies the scripted list and returns its size, so an empty list yields 0.
    int32_t EnumDevices(DeviceList* list) override
    {
        *list = devices;
        return static_cast<int32_t>(list->size());
    }
    void SetVideoFormat(int32_t format) override { videoFormat = format; }
    // The call is journaled before the result is checked, so a failed init still shows up in
    // `calls`.
    HRESULT InitStillGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                           int32_t sizeIndex, PropertyCache*, int32_t) override
    {
        calls.push_back("InitStillGraph " + std::to_string(sizeIndex));
        lastNotify = notify;
        lastCallback = callback;
        lastDeviceIndex = deviceIndex;
        lastSizeIndex = sizeIndex;
        if (initResult >= 0) {
            graphState = 1;
            Stream();
        }
        return initResult;
    }
    // Only the still graph can open; the preview and stopped graphs always fail.
    HRESULT InitPreviewGraph(const LenscoreNotifyTarget*, void*, int32_t, int32_t, PropertyCache*, int32_t) override
    {
        return E_FAIL;
    }
    HRESULT InitStoppedGraph(const LenscoreNotifyTarget*, FrameCallback, int32_t, int32_t, PropertyCache*,
                             int32_t) override
    {
        return E_FAIL;
    }
    // Arms `pendingPolls` so GetGraphState keeps answering 1 for `closePolls` calls; with
    // `closePolls` = 2, the polls read 1, 1, then 0.
    int32_t CloseGraph() override
    {
        calls.push_back("CloseGraph");
        pendingPolls = closePolls;
        graphState = 0;
        return 0;
    }
    // Pausing changes nothing and returns the current state.
    int32_t PauseGraph() override { return graphState; }
    // Sets state 3 and returns it; being non-zero, it keeps GetFrameSize reporting `frameSize`.
    int32_t StopGraph() override
    {
        calls.push_back("StopGraph");
        return graphState = 3;
    }
    int32_t RunGraph() override
    {
        calls.push_back("RunGraph");
        graphState = 1;
        Stream();
        return graphState;
    }
    // Delivers one frame synchronously, so the callback runs before InitStillGraph or RunGraph
    // returns; nothing is sent when streaming is off, no callback was given, or the size index
    // lies outside 0..1.
    void Stream()
    {
        if (!streams || !lastCallback || lastSizeIndex < 0 || lastSizeIndex > 1)
            return;
        const FrameSize size = streamSizes[lastSizeIndex];
        BitmapInfoHeader header{};
        header.biSize = sizeof(header);
        header.biWidth = size.width;
        header.biHeight = size.height;
        header.biBitCount = 24;
        // Uniform grey, three bytes per pixel with no row padding; 64x48 gives 9216 bytes.
        const std::vector<uint8_t> pixels(size_t(size.width) * size.height * 3, 128);
        // Both buffers are locals, so a callback must copy anything it keeps past the call.
        const std::vector<uint8_t> block(kStatusBlockBytes, 0);
        lastCallback(pixels.data(), int32_t(pixels.size()), &header, block.data());
    }
    void SetFrameSize(int32_t, int32_t) override {}
    // Pending polls after CloseGraph are used up first, each answering 1, before the real state is
    // returned.
    int32_t GetGraphState() override
    {
        if (pendingPolls > 0) {
            --pendingPolls;
            return 1;
        }
        return graphState;
    }
    int32_t GetDeviceKind() override { return 0; }
    double GetFrameRate() override { return 0; }
    double GetFrameInterval() override { return 0; }
    int32_t IsExtensionDevice() override { return 0; }
    void GetCaptureStepRange(int32_t* first, int32_t* last) override { *first = 0, *last = 6; }
    // Writes 0 to the step and returns it.
    int32_t GetCaptureStep(int32_t* step) override { return *step = 0; }
    int32_t CaptureStill() override { return 0; }
    int32_t RequestStill() override { return Journal("RequestStill"); }
    int32_t SaveStill(const wchar_t*, int32_t, int32_t) override { return 0; }
    // Returns 0 until `stillReady` is set; then it copies the record and nulls its own pixel
    // pointer so the destructor won't free a buffer the caller now owns. A second call returns the
    // record without pixels.
    int32_t GetStillImage(StillImageRecord* image) override
    {
        if (!stillReady)
            return 0;
        *image = still;
        still.pixels = nullptr;
        return 1;
    }
    void ResetStill() override { calls.push_back("ResetStill"); }
    int32_t RequestRawDump() override { return 0; }
    void SetLogFile(const wchar_t* path) override { logFile = path; }
    void GetFrameSize(FrameSize* size, int32_t) override { *size = graphState ? frameSize : FrameSize{0, 0}; }
    int32_t GetFrameCount() override { return 0; }
    void ShowPropertyDialog() override {}
    int32_t GetFirmwareVersion() override { return firmware; }
    int32_t GetDpi() override { return 0; }
    int32_t SetDpi(int32_t) override { return 0; }
    HRESULT SetExposure(int32_t) override { return E_FAIL; }
    HRESULT GetExposure(int32_t*) override { return E_FAIL; }
    HRESULT SetZoom(int32_t) override { return E_FAIL; }
    HRESULT GetZoom(int32_t*) override { return E_FAIL; }
    HRESULT SetFocus(int32_t) override { return E_FAIL; }
    HRESULT GetFocus(int32_t*) override { return E_FAIL; }
    HRESULT SetIris(int32_t) override { return E_FAIL; }
    HRESULT GetIris(int32_t*) override { return E_FAIL; }
    HRESULT SetGain(int32_t) override { return E_FAIL; }
    HRESULT GetGain(int32_t*) override { return E_FAIL; }
    int32_t SetExtExposure(int32_t) override { return 0; }
    int32_t GetExtExposure(int32_t*) override { return 0; }
    int32_t GetExposureStepCount() override { return 0; }
    int32_t ExposureToStep(int32_t, int32_t*) override { return 0; }
    int32_t StepToExposure(int32_t, int32_t*) override { return 0; }
    // The comma operator stores false and then returns E_FAIL.
    HRESULT GetRunState(bool* running) override { return *running = false, E_FAIL; }
    int32_t QueueMoveFilm(int32_t frames) override { return Journal("QueueMoveFilm", frames); }
    int32_t QueueMoveSteps(int32_t) override { return 1; }
    int32_t SetPair1003(uint32_t) override { return 0; }
    int32_t QueueGetFilmStatus(CommandDoneCallback) override { return 1; }
    int32_t GetFilmStatus(bool*, bool*, int32_t*) override { return 0; }
    int32_t QueueSetLightSource(int32_t) override { return 0; }
    int32_t GetLightSource(int32_t*) override { return 0; }
    int32_t SetEv(int32_t level, int32_t automatic) override { return Journal("SetEv", level, automatic); }
    int32_t SetScanMode(int32_t mode) override { return Journal("SetScanMode", mode); }
    int32_t SetCmd117(int32_t level, int32_t low) override { return Journal("SetCmd117", level, low); }
    int32_t SetCaptureStart(int32_t a, int32_t b) override { return Journal("SetCaptureStart", a, b); }
    int32_t SetCmd1100(int32_t value) override { return Journal("SetCmd1100", value); }
    int32_t SetPair118(int32_t, int32_t) override { return 1; }
    int32_t SetCmd136(int32_t value) override { return Journal("SetCmd136", value); }
    int32_t SetCmd131(int32_t value) override { return Journal("SetCmd131", value); }
    int32_t SetCmd130(int32_t value) override { return Journal("SetCmd130", value); }
    int32_t SetCmd132(int32_t value) override { return Journal("SetCmd132", value); }
    int32_t QueueSetCmd4(int32_t value) override { return Journal("QueueSetCmd4", value); }
    int32_t EnterUpdateMode() override { return Journal("EnterUpdateMode"); }
    // Reads private code 0xFE, so a script enables it by adding that key to `privates`.
    int32_t GetCmdFE(int32_t* value) override { return GetPrivate(0xFE, value); }
    // Copies all twelve bytes with no terminator and always succeeds.
    int32_t GetSerialNumber(char out[12]) override
    {
        ++reads;
        std::memcpy(out, serial, sizeof serial);
        return 1;
    }
    int32_t SetSerialNumber(const char*) override { return 0; }
    // The value is written even when `searchWidthOk` makes the call report failure.
    int32_t GetSearchWidth(int32_t* value) override
    {
        ++reads;
        *value = searchWidth;
        return searchWidthOk ? 1 : 0;
    }
    // Out-of-range values are refused and leave the width unchanged, e.g. 70000 returns 0; setting
    // is neither journaled nor counted.
    int32_t SetSearchWidth(int32_t value) override
    {
        if (value < 0 || value > 65535)
            return 0;
        searchWidth = value;
        return 1;
    }
    int32_t SetCmd81(int32_t, int32_t) override { return 0; }
    int32_t GetCmd81(int32_t, int32_t*) override { return 0; }
    int32_t SetCmd82(int32_t, int32_t) override { return 0; }
    int32_t GetCmd82(int32_t, int32_t*) override { return 0; }
    // Every attempt is journaled, refused ones too; only codes already in the map are accepted, so
    // writing never adds keys.
    int32_t SetPrivate(int32_t code, int32_t value) override
    {
        calls.push_back("SetPrivate " + std::to_string(code) + " " + std::to_string(value));
        if (!privates.count(code))
            return 0;
        privates[code] = value;
        return 1;
    }
    // A missing code or a null output pointer fails.
    int32_t GetPrivate(int32_t code, int32_t* value) override
    {
        ++reads;
        auto it = privates.find(code);
        if (it == privates.end() || !value)
            return 0;
        *value = it->second;
        return 1;
    }
    int32_t SetPrivatePair(int32_t, int32_t, uint32_t) override { return 0; }
    int32_t GetPrivatePair(int32_t, int32_t, int32_t*) override { return 0; }

private:
    // Returns 1, so every journaled method reports success.
    int32_t Journal(const std::string& name) { return calls.push_back(name), 1; }
    int32_t Journal(const std::string& name, int32_t a) { return Journal(name + " " + std::to_string(a)); }
    int32_t Journal(const std::string& name, int32_t a, int32_t b)
    {
        return Journal(name + " " + std::to_string(a) + " " + std::to_string(b));
    }

    // Takes 0 when closed, 1 when running and 3 after StopGraph.
    int32_t graphState = 0;
    int32_t pendingPolls = 0;
};
