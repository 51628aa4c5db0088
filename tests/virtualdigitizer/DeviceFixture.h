// Shared helpers of the virtual digitizer tests: a model made from scenario text in a
// private folder, a frame collector that waits for what a test needs, and the
// digitizer-side reads of a frame (status block, luma after the quarter turn).
#pragma once

#include "DigitizerModel.h"
#include "StatusTrailer.h"
#include "VirtualDigitizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Frames as the sink received them.
class FrameCollector {
public:
    CameraDevice::FrameSink Sink();
    // Waits (generously) until the predicate holds over the frames so far.
    bool WaitFor(const std::function<bool(const std::vector<std::vector<uint8_t>>&)>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(60));
    bool WaitForCount(size_t count);
    std::vector<std::vector<uint8_t>> Frames();
    size_t Count();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::vector<uint8_t>> m_frames;
};

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the model; the text is added to "[timing] rate = fast" and a trace file.
    void Open(const std::string& scenarioText = "");
    std::vector<std::string> TraceLines() const;

    // Wire helpers as the library does them.
    void EnterPrivateMode();
    void Write(int32_t code, int32_t value);
    bool Read(int32_t code, int32_t* value);

    void StartStream(int width, int height, uint32_t subtype);

    // Status block of a frame of the current format.
    StatusTrailer TrailerOf(const std::vector<uint8_t>& frame) const;
    std::vector<StatusTrailer> Trailers(const std::vector<std::vector<uint8_t>>& frames) const;
    // Luma of a UYVY frame at (column, row) of the picture turned a quarter clockwise.
    static int TurnedLuma(const std::vector<uint8_t>& uyvy, int width, int height, int column, int row);

    std::filesystem::path m_folder;
    std::string m_tracePath;
    std::shared_ptr<DigitizerModel> m_model;
    std::unique_ptr<VirtualDigitizer> m_device;
    FrameCollector m_frames;
    CameraFormat m_format{};
};

// Stills of the capture cycle (exposure type other than 10), in order.
std::vector<StatusTrailer> Stills(const std::vector<StatusTrailer>& trailers);
