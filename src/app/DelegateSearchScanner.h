// The frame search's view of the bound scanner, through the controller delegate.
#pragma once

#include <atomic>

#include "capture/ISearchScanner.h"

class DelegateSearchScanner : public ISearchScanner {
public:
    int DeviceKind() override;
    // The stored values as the digitizer reports them; when a read fails (the device has
    // just left) the last value it reported, so stills already received are still cut.
    // A value outside what the search supports reads as 0 (unknown).
    int GetStoredDpi() override;
    int GetStoredSearchWidth() override;
    bool SetStoredDpi(int dpi) override;
    bool SetStoredSearchWidth(int width) override;
    // Reads both stored values while the private channel is open.
    void Remember();

private:
    std::atomic<int> m_lastDpi{-1};          // written by the GUI thread and the capture worker
    std::atomic<int> m_lastSearchWidth{-1};  // likewise
    std::atomic<int> m_refusedDpi{0};        // last refused values, logged once
    std::atomic<int> m_refusedSearchWidth{0};
};
