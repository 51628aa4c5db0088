/*
 * Checks what FilmSpeed reports for each film rate and conversion: the film and movie rates as
 * fractions, how many movie frames each film frame becomes, and how long a movie a run of film
 * frames gives. It also checks the words for rates and conversions. Each accepted rate word must
 * parse, and the rate's own word must parse back to it. Each conversion word must come back
 * unchanged. Listed wrong words must be refused.
 */
#include "plan/FilmSpeed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Rate = FilmSpeed::Rate;
using Conversion = FilmSpeed::Conversion;

// One row of expectations: a speed, the film and movie rates it must report, the repeats of its
// first film frames, and the movie length of 100 film frames.
struct SpeedCase {
    FilmSpeed speed;
    FilmSpeed::Fraction film, movie;
    std::vector<int> repeats;  // of the first film frames
    int64_t framesOf100;
};
}

TEST(FilmSpeedTest, RatesRepeatsAndLengths)
{
    const std::vector<SpeedCase> cases = {
        {FilmSpeed(Rate::k16), {16, 1}, {16, 1}, {1, 1, 1, 1}, 100},
        {FilmSpeed(Rate::k16Two3), {50, 3}, {50, 3}, {1, 1, 1}, 100},
        {FilmSpeed(Rate::k18), {18, 1}, {18, 1}, {1, 1}, 100},
        {FilmSpeed(Rate::k24), {24, 1}, {24, 1}, {1, 1}, 100},
        // 25 / 16: nine of sixteen film frames twice.
        {FilmSpeed(Rate::k16, Conversion::k25), {16, 1}, {25, 1}, {2, 2, 1, 2, 1, 2, 1, 2, 2, 1}, 157},
        // 30 / (50 / 3) = 1.8.
        {FilmSpeed(Rate::k16Two3, Conversion::k30), {50, 3}, {30, 1}, {2, 2, 2, 2, 1}, 180},
        {FilmSpeed(Rate::k18, Conversion::k25), {18, 1}, {25, 1}, {2, 1, 2, 1, 1, 2, 1, 2}, 139},
        // 25 / 24: one frame in 24 twice.
        {FilmSpeed(Rate::k24, Conversion::k25), {24, 1}, {25, 1}, {2, 1, 1, 1}, 105},
        {FilmSpeed(Rate::k24, Conversion::k30), {24, 1}, {30, 1}, {2, 1, 1, 1, 2, 1}, 125},
    };
    for (const SpeedCase& c : cases) {
        // Labels every failure below with the rate and conversion words, so a failing row can be
        // told apart.
        SCOPED_TRACE(FilmSpeed::RateWord(c.speed.rate) + " to " + FilmSpeed::ConversionWord(c.speed.conversion));
        EXPECT_EQ(c.speed.Film(), c.film);
        EXPECT_EQ(c.speed.Movie(), c.movie);
        for (size_t i = 0; i < c.repeats.size(); ++i)
            EXPECT_EQ(c.speed.Repeats(int64_t(i)), c.repeats[i]) << "film frame " << i;
        // Each expected length here is 100 × movie / film rounded up, e.g. 100 × 25 / 18 = 138.9
        // gives 139.
        EXPECT_EQ(c.speed.MovieFrames(100), c.framesOf100);
        // The repeats add up to the movie's length, which lasts as long as the film, never
        // shorter and less than one movie frame longer.
        for (int64_t frames : {0, 1, 2, 3, 49, 4001}) {
            int64_t sum = 0;
            for (int64_t i = 0; i < frames; ++i)
                sum += c.speed.Repeats(i);
            EXPECT_EQ(sum, c.speed.MovieFrames(frames)) << frames;
            // Both lengths in seconds. For one frame at 24 to 25: film 1/24 = 0.0417 s, movie 2/25
            // = 0.08 s, which is under 0.0417 + 0.04.
            const double film = frames / c.film.Value(), movie = double(sum) / c.movie.Value();
            // The 1e-9 allows for floating rounding when the two lengths are exactly equal, as
            // with 100 frames at 24 to 30.
            EXPECT_GE(movie, film - 1e-9) << frames;
            EXPECT_LT(movie, film + 1 / c.movie.Value()) << frames;
        }
    }
}

TEST(FilmSpeedTest, Words)
{
    Rate rate = Rate::k18;
    // Every spelling of a rate is accepted, and the rate's own word must parse back to that same
    // rate.
    for (const char* word : {"16", "16.67", "16 2/3", "50/3", "18", "24"}) {
        EXPECT_TRUE(FilmSpeed::ParseRate(word, rate)) << word;
        Rate again = Rate::k24;
        EXPECT_TRUE(FilmSpeed::ParseRate(FilmSpeed::RateWord(rate), again));
        EXPECT_EQ(again, rate) << word;
    }
    // No trimming or loose matching: a leading space, "24.0" or an inexact decimal like "16.6" is
    // refused.
    for (const char* word : {"", "17", "16.6", "24.0", "25", " 18"})
        EXPECT_FALSE(FilmSpeed::ParseRate(word, rate)) << word;
    Conversion conversion = Conversion::kNone;
    for (const char* word : {"25", "30", "none"}) {
        EXPECT_TRUE(FilmSpeed::ParseConversion(word, conversion)) << word;
        // ConversionWord must give back exactly the word that was parsed.
        EXPECT_EQ(FilmSpeed::ConversionWord(conversion), word);
    }
    for (const char* word : {"", "24", "29.97", "50"})
        EXPECT_FALSE(FilmSpeed::ParseConversion(word, conversion)) << word;
}
