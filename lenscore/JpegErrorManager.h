// libjpeg's error handling for the library: an error jumps back to the caller's
// setjmp point instead of ending the process, and warnings stay quiet (a corrupt frame
// would otherwise print one per frame).
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;

    // Fills pub and returns it for the codec's err field.
    jpeg_error_mgr* Install();
};
