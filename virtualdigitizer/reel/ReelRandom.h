// Deterministic random numbers addressed by (seed, stream, index): any frame's faults
// can be drawn without drawing every frame before it, and adding one kind of fault never
// moves another.
#pragma once

#include <cmath>
#include <cstdint>

// One stream per kind of draw.
enum ReelStream : uint64_t {
    kSceneStream = 1,
    kShapeStream = 2,
    kLatticeStream = 3,
    kWeaveStream = 10,
    kFlickerStream = 11,
    kDustStream = 12,
    kScratchStream = 13,
};

class ReelRandom {
public:
    ReelRandom(uint64_t seed, uint64_t stream, uint64_t index)
        : m_state(Mix(Mix(seed ^ 0x6A09E667F3BCC909ull) ^ Mix(stream + 0x3C6EF372FE94F82Bull) ^ index))
    {
    }

    uint64_t Next() { return Mix(m_state += 0x9E3779B97F4A7C15ull); }
    // [0, 1)
    double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }
    double Range(double low, double high) { return low + (high - low) * Uniform(); }
    // low .. high, both included
    int Int(int low, int high) { return low + int(Next() % uint64_t(high - low + 1)); }
    bool Chance(double p) { return Uniform() < p; }
    // Knuth's method: fine for the small means of a reel.
    int Poisson(double mean)
    {
        const double limit = std::exp(-mean);
        int k = 0;
        for (double p = Uniform(); p > limit && k < 1000; p *= Uniform())
            ++k;
        return k;
    }

    static uint64_t Mix(uint64_t x)
    {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

private:
    uint64_t m_state;
};
