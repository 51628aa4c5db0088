/*
 * Installs handlers on libjpeg's standard error manager: errors longjmp to the jump buffer,
 * printed messages are dropped, and warnings only count and set damaged.
 */
#include "JpegErrorManager.h"

#include <jerror.h>

namespace {

[[noreturn]] void OnError(j_common_ptr info)
{
    // The cast holds because pub is the first member of JpegErrorManager.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

// Extraneous bytes between markers are left out: some cameras send them in every frame.
bool IsDamagedDataWarning(int code)
{
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
           code == JWRN_HUFF_BAD_CODE;
}

void OnEmit(j_common_ptr info, int level)
{
    // Negative levels are warnings; trace messages are ignored.
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    if (IsDamagedDataWarning(info->err->msg_code))
        reinterpret_cast<JpegErrorManager*>(info->err)->damaged = true;
}

}  // namespace

jpeg_error_mgr* JpegErrorManager::Install()
{
    jpeg_std_error(&pub);
    pub.error_exit = OnError;
    pub.output_message = OnMessage;
    pub.emit_message = OnEmit;
    damaged = false;
    return &pub;
}
