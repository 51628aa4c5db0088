#include "capture/FrameBufferPool.h"

#include <mutex>
#include <vector>

namespace {

struct Kept {
    std::unique_ptr<uint8_t[]> buffer;
    size_t bytes;
};

struct Pool {
    std::mutex lock;
    std::vector<Kept> kept;  // the newest last
};

// Never destroyed: turns held by other static objects hand their copies back at exit.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

}  // namespace

std::unique_ptr<uint8_t[]> FrameBufferPool::Take(size_t bytes)
{
    Pool& pool = ThePool();
    {
        std::lock_guard hold(pool.lock);
        for (auto it = pool.kept.rbegin(); it != pool.kept.rend(); ++it)
            if (it->bytes == bytes) {
                std::unique_ptr<uint8_t[]> buffer = std::move(it->buffer);
                pool.kept.erase(std::next(it).base());
                return buffer;
            }
    }
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
}

void FrameBufferPool::Give(std::unique_ptr<uint8_t[]> buffer, size_t bytes)
{
    if (!buffer)
        return;
    Pool& pool = ThePool();
    std::unique_ptr<uint8_t[]> dropped;  // freed outside the lock
    std::lock_guard hold(pool.lock);
    if (pool.kept.size() == kKept) {
        dropped = std::move(pool.kept.front().buffer);  // the oldest, perhaps of a size no longer used
        pool.kept.erase(pool.kept.begin());
    }
    pool.kept.push_back(Kept{std::move(buffer), bytes});
}

void FrameBufferPool::Clear()
{
    std::vector<Kept> freed;
    std::lock_guard hold(ThePool().lock);
    freed.swap(ThePool().kept);
}

size_t FrameBufferPool::KeptCount()
{
    std::lock_guard hold(ThePool().lock);
    return ThePool().kept.size();
}
