/*
 * Maps the rate and conversion choices to exact frame rates held as fractions. From those rates it
 * derives a film's length in movie frames and how often each film frame is shown. The word
 * functions translate both choices to and from text.
 */
#include "plan/FilmSpeed.h"

FilmSpeed::Fraction FilmSpeed::Film() const
{
    switch (rate) {
    case Rate::k16:
        return {16, 1};
    case Rate::k16Two3:
        return {50, 3};
    case Rate::k24:
        return {24, 1};
    case Rate::k18:
        break;
    }
    // Rate::k18, and any value outside the enumeration, ends here.
    return {18, 1};
}

FilmSpeed::Fraction FilmSpeed::Movie() const
{
    switch (conversion) {
    case Conversion::k25:
        return {25, 1};
    case Conversion::k30:
        return {30, 1};
    case Conversion::kNone:
        break;
    }
    // Without a conversion, both rates are equal, so each film frame is shown once.
    return Film();
}

int64_t FilmSpeed::MovieFrames(int64_t frames) const
{
    if (frames <= 0)
        return 0;
    const Fraction film = Film(), movie = Movie();
    // frames / film x movie, exactly, rounded up.
    const int64_t over = frames * movie.num * film.den;
    const int64_t under = int64_t(movie.den) * film.num;
    // This is a ceiling division. For example, 18 frames at 18/1 converted to 25 give over 450 and
    // under 18, so 25 movie frames.
    return (over + under - 1) / under;
}

int FilmSpeed::Repeats(int64_t index) const
{
    // The result is the difference of two rounded-up totals. At 18 converted to 25, index 0 gives
    // 2 minus 0 and index 1 gives 3 minus 2.
    return index < 0 ? 0 : static_cast<int>(MovieFrames(index + 1) - MovieFrames(index));
}

bool FilmSpeed::ParseRate(const std::string& word, Rate& r)
{
    if (word == "16")
        r = Rate::k16;
    else if (word == "16.67" || word == "16 2/3" || word == "50/3")
        r = Rate::k16Two3;
    else if (word == "18")
        r = Rate::k18;
    else if (word == "24")
        r = Rate::k24;
    else
        return false;
    return true;
}

bool FilmSpeed::ParseConversion(const std::string& word, Conversion& c)
{
    if (word == "25")
        c = Conversion::k25;
    else if (word == "30")
        c = Conversion::k30;
    else if (word == "none")
        c = Conversion::kNone;
    else
        return false;
    return true;
}

std::string FilmSpeed::RateWord(Rate r)
{
    switch (r) {
    case Rate::k16:
        return "16";
    case Rate::k16Two3:
        return "16.67";
    case Rate::k24:
        return "24";
    case Rate::k18:
        break;
    }
    return "18";
}

std::string FilmSpeed::ConversionWord(Conversion c)
{
    switch (c) {
    case Conversion::k25:
        return "25";
    case Conversion::k30:
        return "30";
    case Conversion::kNone:
        break;
    }
    return "none";
}
