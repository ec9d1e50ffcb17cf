// SplitMix64: a small fixed-seed generator whose stream, and the doubles
// made from it by shifts and exact scalings, are the same with every
// compiler and standard library (the standard distributions are not).
#ifndef PLANEFIT_TEST_SPLITMIX64_H
#define PLANEFIT_TEST_SPLITMIX64_H

#include <cstdint>

namespace planefit_test {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1) with 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

    // Uniform in [-1, 1).
    double symmetric() { return 2.0 * unit() - 1.0; }

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

private:
    std::uint64_t state_;
};

}  // namespace planefit_test

#endif  // PLANEFIT_TEST_SPLITMIX64_H
