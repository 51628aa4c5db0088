/*
 * Implements the shared test helpers. FrameCollector keeps its own copy of every frame the sink
 * hands it, under one mutex, and wakes every waiter on each arrival. DeviceFixture gives each test
 * a fresh temporary folder for the trace file and the drive, and builds a model from scenario text
 * with a VirtualDigitizer over it. Open must come before any wire helper or StartStream.
 * StartStream records the format that TrailerOf later uses to find the status block. TearDown
 * stops the stream before it releases the device, then the model, then the folder.
 */
#include "DeviceFixture.h"

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

CameraDevice::FrameSink FrameCollector::Sink()
{
    // The lambda captures this, so the collector must outlive any stream that uses this sink. Each
    // call copies the bytes, so stored frames do not depend on the caller's buffer.
    return [this](const uint8_t* data, size_t length) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.emplace_back(data, data + length);
        // Every waiter wakes and re-checks its own predicate, so waiters with different conditions
        // can share one condition variable.
        m_arrived.notify_all();
    };
}

bool FrameCollector::WaitFor(const std::function<bool(const std::vector<std::vector<uint8_t>>&)>& done,
                             std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs with m_mutex held, so it must not call Frames or Count, which lock the
    // same mutex. The result is false only when the timeout passes and the predicate still fails.
    return m_arrived.wait_for(lock, timeout, [&] { return done(m_frames); });
}

bool FrameCollector::WaitForCount(size_t count)
{
    return WaitFor([count](const auto& frames) { return frames.size() >= count; });
}

std::vector<std::vector<uint8_t>> FrameCollector::Frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // This returns a copy, so the caller can go through it while new frames keep arriving.
    return m_frames;
}

size_t FrameCollector::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

void DeviceFixture::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "vdigitizer-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which needs the writable data() of C++17. A null
    // result ends SetUp, so the test body does not run.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_tracePath = (m_folder / "wire.trace").string();
}

void DeviceFixture::TearDown()
{
    // The stream is stopped first, so no sink call runs while the device and model are being
    // destroyed.
    if (m_device)
        m_device->StopStreaming();
    m_device.reset();
    m_model.reset();
    std::error_code error;
    // The error_code form keeps a failed removal from throwing during TearDown.
    fs::remove_all(m_folder, error);
}

void DeviceFixture::Open(const std::string& scenarioText)
{
    // The fixture's own sections come first and the caller's text follows. A scenario such as
    // "[film]\nloaded = 0\n" therefore starts a new section after [drive].
    std::string text = "[timing]\nrate = fast\n[trace]\nfile = " + m_tracePath + "\n[drive]\nfolder = " +
                       (m_folder / "drive").string() + "\n" + scenarioText;
    m_model = std::make_shared<DigitizerModel>(Scenario::Parse(text));
    m_device = std::make_unique<VirtualDigitizer>(m_model);
}

std::vector<std::string> DeviceFixture::TraceLines() const
{
    // A missing trace file gives an empty vector, not an error.
    std::ifstream file(m_tracePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

void DeviceFixture::EnterPrivateMode()
{
    // A failed ASSERT here only returns from this helper, so the calling test carries on after it.
    // The same holds for Write and StartStream.
    ASSERT_EQ(m_device->PutRoll(23, 2), S_OK);
}

void DeviceFixture::Write(int32_t code, int32_t value)
{
    ASSERT_EQ(m_device->PutPanTilt(code, value, 2), S_OK);
}

bool DeviceFixture::Read(int32_t code, int32_t* value)
{
    int32_t pan = -1, tilt = -1, flags = -1;
    // Putting pan 0 with the code in tilt asks for that code, and the answer comes back on
    // pan/tilt. Read(0x0001, &v) succeeds only if pan reads 1, and *value is left untouched on any
    // failure.
    if (m_device->PutPanTilt(0, code, 2) != S_OK || m_device->GetPanTilt(&pan, &tilt, &flags) != S_OK)
        return false;
    if (pan != code)
        return false;
    *value = tilt;
    return true;
}

void DeviceFixture::StartStream(int width, int height, uint32_t subtype)
{
    // The format is stored before selecting it, so TrailerOf matches what was asked for.
    m_format = {width, height, subtype};
    ASSERT_EQ(m_device->SelectFormat(m_format), S_OK);
    ASSERT_EQ(m_device->StartStreaming(m_frames.Sink()), S_OK);
}

StatusTrailer DeviceFixture::TrailerOf(const std::vector<uint8_t>& frame) const
{
    // UYVY has 2 bytes per pixel, and the block starts the last row. For 1088x972 that is
    // 1088*2*971 = 2,112,896 bytes in.
    if (m_format.subtype == kSubtypeUYVY)
        return StatusTrailer::Read(frame.data() + size_t(m_format.width) * 2 * size_t(m_format.height - 1));
    return StatusTrailer::Read(frame.data() + frame.size() - StatusTrailer::kBytes);
}

std::vector<StatusTrailer> DeviceFixture::Trailers(const std::vector<std::vector<uint8_t>>& frames) const
{
    std::vector<StatusTrailer> trailers;
    for (const auto& frame : frames)
        trailers.push_back(TrailerOf(frame));
    return trailers;
}

int DeviceFixture::TurnedLuma(const std::vector<uint8_t>& uyvy, int width, int height, int column, int row)
{
    // Turned (column, row) is frame (x = row, y = height - 1 - column).
    int x = row, y = height - 1 - column;
    // UYVY bytes go U Y V Y, so luma sits at the odd byte. For a 1088x972 frame, turned (0, 0) is
    // frame x=0, y=971, which is byte 2,112,897.
    return uyvy[(size_t(y) * size_t(width) + size_t(x)) * 2 + 1];
}

std::vector<StatusTrailer> Stills(const std::vector<StatusTrailer>& trailers)
{
    std::vector<StatusTrailer> stills;
    for (const StatusTrailer& trailer : trailers)
        if (trailer.exposureType != StatusTrailer::kNoExposureType)
            stills.push_back(trailer);
    return stills;
}
