// A normal for every sample of a small grid from its neighbours: index lists
// into the samples, read in place through byte strides, weights included.
// Each plane is checked against the single call on the neighbourhood
// gathered into an array of its own: the same bits.
#include <planefit.h>
#include <planefit_batch.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct Sample {
    double x, y, z;  // consecutive doubles, as the libraries read them
    double weight;
};

int main()
{
    const int side = 6;
    std::vector<Sample> samples;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            samples.push_back({double(i), double(j), 0.05 * i * j - 0.1 * j, 1.0 + 0.125 * ((i + j) % 3)});

    // Neighbourhood of sample s: the samples at most one step away (CSR).
    std::vector<std::uint32_t> firsts{0}, neighbours;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            for (int a = i - 1; a <= i + 1; ++a)
                for (int b = j - 1; b <= j + 1; ++b)
                    if (a >= 0 && a < side && b >= 0 && b < side) neighbours.push_back(std::uint32_t(a * side + b));
            firsts.push_back(std::uint32_t(neighbours.size()));
        }

    const std::uint32_t count = std::uint32_t(samples.size());
    std::vector<double> planes(4 * count);
    getBestFitPlanes(count, firsts.data(), neighbours.data(), &samples[0].x, sizeof(Sample), &samples[0].weight,
                     sizeof(Sample), planes.data(), 4 * sizeof(double));
    std::printf("sample 14: normal (%.17g, %.17g, %.17g)  offset %.17g\n", planes[56], planes[57], planes[58],
                planes[59]);

    for (std::uint32_t s = 0; s < count; ++s) {
        std::vector<Sample> gathered;
        for (std::uint32_t k = firsts[s]; k < firsts[s + 1]; ++k) gathered.push_back(samples[neighbours[k]]);
        double plane[4];
        getBestFitPlane(std::uint32_t(gathered.size()), &gathered[0].x, sizeof(Sample), &gathered[0].weight,
                        sizeof(Sample), plane);
        if (std::memcmp(plane, &planes[4 * s], sizeof plane) != 0) {
            std::fprintf(stderr, "sample %u: the batched plane differs from the single call's\n", unsigned(s));
            return 1;
        }
    }
    return 0;
}
