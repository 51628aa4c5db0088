// The speed the film was shot at and the rate its movie plays at: the film's own speed,
// or 25 or 30 frames per second with film frames repeated in an even pattern so the
// movie lasts as long as the film.
#pragma once

#include <cstdint>
#include <string>

class FilmSpeed {
public:
    enum class Rate { k16, k16Two3, k18, k24 };
    enum class Conversion { kNone, k25, k30 };
    struct Fraction {
        int num = 18;
        int den = 1;
        double Value() const { return double(num) / den; }
        bool operator==(const Fraction&) const = default;
    };

    FilmSpeed() = default;
    explicit FilmSpeed(Rate r, Conversion c = Conversion::kNone) : rate(r), conversion(c) {}

    Rate rate = Rate::k18;
    Conversion conversion = Conversion::kNone;

    Fraction Film() const;   // 16/1, 50/3, 18/1 or 24/1
    Fraction Movie() const;  // the film's speed, 25/1 or 30/1
    // Frames of a movie of `frames` film frames: the film's length at the movie's rate,
    // rounded up, so it is never shorter and at most one movie frame longer.
    int64_t MovieFrames(int64_t frames) const;
    // How often the movie shows its film frame number `index` (0-based): 1 at the film's
    // speed, 1 or 2 (spread evenly) when converted to a faster rate.
    int Repeats(int64_t index) const;

    // Words of the command line and the plan file: "16", "16.67" (also "16 2/3", "50/3"),
    // "18", "24"; "25", "30" and "none" for conversions. False for anything else.
    static bool ParseRate(const std::string& word, Rate& rate);
    static bool ParseConversion(const std::string& word, Conversion& conversion);
    static std::string RateWord(Rate rate);
    static std::string ConversionWord(Conversion conversion);

    bool operator==(const FilmSpeed&) const = default;
};
