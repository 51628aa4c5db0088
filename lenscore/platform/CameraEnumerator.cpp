#include "CameraEnumerator.h"

#include <mutex>

#if __has_include("V4l2Camera.h")
#include "V4l2Camera.h"
#define LENSCORE_HAVE_V4L2 1
#endif
#if __has_include("VirtualDigitizer.h")
#include "VirtualDigitizer.h"
#define LENSCORE_HAVE_VIRTUAL 1
#endif

namespace {

std::vector<CameraEnumerator::Source> BuiltInSources()
{
    std::vector<CameraEnumerator::Source> sources;
#ifdef LENSCORE_HAVE_V4L2
    sources.emplace_back([] { return V4l2Camera::EnumerateAll(); });
#endif
#ifdef LENSCORE_HAVE_VIRTUAL
    sources.emplace_back([] { return VirtualDigitizer::EnumerateFromEnvironment(); });
#endif
    return sources;
}

std::mutex g_lock;  // guards g_sources
std::vector<CameraEnumerator::Source> g_sources = BuiltInSources();

}  // namespace

std::vector<std::unique_ptr<CameraDevice>> CameraEnumerator::EnumerateAll()
{
    std::vector<Source> sources;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        sources = g_sources;
    }
    std::vector<std::unique_ptr<CameraDevice>> devices;
    for (const Source& source : sources)
        for (std::unique_ptr<CameraDevice>& device : source())
            if (device)
                devices.push_back(std::move(device));
    return devices;
}

void CameraEnumerator::SetSources(std::vector<Source> sources)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_sources = sources.empty() ? BuiltInSources() : std::move(sources);
}
