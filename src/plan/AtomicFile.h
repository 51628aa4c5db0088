// Writes a small file whole: the bytes go to "<path>.tmp" next to the target, which is
// then renamed over it, so a crash leaves either the old file or the new one.
#pragma once

#include <cstddef>

#include <wx/string.h>

class AtomicFile {
public:
    // durable: wait until the bytes are on the disk before the rename.
    static bool Write(const wxString& path, const void* bytes, size_t length, bool durable);
};
