// Runs every case of the known-answer file through the shared library, opened
// at run time by its plain name as a host would, and compares the four outputs
// bit for bit: a NaN matches any NaN (its sign and payload are the hardware's),
// everything else must be the same pattern, zeros' signs included.
//
//   check_vectors <known_answers.txt>
// Prints the first mismatches in hex and decimal and one summary line
// "vectors matched N/M"; exits 0 only when every case matched.

#include <cmath>
#include <cstdio>

#include "loaded_library.h"
#include "vector_file.h"

namespace {

bool sameBits(double expected, double actual)
{
    if (std::isnan(expected) && std::isnan(actual)) return true;
    return planefit_vectors::bitsOf(expected) == planefit_vectors::bitsOf(actual);
}

void show(const char *label, double v)
{
    std::printf("    %-8s %-24s %-24.17g 0x%016llx\n", label, planefit_vectors::hex(v).c_str(), v,
                static_cast<unsigned long long>(planefit_vectors::bitsOf(v)));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <known_answers.txt>\n", argv[0]);
        return 2;
    }
    planefit_vectors::Reader reader(argv[1]);
    if (!reader.opened()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    const planefit_test::FitFunction fit = planefit_test::loadedFit();

    const int maxShown = 10;
    int total = 0, matched = 0, shown = 0;
    planefit_vectors::Case c;
    while (reader.next(c)) {
        ++total;
        planefit_vectors::Layout mem;
        if (!planefit_vectors::layOut(c, mem)) {
            std::printf("case %s: overlapping elements disagree; the file is corrupt\n", c.name.c_str());
            return 2;
        }
        // NaN fill: a component the library failed to write would not pass
        // for an expected finite value.
        double plane[4] = {NAN, NAN, NAN, NAN};
        const bool result = fit(static_cast<std::uint32_t>(c.points.size()), mem.points(), c.vstride,
                                c.weighted ? mem.weights() : nullptr, c.wstride, plane);
        bool ok = !result;
        for (int k = 0; k < 4; ++k) ok = ok && sameBits(c.plane[k], plane[k]);
        if (ok) {
            ++matched;
            continue;
        }
        if (shown++ >= maxShown) continue;
        std::printf("MISMATCH case %s (%zu points, vstride %u, %s)\n", c.name.c_str(), c.points.size(),
                    static_cast<unsigned>(c.vstride), c.weighted ? "weighted" : "no weights");
        if (result) std::printf("    returned true; the entry always returns false\n");
        static const char *const names[4] = {"n.x", "n.y", "n.z", "d"};
        for (int k = 0; k < 4; ++k) {
            if (sameBits(c.plane[k], plane[k])) continue;
            std::printf("  plane[%d] (%s)\n", k, names[k]);
            show("expected", c.plane[k]);
            show("actual", plane[k]);
        }
    }
    if (!reader.error().empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.error().c_str());
        return 2;
    }
    if (shown > maxShown) std::printf("... %d more mismatching cases not shown\n", shown - maxShown);
    std::printf("vectors matched %d/%d\n", matched, total);
    return (total > 0 && matched == total) ? 0 : 1;
}
