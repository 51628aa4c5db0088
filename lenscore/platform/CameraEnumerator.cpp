/*
 * Builds the device list by running each registered source in order and keeping every non-null
 * device it returns. The sources live in a mutex-guarded process-wide list that SetSources
 * replaces; an empty replacement restores the V4L2 source followed by the virtual digitizer's.
 */
#include "CameraEnumerator.h"

#include <mutex>

#include "V4l2Camera.h"
#include "VirtualDigitizer.h"

namespace {

std::vector<CameraEnumerator::Source> BuiltInSources()
{
    // Real devices first: the program opens the first digitizer it finds.
    return {[] { return V4l2Camera::EnumerateAll(); }, [] { return VirtualDigitizer::EnumerateFromEnvironment(); }};
}

std::mutex g_lock;  // guards g_sources
std::vector<CameraEnumerator::Source> g_sources = BuiltInSources();

}  // namespace

std::vector<std::unique_ptr<CameraDevice>> CameraEnumerator::EnumerateAll()
{
    std::vector<Source> sources;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The list is copied under the lock, so the sources run unlocked and may even call
        // SetSources themselves.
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
