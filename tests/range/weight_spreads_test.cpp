// Weights spread over the whole double range, checked against the normal of
// the exact weighted scatter (weight_spreads.py: rational arithmetic, then a
// 60-digit eigen-solve) within the angle its eigenvalue gap allows; and each
// set's weights scaled by every power of two that keeps them finite and
// normal, which must change no bit.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "loaded_library.h"

namespace {

using planefit_test::bitsOf;
using planefit_test::loadedFit;

struct SpreadCase {
    std::string name;
    std::vector<double> xyz;
    std::vector<double> weights;
    double normal[3];
    double bound;  // radians
};

double hexValue(std::istream &in)
{
    std::string token;
    in >> token;
    return std::strtod(token.c_str(), nullptr);
}

std::vector<SpreadCase> readCases()
{
    std::ifstream file(PLANEFIT_WEIGHT_SPREADS_FILE);
    std::vector<SpreadCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case") {
            cases.emplace_back();
            words >> cases.back().name;
        } else if (key == "points") {
            std::size_t n = 0;
            words >> n;
            for (std::size_t i = 0; i < 3 * n; ++i) cases.back().xyz.push_back(hexValue(file));
        } else if (key == "weights") {
            std::size_t n = 0;
            words >> n;
            for (std::size_t i = 0; i < n; ++i) cases.back().weights.push_back(hexValue(file));
        } else if (key == "normal") {
            for (double &v : cases.back().normal) v = hexValue(words);
        } else if (key == "bound") {
            cases.back().bound = hexValue(words);
        }
    }
    return cases;
}

struct Plane {
    double v[4];
};

Plane fit(const SpreadCase &c, const std::vector<double> &weights)
{
    Plane p;
    EXPECT_FALSE(loadedFit()(static_cast<std::uint32_t>(c.xyz.size() / 3), c.xyz.data(), 24, weights.data(), 8, p.v));
    return p;
}

// The angle between two lines, from the cross and dot products in long
// double: accurate down to rounding for small angles, unlike acos.
long double angleBetweenLines(const double *a, const double *b)
{
    const long double x = (long double)a[1] * b[2] - (long double)a[2] * b[1];
    const long double y = (long double)a[2] * b[0] - (long double)a[0] * b[2];
    const long double z = (long double)a[0] * b[1] - (long double)a[1] * b[0];
    const long double dot = (long double)a[0] * b[0] + (long double)a[1] * b[1] + (long double)a[2] * b[2];
    return std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(dot));
}

TEST(WeightSpreads, TableIsRead)
{
    const std::vector<SpreadCase> cases = readCases();
    ASSERT_GE(cases.size(), 20u) << PLANEFIT_WEIGHT_SPREADS_FILE;
    for (const SpreadCase &c : cases) {
        EXPECT_EQ(c.xyz.size(), 3 * c.weights.size()) << c.name;
        EXPECT_GT(c.bound, 0.0) << c.name;
    }
}

TEST(WeightSpreads, NormalOfTheExactScatterWithinItsBound)
{
    for (const SpreadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        const Plane p = fit(c, c.weights);
        for (double v : p.v) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LE(angleBetweenLines(p.v, c.normal), c.bound)
            << "normal (" << p.v[0] << ", " << p.v[1] << ", " << p.v[2] << "), exact (" << c.normal[0] << ", "
            << c.normal[1] << ", " << c.normal[2] << ")";
    }
}

// Every j for which every weight times 2^j is finite and every nonzero one
// normal, up to both ends.
TEST(WeightSpreads, EveryPowerOfTwoScalingOfTheWeightsChangesNoBit)
{
    for (const SpreadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        int largest = -2000, smallest = 2000;
        for (double w : c.weights) {
            if (w == 0.0) continue;
            int e;
            std::frexp(w, &e);  // |w| in [2^(e-1), 2^e)
            largest = std::max(largest, e - 1);
            smallest = std::min(smallest, e - 1);
        }
        const Plane base = fit(c, c.weights);
        std::vector<double> scaled(c.weights.size());
        int checked = 0;
        for (int j = -1022 - smallest; j <= 1023 - largest; ++j) {
            for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = std::ldexp(c.weights[i], j);
            const Plane p = fit(c, scaled);
            bool same = true;
            for (int k = 0; k < 4; ++k) same = same && bitsOf(p.v[k]) == bitsOf(base.v[k]);
            if (!same) {
                SCOPED_TRACE("j = " + std::to_string(j));
                for (int k = 0; k < 4; ++k) EXPECT_SAME_BITS(base.v[k], p.v[k]);
                break;
            }
            ++checked;
        }
        EXPECT_GE(checked, 1);
    }
}

}  // namespace
