// Stored scanner values for a search without a scanner (the command line): fixed kind,
// resolution and search width; writes are kept.
#pragma once

#include "capture/ISearchScanner.h"

class FixedSearchScanner : public ISearchScanner {
public:
    FixedSearchScanner(int kind, int dpi, int widthThousandths) : m_kind(kind), m_dpi(dpi), m_width(widthThousandths)
    {
    }
    int DeviceKind() override { return m_kind; }
    int GetStoredDpi() override { return m_dpi; }
    int GetStoredSearchWidth() override { return m_width; }
    bool SetStoredDpi(int dpi) override
    {
        m_dpi = dpi;
        return true;
    }
    bool SetStoredSearchWidth(int width) override
    {
        m_width = width;
        return true;
    }

private:
    int m_kind;
    int m_dpi;
    int m_width;
};
