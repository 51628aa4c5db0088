// The scanner bound through the controller delegate.
#pragma once

#include "update/IUpdateDevice.h"

class DelegateUpdateDevice : public IUpdateDevice {
public:
    bool EnterUpdateMode() override;
    bool RedetectDevice() override;
    bool ReadFirmwareVersion(int& version) override;
};
