// What the frame search needs from the bound scanner: its kind (which film format) and
// the resolution and search width stored in it. The controller delegate provides it;
// tests and the command line give fixed values.
#pragma once

class ISearchScanner {
public:
    virtual ~ISearchScanner() = default;
    virtual int DeviceKind() = 0;             // 7: Regular 8, else Super 8
    virtual int GetStoredDpi() = 0;           // 0 when unknown
    virtual int GetStoredSearchWidth() = 0;   // thousandths of a millimetre
    virtual bool SetStoredDpi(int dpi) = 0;
    virtual bool SetStoredSearchWidth(int width) = 0;
};
