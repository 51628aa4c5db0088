#include "ModelBridge.h"

#include "StatusTrailer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace {
constexpr uint16_t kVendor = 0x2861;
constexpr int32_t kCodeFeedback = 0x0085;
constexpr uint8_t kFirstExposure = 1;
constexpr double kTimeUnitsPerSecond = 10000;  // 100 µs
}

ModelBridge::ModelBridge(std::string scenarioFile) : scenarioFile_(std::move(scenarioFile))
{
    scenarioText_ = ReadScenarioText();
    scenario_ = Scenario::Parse(scenarioText_);
    model_ = std::make_shared<DigitizerModel>(scenario_);
    // Started here, before the control thread turns real-time, so it stays ordinary.
    unplugger_ = std::thread(&ModelBridge::UnplugLoop, this);
}

ModelBridge::~ModelBridge()
{
    StopStream();
    {
        std::lock_guard<std::mutex> lock(unplugLock_);
        ending_ = true;
        unplugChanged_.notify_all();
    }
    unplugger_.join();
}

std::string ModelBridge::ReadScenarioText() const
{
    if (scenarioFile_.empty())
        return {};
    std::ifstream file(scenarioFile_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::shared_ptr<DigitizerModel> ModelBridge::Model()
{
    std::lock_guard<std::mutex> lock(modelLock_);
    return model_;
}

UvcIdentity ModelBridge::Identity()
{
    std::lock_guard<std::mutex> lock(modelLock_);
    return UvcIdentity{kVendor, uint16_t(scenario_.kind == 7 ? 0x0003 : 0x0001)};
}

std::vector<UvcStreamFormat> ModelBridge::Formats()
{
    std::vector<UvcStreamFormat> formats{{true, {}}, {false, {}}};
    for (const CameraFormat& format : Model()->Formats())
        formats[format.subtype == kSubtypeMJPG ? 0 : 1].sizes.push_back(
            UvcFrameSize{uint16_t(format.width), uint16_t(format.height)});
    return formats;
}

uint8_t ModelBridge::PanTiltInfo()
{
    std::lock_guard<std::mutex> lock(modelLock_);
    return scenario_.autoUpdate ? 0x0b : 0x03;
}

bool ModelBridge::SetPanTilt(int32_t pan, int32_t tilt)
{
    const bool done = Succeeded(Model()->PutPanTilt(pan, tilt));
    if (done && pan == kCodeFeedback) {
        std::lock_guard<std::mutex> lock(frameLock_);
        awaitingFeedback_ = false;
        frameChanged_.notify_all();
    }
    return done;
}

bool ModelBridge::GetPanTilt(int32_t& pan, int32_t& tilt)
{
    return Succeeded(Model()->GetPanTilt(&pan, &tilt));
}

bool ModelBridge::SetRoll(int16_t roll)
{
    return Succeeded(Model()->PutRoll(roll));
}

int32_t ModelBridge::ExposureTime(int32_t exposure)
{
    return std::max<int32_t>(1, int32_t(std::lround(std::ldexp(kTimeUnitsPerSecond, exposure))));
}

int32_t ModelBridge::ExposureOfTime(int32_t time)
{
    return int32_t(std::lround(std::log2(std::max(time, 1) / kTimeUnitsPerSecond)));
}

bool ModelBridge::ReadStandard(UvcStandard which, UvcControlValues& values)
{
    const int index = int(which);
    std::shared_ptr<DigitizerModel> model = Model();
    CameraRange range;
    int32_t current = 0;
    if (!Succeeded(model->GetProperty(index, &current)) || !Succeeded(model->GetPropertyRange(index, &range)))
        return false;
    values = {current, range.minimum, range.maximum, range.step, range.defaultValue};
    if (which == UvcStandard::Exposure) {
        values = {ExposureTime(current), ExposureTime(range.minimum), ExposureTime(range.maximum), 1,
                  ExposureTime(range.defaultValue)};
    }
    return true;
}

bool ModelBridge::WriteStandard(UvcStandard which, int32_t value)
{
    if (which == UvcStandard::Exposure)
        value = ExposureOfTime(value);
    return Succeeded(Model()->SetProperty(int(which), value));
}

void ModelBridge::SetCableActions(std::function<void()> unplugged, std::function<void()> returned)
{
    std::lock_guard<std::mutex> lock(unplugLock_);
    unplugged_ = std::move(unplugged);
    returned_ = std::move(returned);
}

void ModelBridge::Configured()
{
    StopStream();
    {
        // Plugged in anew: nothing from before goes out.
        std::lock_guard<std::mutex> lock(frameLock_);
        unsent_.clear();
        inFlight_ = false;
    }
    const std::string text = ReadScenarioText();
    std::lock_guard<std::mutex> lock(modelLock_);
    if (text != scenarioText_) {
        scenarioText_ = text;
        scenario_ = Scenario::Parse(text);
        model_ = std::make_shared<DigitizerModel>(scenario_);
        std::fprintf(stderr, "[usb] new scenario from %s\n", scenarioFile_.c_str());
    } else if (configured_) {
        // Configured again: the device went off the bus and came back, as a power cycle,
        // which the host has seen already (no listener, so it does not pull the cable).
        model_->SetHotplugListener(nullptr);
        model_->Unplug();
        model_->PlugIn();
    }
    configured_ = true;
    model_->SetHotplugListener([this](const std::wstring&, bool arrived) {
        std::lock_guard<std::mutex> guard(unplugLock_);
        (arrived ? returnPending_ : unplugPending_) = true;
        unplugChanged_.notify_all();
    });
}

void ModelBridge::UnplugLoop()
{
    std::unique_lock<std::mutex> lock(unplugLock_);
    for (;;) {
        unplugChanged_.wait(lock, [this] { return unplugPending_ || returnPending_ || ending_; });
        if (ending_)
            return;
        // An unplug goes first: a model that left and came back is off the bus, then on.
        const bool unplug = std::exchange(unplugPending_, false);
        const bool back = !unplug && std::exchange(returnPending_, false);
        const std::function<void()> action = unplug ? unplugged_ : returned_;
        lock.unlock();
        if (unplug) {
            // In process the library had every picture before the unplug when it came.
            WaitUntilSent();
            std::fprintf(stderr, "[usb] the model pulled its cable\n");
        } else if (back) {
            std::fprintf(stderr, "[usb] the model came back\n");
        }
        if (action)
            action();
        lock.lock();
    }
}

void ModelBridge::WaitUntilSent()
{
    std::unique_lock<std::mutex> lock(frameLock_);
    if (!frameChanged_.wait_for(lock, std::chrono::milliseconds(kDrainMs),
                                [this] { return unsent_.empty() && !inFlight_; }))
        std::fprintf(stderr, "[usb] %zu pictures still unsent at the unplug\n", unsent_.size() + inFlight_);
}

// The status block's exposure type: in the last row of a UYVY picture, after the JPEG data
// of an MJPG one.
int ModelBridge::ExposureTypeOf(const std::vector<uint8_t>& picture, const CameraFormat& format)
{
    const size_t rowStart = size_t(format.width) * size_t(std::max(format.height - 1, 0)) * 2;
    const bool uyvy = format.subtype == kSubtypeUYVY;
    if (picture.size() < StatusTrailer::kBytes || (uyvy && picture.size() < rowStart + StatusTrailer::kBytes))
        return -1;
    const uint8_t* block = picture.data() + (uyvy ? rowStart : picture.size() - StatusTrailer::kBytes);
    return StatusTrailer::Read(block).exposureType;
}

void ModelBridge::Deliver(const uint8_t* data, size_t length)
{
    std::unique_lock<std::mutex> lock(frameLock_);
    // The model waits for the USB side, so its time runs at the pace the host reads.
    frameChanged_.wait(lock, [this] { return unsent_.empty() || stopping_; });
    // Kept even when the stream is stopping: the model counts it as sent.
    unsent_.emplace_back(data, data + length);
    unsentFormat_ = streamFormat_;
    frameChanged_.notify_all();
    if (ExposureTypeOf(unsent_.back(), streamFormat_) != kFirstExposure)
        return;
    // A frame's first exposure: the next one is taken once the program has told where it
    // saw the frame, as a host that keeps up does.
    awaitingFeedback_ = true;
    const bool answered = frameChanged_.wait_for(lock, std::chrono::milliseconds(kFeedbackWaitMs),
                                                 [this] { return !awaitingFeedback_ || stopping_; });
    if (!answered) {
        std::fprintf(stderr, "[usb] no position feedback within %d ms; the film goes on\n", kFeedbackWaitMs);
        awaitingFeedback_ = false;
    }
}

void ModelBridge::StartStream(unsigned format, unsigned frame)
{
    StopStream();
    const std::vector<UvcStreamFormat> formats = Formats();
    if (format < 1 || format > formats.size() || frame < 1 || frame > formats[format - 1].sizes.size())
        return;
    const UvcFrameSize size = formats[format - 1].sizes[frame - 1];
    const CameraFormat chosen{size.width, size.height, formats[format - 1].mjpeg ? kSubtypeMJPG : kSubtypeUYVY};
    std::shared_ptr<DigitizerModel> model = Model();
    model->SelectFormat(chosen);
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        stopping_ = false;
        awaitingFeedback_ = false;
        streamFormat_ = chosen;
        // Stills wait for the next stream of their format; a preview picture is simply gone.
        const bool sameFormat = unsentFormat_.width == chosen.width && unsentFormat_.height == chosen.height &&
                                unsentFormat_.subtype == chosen.subtype;
        const size_t before = unsent_.size();
        std::erase_if(unsent_, [&](const std::vector<uint8_t>& picture) {
            return !sameFormat || ExposureTypeOf(picture, unsentFormat_) == StatusTrailer::kNoExposureType;
        });
        if (unsent_.size() < before)
            std::fprintf(stderr, "[usb] %zu pictures of the last stream never went out\n", before - unsent_.size());
    }
    model->StartStreaming([this](const uint8_t* data, size_t length) { Deliver(data, length); });
}

bool ModelBridge::NextFrame(std::vector<uint8_t>& frame, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(frameLock_);
    // Asking for the next picture tells that the last one went out.
    inFlight_ = false;
    frameChanged_.notify_all();
    if (!frameChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !unsent_.empty(); }))
        return false;
    frame.swap(unsent_.front());
    unsent_.pop_front();
    inFlight_ = true;
    frameChanged_.notify_all();
    return true;
}

void ModelBridge::NotSent(std::vector<uint8_t>& frame)
{
    std::lock_guard<std::mutex> lock(frameLock_);
    inFlight_ = false;
    unsent_.push_front(std::move(frame));
    unsentFormat_ = streamFormat_;
    frameChanged_.notify_all();
}

void ModelBridge::StopStream()
{
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        stopping_ = true;
        frameChanged_.notify_all();
    }
    Model()->StopStreaming();
}
