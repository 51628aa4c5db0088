// libjpeg's error handling for the library: an error jumps back to the caller's
// setjmp point instead of ending the process, and warnings stay quiet (a corrupt frame
// would otherwise print one per frame). A frame cut short or with damaged scan data is
// decoded with grey filler; damaged says so, since half a picture is no picture.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;

    // Fills pub and returns it for the codec's err field.
    jpeg_error_mgr* Install();
};
