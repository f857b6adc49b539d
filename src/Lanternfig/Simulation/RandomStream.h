#pragma once
// The random numbers behind the simulated room. A simulated measurement must come out the same for
// the same seed on every machine and with every standard library, so nothing here uses <random>:
// its engines are portable, but its distributions (normal, uniform real) are free to differ between
// library implementations. The generator is xoshiro256** seeded through splitmix64, both defined
// on 64-bit integers; uniform values use the top 53 bits; normal values use the polar method.
#include <cmath>
#include <cstdint>

namespace Lanternfig::Simulation {

// splitmix64: a 64-bit counter passed through a fixed mix. Used to spread one seed over the 256
// bits of state of the main generator and to derive independent seeds from (seed, key) pairs.
class SplitMix64 {
public:
    explicit constexpr SplitMix64(std::uint64_t seed) : state(seed) {}

    constexpr std::uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        return Mix(state);
    }

    // The output function on its own: a bijection of 64-bit values.
    static constexpr std::uint64_t Mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state;
};

// xoshiro256** with uniform and normal deviates on top.
class RandomStream {
public:
    explicit constexpr RandomStream(std::uint64_t seed) {
        SplitMix64 spread(seed);
        for (std::uint64_t& word : s) {
            word = spread.Next();
        }
    }

    // A seed for an independent stream: the same (seed, key) pair always gives the same one, and
    // different keys give unrelated streams.
    static constexpr std::uint64_t Derive(std::uint64_t seed, std::uint64_t key) {
        return SplitMix64::Mix(SplitMix64::Mix(seed) ^ SplitMix64::Mix(key + 0x632BE59BD9B4E019ull));
    }

    constexpr std::uint64_t Next() {
        const std::uint64_t result = RotateLeft(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = RotateLeft(s[3], 45);
        return result;
    }

    // Uniform in [0, 1): the top 53 bits as a binary fraction, exact in double precision.
    constexpr double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Uniform in [low, high).
    constexpr double Uniform(double low, double high) { return low + (high - low) * Uniform(); }

    // A standard normal deviate (mean 0, deviation 1) by Marsaglia's polar method; the second
    // value of each pair is kept for the next call.
    double Normal() {
        if (hasSpare) {
            hasSpare = false;
            return spare;
        }
        double u = 0;
        double v = 0;
        double square = 0;
        do {
            u = 2.0 * Uniform() - 1.0;
            v = 2.0 * Uniform() - 1.0;
            square = u * u + v * v;
        } while (square >= 1.0 || square == 0.0);
        const double factor = std::sqrt(-2.0 * std::log(square) / square);
        spare = v * factor;
        hasSpare = true;
        return u * factor;
    }

private:
    static constexpr std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t s[4] = {};
    double spare = 0;
    bool hasSpare = false;
};

} // namespace Lanternfig::Simulation
