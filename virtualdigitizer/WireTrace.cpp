/*
 * Writes trace lines to one file opened for appending and guarded by a mutex. Each public call
 * forwards its name and one or two numbers to Append, which formats the line and writes nothing
 * when no file is open.
 */
#include "WireTrace.h"

WireTrace::WireTrace(const std::string& path)
{
    if (!path.empty())
        m_file.reset(std::fopen(path.c_str(), "a"));
}

void WireTrace::PutRoll(int32_t value)
{
    Append("put_Roll", value, nullptr);
}

void WireTrace::PutPanTilt(int32_t pan, int32_t tilt)
{
    Append("put_PanTilt", pan, &tilt);
}

void WireTrace::GetPanTilt(int32_t pan, int32_t tilt)
{
    Append("get_PanTilt", pan, &tilt);
}

void WireTrace::PutProperty(int32_t index, int32_t value)
{
    Append("put_Property", index, &value);
}

void WireTrace::Append(const char* name, int32_t first, const int32_t* second)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed fopen also leaves m_file null, so tracing then quietly does nothing.
    if (!m_file)
        return;
    if (second)
        std::fprintf(m_file.get(), "%s %d %d\n", name, int(first), int(*second));
    else
        std::fprintf(m_file.get(), "%s %d\n", name, int(first));
    // Flushed per line: a test reads the file while the device lives on.
    std::fflush(m_file.get());
}
