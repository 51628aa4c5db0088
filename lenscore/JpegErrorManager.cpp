#include "JpegErrorManager.h"

namespace {

[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* JpegErrorManager::Install()
{
    jpeg_std_error(&pub);
    pub.error_exit = OnError;
    pub.output_message = OnMessage;
    return &pub;
}
