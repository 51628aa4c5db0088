// Installs scripted devices as the only enumeration source for one test.
#pragma once

#include "CameraEnumerator.h"
#include "FakeCameraDevice.h"

#include <vector>

class FakeDevices {
public:
    explicit FakeDevices(std::vector<FakeCameraDevice::Script> scripts = {}) : scripts_(std::move(scripts))
    {
        // The lambda captures this, so enumeration calls this object's Create. The destructor
        // clears the sources so that no enumeration reaches a destroyed object.
        CameraEnumerator::SetSources({[this] { return Create(); }});
    }
    ~FakeDevices() { CameraEnumerator::SetSources({}); }

    // Takes effect at the next enumeration, because Create reads scripts_ each time.
    void Set(std::vector<FakeCameraDevice::Script> scripts) { scripts_ = std::move(scripts); }
    // The device most recently handed out for this path (valid while the library holds it).
    FakeCameraDevice* Last() const { return last_; }

    static FakeCameraDevice::Script Digitizer(const std::wstring& path = L"SIM:USB#VID_2861&PID_0001#VIRTUAL0")
    {
        FakeCameraDevice::Script script;
        script.path = path;
        // Two formats share the 64x48 size in different subtypes.
        script.formats = {{64, 48, kSubtypeUYVY}, {64, 48, kSubtypeMJPG}, {128, 96, kSubtypeUYVY}};
        script.registers = {{0x0001, 0x2005}, {0x0101, 5400}};
        return script;
    }

private:
    // Builds new devices from copies of the scripts, and the copies share the silent and gone
    // flags. Scripts marked gone are left out, and last_ ends on the final device built.
    std::vector<std::unique_ptr<CameraDevice>> Create()
    {
        std::vector<std::unique_ptr<CameraDevice>> devices;
        for (const FakeCameraDevice::Script& script : scripts_) {
            if (*script.gone)
                continue;
            auto device = std::make_unique<FakeCameraDevice>(script);
            last_ = device.get();
            devices.push_back(std::move(device));
        }
        return devices;
    }

    std::vector<FakeCameraDevice::Script> scripts_;
    FakeCameraDevice* last_ = nullptr;
};
