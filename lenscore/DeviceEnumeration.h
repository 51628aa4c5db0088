// Device enumeration: the records the program chooses from, the device kind read from
// the USB identifiers in the device path, and finding a record's device again to open it.
#pragma once

#include "CameraDevice.h"
#include "ILenscore.h"

#include <memory>
#include <string>
#include <vector>

// Rebuilds the list; returns its record count (0 for a null list).
int32_t fnEnumDevices(DeviceList* list);

// Distinct positive sizes of the device, by ascending width (equal widths in the order
// first reported). Returns 0, or E_FAIL when an argument is null.
HRESULT fnGetOutputSize(CameraDevice* device, std::vector<FrameSize>* sizes);

// Inserts one size by the list's rule; returns false when it was already present.
bool InsertFrameSize(std::vector<FrameSize>& sizes, FrameSize size);

// Kind from the upper-cased device path (1 for any other camera).
int32_t ClassifyDeviceKind(const std::wstring& upperPath);
bool IsPrivateCapableKind(int32_t kind);

// Fills a record from a device; names and paths longer than their fields are cut.
void FillDeviceRecord(DeviceRecord& record, CameraDevice& device);

// The live device of a record: exact friendly name and the record's path contained in
// the device's path. Null when none matches.
std::unique_ptr<CameraDevice> FindCaptureDevice(const DeviceRecord& record);
