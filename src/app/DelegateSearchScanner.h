// The frame search's view of the bound scanner, through the controller delegate.
#pragma once

#include "ISearchScanner.h"

class DelegateSearchScanner : public ISearchScanner {
public:
    int DeviceKind() override;
    int GetStoredDpi() override;
    int GetStoredSearchWidth() override;
    bool SetStoredDpi(int dpi) override;
    bool SetStoredSearchWidth(int width) override;
};
