/*
 * Assign copies text into the inline buffer, cut to 127 characters, with null giving an empty
 * text.
 */
#include "capture/IPString.h"

#include <algorithm>
#include <cstring>

void IPString::Assign(const char* text)
{
    m_length = text ? std::min(std::strlen(text), kCapacity - 1) : 0;
    if (m_length > 0)
        std::memcpy(m_text, text, m_length);
    m_text[m_length] = '\0';
}
