/*
 * Checks MovieTime's arithmetic: frame-rate choice 0 means 18 frames per second and any other
 * choice 24. It covers a length in milliseconds from a frame count and the time of a given frame.
 * Format renders hours:minutes:seconds, cutting to whole seconds and showing negative times as
 * zero.
 */
#include "movie/MovieTime.h"

#include <gtest/gtest.h>

TEST(MovieTime, HundredFramesAtEighteenLastFiveSeconds)
{
    // 100 frames give (100 000 − 1000) / 18 = 5500 ms, which Format cuts to 5 seconds.
    EXPECT_EQ(MovieTime::TotalMs(100, 18), 5500);
    EXPECT_EQ(MovieTime::Format(MovieTime::TotalMs(100, 18)), "00:00:05");
}

TEST(MovieTime, LabelsFollowTheFrameRateChoice)
{
    EXPECT_EQ(MovieTime::Fps(0), 18);
    EXPECT_EQ(MovieTime::Fps(1), 24);
    EXPECT_EQ(MovieTime::Fps(7), 24);
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {999, "00:00:00"}, {61000, "00:01:01"}, {3723000, "01:02:03"}, {-55, "00:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(MovieTime::Format(c.ms), c.text) << c.ms;
    EXPECT_EQ(MovieTime::CurrentMs(48, 24), 2000);
    // 17 000 / 18 is 944.4, cut to 944.
    EXPECT_EQ(MovieTime::CurrentMs(17, 18), 944);
    // An empty plan: (0 - 1000) / fps, shown as zero.
    EXPECT_EQ(MovieTime::Format(MovieTime::TotalMs(0, 18)), "00:00:00");
    // Long films do not overflow: 3 000 000 frames at 24 fps.
    EXPECT_EQ(MovieTime::Format(MovieTime::TotalMs(3000000, 24)), "34:43:19");
}
