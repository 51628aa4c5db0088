/*
 * Sets up each dialog test so that camera enumeration yields a ScriptedCamera over the fixture's
 * own ScriptedDevice, and the library's CGraph finds and opens exactly that device. SetUp installs
 * the enumerator source and the clock scale and creates the graph. Open builds the device,
 * enumerates it and starts the graph, and TearDown undoes these steps in reverse. The static
 * helpers walk a window tree and drive controls by sending the events a user's click or slider
 * release would raise, synchronously through each control's own handler.
 */
#include "DialogFixture.h"

#include "CameraEnumerator.h"
#include "LenscoreClock.h"
#include "LenscoreLog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {
// Frame sink for InitStillGraph; these tests look only at the trace and the controls, so every
// frame is dropped.
void IgnoreFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}
}  // namespace

void DialogFixture::SetUp()
{
    // Skips rather than fails when no display is available.
    if (!GuiSession::Available())
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    // One log file per test process, named by its pid, so parallel runs do not share a file.
    const auto log = std::filesystem::temp_directory_path() / ("lenscore-dialog-" + std::to_string(::getpid()) + ".log");
    SetLogFilePath(log.wstring().c_str());
    // The scale is process-wide, so TearDown sets it back to 1.0 for the tests that follow.
    LenscoreClock::SetScale(0.05);
    // The source runs at each enumeration and reads device_ at that moment, so the device Open
    // creates later is the one found; without a device it yields an empty list.
    CameraEnumerator::SetSources({[this] {
        std::vector<std::unique_ptr<CameraDevice>> devices;
        if (device_)
            devices.push_back(std::make_unique<ScriptedCamera>(device_));
        return devices;
    }});
    graph_ = std::make_unique<CGraph>();
}

void DialogFixture::TearDown()
{
    if (device_)
        device_->Release();  // a read held on the wire would hold the teardown
    // CloseGraph runs before the graph is destroyed, while the device it talks to still exists.
    if (graph_) {
        graph_->CloseGraph();
        graph_.reset();
    }
    // The installed source captures this fixture, so it is cleared before the fixture is gone.
    CameraEnumerator::SetSources({});
    LenscoreClock::SetScale(1.0);
}

ScriptedDevice::Script DialogFixture::Version2Digitizer()
{
    ScriptedDevice::Script script;
    // Register code to value, answered through ScriptedCamera's pan/tilt reads and writes.
    script.registers = {{0x0001, 2},    {0x0101, 5400}, {0x0110, 0}, {0x0111, 30},
                        {0x0280, 0x02}, {0x1000, 0},    {0x0200, 1}};
    // Property index to range; an index only works on the camera when it has a range here, and
    // properties holds the current values.
    script.ranges = {{0, CameraRange{-13, 0, 1, -6, 2}}, {1, CameraRange{0, 10, 1, 0, 2}},
                     {4, CameraRange{0, 255, 1, 64, 2}}};
    script.properties = {{0, -9}, {1, 2}, {4, 100}};
    return script;
}

ScriptedDevice::Script DialogFixture::Webcam()
{
    ScriptedDevice::Script script;
    script.name = L"Scripted Webcam";
    script.path = L"LNX:USB#VID_046D&PID_0825#1-1#VIDEO0";
    script.cameraTerminal = false;
    script.ranges = {{0, CameraRange{3, 2047, 1, 250, 2}}, {2, CameraRange{0, 250, 5, 0, 2}},
                     {4, CameraRange{0, 255, 1, 32, 2}}};
    script.properties = {{0, 300}, {2, 40}, {4, 50}};
    return script;
}

bool DialogFixture::Open(ScriptedDevice::Script script)
{
    // The device must exist before EnumDevices, whose enumerator source reads device_; it replaces
    // any device from an earlier Open.
    device_ = std::make_shared<ScriptedDevice>(std::move(script));
    DeviceList list;
    // Fails unless exactly one device is listed.
    if (graph_->EnumDevices(&list) != 1)
        return false;
    // Static so the pointer handed to the graph stays valid after Open returns; Post ignores every
    // notification.
    static const LenscoreNotifyTarget target{&DialogFixture::Post, nullptr};
    // Reset so values from an earlier Open do not carry into this graph's cache.
    cache_ = PropertyCache{};
    if (graph_->InitStillGraph(&target, IgnoreFrame, 0, 0, &cache_, 1) != S_OK)
        return false;
    // Clearing after the open leaves only the commands a test causes in the trace.
    device_->ClearTrace();
    return true;
}

void DialogFixture::Post(void*, uint32_t, uintptr_t, intptr_t) {}

std::vector<std::string> DialogFixture::TraceAfter(size_t count)
{
    // Pumps GUI events so the dialog can issue its commands; after the count is reached or 10
    // seconds pass it returns whatever has been traced, so callers check the lines themselves.
    GuiSession::PumpUntil([&] { return Camera().Trace().size() >= count; }, std::chrono::seconds(10));
    return Camera().Trace();
}

void DialogFixture::Collect(wxWindow* root, const std::function<void(wxWindow*)>& visit)
{
    // Depth first: each window comes before its own children, and children come in GetChildren
    // order.
    for (wxWindow* child : root->GetChildren()) {
        visit(child);
        Collect(child, visit);
    }
}

wxButton* DialogFixture::Button(wxWindow* root, const wxString& label, int occurrence)
{
    // occurrence counts down only on a label match, so 1 returns the second button with that
    // label; nullptr when there are fewer.
    for (wxButton* button : All<wxButton>(root))
        if (button->GetLabel() == label && occurrence-- == 0)
            return button;
    return nullptr;
}

wxButton* DialogFixture::StockButton(wxWindow* root, int id)
{
    for (wxButton* button : All<wxButton>(root))
        if (button->GetId() == id)
            return button;
    return nullptr;
}

void DialogFixture::Click(wxWindow* control)
{
    // A checkbox toggles itself and carries its new state in the event; it is not checked for
    // being enabled.
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
        return;
    }
    // A disabled control fails the test and returns before any event is sent.
    ASSERT_TRUE(control->IsEnabled()) << control->GetLabel();
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void DialogFixture::Release(wxWindow* window, int position)
{
    auto* slider = dynamic_cast<wxSlider*>(window);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(position);
    wxCommandEvent track(wxEVT_SLIDER, slider->GetId());
    track.SetEventObject(slider);
    track.SetInt(position);
    // The tracking event first, then the scroll-changed event that marks the release.
    slider->GetEventHandler()->ProcessEvent(track);
    wxScrollEvent changed(wxEVT_SCROLL_CHANGED, slider->GetId(), position, wxHORIZONTAL);
    changed.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(changed);
}
