// A growable byte buffer holding one compressed frame. Growing does not keep the old
// content: the buffer is refilled for every frame.
#pragma once

#include <cstdint>
#include <memory>

class AVMemPointer {
public:
    // A negative capacity allocates nothing.
    explicit AVMemPointer(int32_t capacity);

    // When n is at least the capacity the storage is replaced by n fresh bytes.
    void Reserve(int32_t n);
    uint8_t* Data() { return m_data.get(); }
    const uint8_t* Data() const { return m_data.get(); }
    int32_t Capacity() const { return m_capacity; }

private:
    int32_t m_capacity = 0;
    std::unique_ptr<uint8_t[]> m_data;
};
