// The virtual digitizer's device model behind the USB camera: pan/tilt and roll go to
// its private channel, the standard controls are its properties, its rendered pictures
// (with the status block) are the stream. When the model pulls its cable (a scenario's
// unplug, the power button's shutdown, update mode) the device leaves the bus, once the
// pictures taken before have gone out as they would have in process, and when the model
// comes back by itself (the end of an update) the device returns. Each time the
// host configures the device counts as plugging it in anew; when the scenario file has
// changed meanwhile, a fresh model is made from it.
//
// The model's time follows its reader, as it follows the library's frame sink in process:
// a picture the stream stopped before it went out whole goes out first when the stream
// starts again in the same format (the model counts it as sent), and in capture mode the still
// after a frame's first exposure is taken only once the program has answered that
// exposure with its position feedback, so a slow host sees the run a fast one sees.
#pragma once

#include "DigitizerModel.h"
#include "UvcBackend.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ModelBridge : public UvcBackend {
public:
    explicit ModelBridge(std::string scenarioFile);
    ~ModelBridge() override;
    ModelBridge(const ModelBridge&) = delete;
    ModelBridge& operator=(const ModelBridge&) = delete;

    UvcIdentity Identity() override;
    std::vector<UvcStreamFormat> Formats() override;
    uint8_t PanTiltInfo() override;

    bool SetPanTilt(int32_t pan, int32_t tilt) override;
    bool GetPanTilt(int32_t& pan, int32_t& tilt) override;
    bool SetRoll(int16_t roll) override;
    bool ReadStandard(UvcStandard which, UvcControlValues& values) override;
    bool WriteStandard(UvcStandard which, int32_t value) override;
    void Configured() override;

    void StartStream(unsigned format, unsigned frame) override;
    bool NextFrame(std::vector<uint8_t>& frame, int timeoutMs) override;
    void NotSent(std::vector<uint8_t>& frame) override;
    void StopStream() override;

    // What takes the device off the bus when the model pulled its cable and what brings it
    // back when the model returned by itself; both called on the bridge's own thread.
    void SetCableActions(std::function<void()> unplugged, std::function<void()> returned);

    // How long the model waits for the position feedback before it goes on anyway.
    static constexpr int kFeedbackWaitMs = 20000;
    // How long an unplug waits for the pictures before it to go out.
    static constexpr int kDrainMs = 10000;

    // The model's exposure (a power of two in seconds) in the wire's 100 µs units and back.
    static int32_t ExposureTime(int32_t exposure);
    static int32_t ExposureOfTime(int32_t time);

private:
    std::string ReadScenarioText() const;
    static int ExposureTypeOf(const std::vector<uint8_t>& picture, const CameraFormat& format);
    std::shared_ptr<DigitizerModel> Model();
    void Deliver(const uint8_t* data, size_t length);
    void UnplugLoop();
    void WaitUntilSent();

    const std::string scenarioFile_;

    std::mutex modelLock_;  // guards the three below
    std::string scenarioText_;
    Scenario scenario_;
    std::shared_ptr<DigitizerModel> model_;
    bool configured_ = false;

    std::mutex frameLock_;  // the hand-over of pictures from the model's thread; guards below
    std::condition_variable frameChanged_;
    std::deque<std::vector<uint8_t>> unsent_;  // handed over by the model, not yet sent
    CameraFormat unsentFormat_{0, 0, 0};
    CameraFormat streamFormat_{0, 0, 0};
    bool awaitingFeedback_ = false;  // a frame's first exposure is out, no feedback yet
    bool inFlight_ = false;          // the gadget took a picture and has not asked for the next
    bool stopping_ = true;

    std::mutex unplugLock_;
    std::condition_variable unplugChanged_;
    bool unplugPending_ = false;
    bool returnPending_ = false;
    bool ending_ = false;
    std::function<void()> unplugged_, returned_;
    std::thread unplugger_;
};
