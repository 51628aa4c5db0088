/*
 * Converts frame positions to milliseconds at a rate of num/den frames per second, and
 * milliseconds to "hh:mm:ss".
 */
#include "movie/MovieTime.h"

int64_t MovieTime::CurrentMs(int index, FilmSpeed::Fraction rate)
{
    // Multiplying before dividing keeps fractional rates exact up to truncation: frame 30 at
    // 30000/1001 gives 1001 ms.
    return rate.num > 0 && rate.den > 0 ? int64_t{index} * 1000 * rate.den / rate.num : 0;
}

int64_t MovieTime::TotalMs(int frameCounter, FilmSpeed::Fraction rate)
{
    // 25 frames at 24/1 give (25000 - 1000) / 24 = 1000 ms.
    return rate.num > 0 && rate.den > 0 ? (int64_t{frameCounter} * 1000 - 1000) * rate.den / rate.num : 0;
}

wxString MovieTime::Format(int64_t milliseconds)
{
    // Hours do not wrap: 90061000 ms shows as "25:01:01".
    const int64_t seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    return wxString::Format("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                            static_cast<int>(seconds % 60));
}
