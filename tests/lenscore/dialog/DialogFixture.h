// A controller over one scripted device, opened the way the program opens the digitizer
// (notify target, property cache), with a fast library clock; and ways to reach the
// dialog's controls by their labels and reading order.
#pragma once

#include "CGraph.h"
#include "GuiSession.h"
#include "ScriptedCamera.h"

#include <gtest/gtest.h>
#include <wx/window.h>

#include <memory>
#include <string>
#include <vector>

class wxButton;

class DialogFixture : public ::testing::Test {
public:
    // Controls below root, by type, in creation (reading) order.
    template <typename T>
    static std::vector<T*> All(wxWindow* root)
    {
        std::vector<T*> found;
        Collect(root, [&found](wxWindow* window) {
            if (auto* typed = dynamic_cast<T*>(window))
                found.push_back(typed);
        });
        return found;
    }
    static wxButton* Button(wxWindow* root, const wxString& label, int occurrence = 0);
    // A standard button (wxID_OK, wxID_CANCEL) below root.
    static wxButton* StockButton(wxWindow* root, int id);
    static void Click(wxWindow* control);
    // Moves a slider and releases it as the user would.
    static void Release(wxWindow* slider, int position);
    static void Collect(wxWindow* root, const std::function<void(wxWindow*)>& visit);

protected:
    void SetUp() override;
    void TearDown() override;

    // A film digitizer of firmware version 2 (kind 6), with exposure, zoom and gain.
    static ScriptedDevice::Script Version2Digitizer();
    // A plain webcam (kind 1) with exposure, focus and gain.
    static ScriptedDevice::Script Webcam();

    // Enumerates the device and opens it running; false when that fails.
    bool Open(ScriptedDevice::Script script);
    // The device the graph opened; it outlives the library's handle on it.
    ScriptedDevice& Camera() { return *device_; }
    // Trace lines since the last ClearTrace, once the command thread has sent count lines
    // more than before (or after about 2 s).
    std::vector<std::string> TraceAfter(size_t count);

    std::unique_ptr<CGraph> graph_;
    PropertyCache cache_{};
    std::vector<uint32_t> posted_;

private:
    static void Post(void* context, uint32_t message, uintptr_t, intptr_t);

    std::shared_ptr<ScriptedDevice> device_;
};
