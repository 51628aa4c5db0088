/*
 * Checks the static buffer pool on its own and through frame turns: a given-back buffer is handed
 * out again only for the same byte size, at most kKept buffers are kept with the oldest dropped
 * first, a turn's copy returns to the pool when the turn ends, and parallel takes and gives stay
 * within the limit. The fixture clears the pool before and after each test since its contents
 * outlive any one test.
 */
#include "capture/FrameBufferPool.h"
#include "capture/FrameTurn.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class FrameBufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { FrameBufferPool::Clear(); }
    void TearDown() override { FrameBufferPool::Clear(); }
};

TEST_F(FrameBufferPoolTest, AGivenBufferIsHandedOutAgainForItsSizeOnly)
{
    auto first = FrameBufferPool::Take(300);
    const uint8_t* const address = first.get();
    FrameBufferPool::Give(std::move(first), 300);
    EXPECT_EQ(FrameBufferPool::KeptCount(), 1u);

    auto other = FrameBufferPool::Take(600);  // another size: a new buffer, the kept one stays
    EXPECT_NE(other.get(), address);
    EXPECT_EQ(FrameBufferPool::KeptCount(), 1u);

    auto again = FrameBufferPool::Take(300);
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(FrameBufferPool::KeptCount(), 0u);
    FrameBufferPool::Give(nullptr, 300);  // nothing to keep
    EXPECT_EQ(FrameBufferPool::KeptCount(), 0u);
}

TEST_F(FrameBufferPoolTest, KeepsAFewAndDropsTheOldestFirst)
{
    // Sizes 100 through 100 + kKept are each given once, one more than the pool keeps, so size
    // 100, given first, is the one dropped.
    for (size_t i = 0; i <= FrameBufferPool::kKept; ++i)  // one size more than it keeps
        FrameBufferPool::Give(FrameBufferPool::Take(100 + i), 100 + i);
    EXPECT_EQ(FrameBufferPool::KeptCount(), FrameBufferPool::kKept);
    auto oldest = FrameBufferPool::Take(100);  // dropped: a new buffer, the kept ones stay
    EXPECT_EQ(FrameBufferPool::KeptCount(), FrameBufferPool::kKept);
    // The newest size is still kept, so taking it lowers the count by one.
    auto newest = FrameBufferPool::Take(100 + FrameBufferPool::kKept);
    EXPECT_EQ(FrameBufferPool::KeptCount(), FrameBufferPool::kKept - 1);
}

// A turn's copy comes back when the turn is done with, and the next turn of the same frame
// size takes it, whatever the old copy held.
TEST_F(FrameBufferPoolTest, TurnsHandTheirCopiesOn)
{
    const int width = 6, height = 5;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    { FrameTurn first(frame.data(), width, height); }
    EXPECT_EQ(FrameBufferPool::KeptCount(), 1u);

    std::vector<uint8_t> other(frame.size());
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = static_cast<uint8_t>(255 - i);
    FrameTurn second(other.data(), width, height);
    EXPECT_EQ(FrameBufferPool::KeptCount(), 0u);
    std::vector<uint8_t> turned(frame.size()), expected(frame.size());
    // The second turn reused the first one's copy, so its output must still match a direct Turn of
    // the new pixels.
    second.Into(turned.data(), 0, 0, height, width);
    FrameTurn::Turn(other.data(), width, height, expected.data(), 0, 0, height, width);
    EXPECT_EQ(turned, expected);
}

TEST_F(FrameBufferPoolTest, ThreadsTakeAndGiveAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // Sizes 64 to 66 make threads take and give buffers of the same sizes at once.
                const size_t bytes = 64 + static_cast<size_t>((t + i) % 3);
                auto buffer = FrameBufferPool::Take(bytes);
                // Writing the last requested byte touches the end of the range each buffer must
                // cover.
                buffer[bytes - 1] = static_cast<uint8_t>(i);
                FrameBufferPool::Give(std::move(buffer), bytes);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(FrameBufferPool::KeptCount(), FrameBufferPool::kKept);
}

}  // namespace
