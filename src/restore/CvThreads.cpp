#include "restore/CvThreads.h"

#include <mutex>

#include <opencv2/core/utility.hpp>

// Sets OpenCV to zero worker threads, once per process.
void CvThreads::UseCallersThread()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}
