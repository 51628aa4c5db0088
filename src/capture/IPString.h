// A short text with a 128-byte inline buffer (longer texts are cut), used by the
// image-processing classes for their names and last messages.
#pragma once

#include <cstddef>

class IPString {
public:
    static constexpr size_t kCapacity = 128;

    IPString() = default;
    explicit IPString(const char* text) { Assign(text); }
    virtual ~IPString() = default;

    void Assign(const char* text);
    const char* c_str() const { return m_text; }
    size_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }

private:
    char m_text[kCapacity] = {};
    size_t m_length = 0;
};
