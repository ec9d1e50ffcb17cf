// The comparison of the known-answer file against one way of calling the fit:
// every case laid out in memory, the four outputs compared bit for bit (a
// NaN output must be the one NaN the library writes, 0x7ff8000000000000,
// which is what "nan" in the file stands for; zeros' signs count), the first
// mismatches printed in hex and decimal, one summary line at the end.
#ifndef PLANEFIT_VECTOR_CHECK_H
#define PLANEFIT_VECTOR_CHECK_H

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "vector_file.h"

namespace planefit_vectors {

// Compared as patterns, not as doubles: the checker is also compiled into
// programs built with -ffast-math, where the compiler may assume no NaN.
inline bool sameBits(double expected, double actual) { return bitsOf(expected) == bitsOf(actual); }

inline void show(const char *label, double v)
{
    std::printf("    %-8s %-24s %-24.17g 0x%016llx\n", label, hex(v).c_str(), v,
                static_cast<unsigned long long>(bitsOf(v)));
}

// fit(vcount, points, vstride, weights, wstride, plane) -> bool, as the entry.
// Returns 0 when every case matched, 1 on a mismatch, 2 when the file is
// unreadable; "label" names the way of calling in the summary line.
template <class Fit> int checkVectors(const char *path, const char *label, Fit fit)
{
    Reader reader(path);
    if (!reader.opened()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 2;
    }
    const int maxShown = 10;
    int total = 0, matched = 0, shown = 0;
    Case c;
    while (reader.next(c)) {
        ++total;
        Layout mem;
        if (!layOut(c, mem)) {
            std::printf("case %s: overlapping elements disagree; the file is corrupt\n", c.name.c_str());
            return 2;
        }
        // A signalling NaN fill, a pattern the library never writes: a
        // component it failed to write passes for no expected value.
        double plane[4];
        for (double &v : plane) v = fromBits(kUnwrittenBits);
        const bool result = fit(static_cast<std::uint32_t>(c.points.size()), mem.points(), c.vstride,
                                c.weighted ? mem.weights() : nullptr, c.wstride, plane);
        bool ok = !result;
        for (int k = 0; k < 4; ++k) ok = ok && sameBits(c.plane[k], plane[k]);
        if (ok) {
            ++matched;
            continue;
        }
        if (shown++ >= maxShown) continue;
        std::printf("MISMATCH (%s) case %s (%zu points, vstride %u, %s)\n", label, c.name.c_str(), c.points.size(),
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
        std::fprintf(stderr, "%s: %s\n", path, reader.error().c_str());
        return 2;
    }
    if (shown > maxShown) std::printf("... %d more mismatching cases not shown\n", shown - maxShown);
    std::printf("vectors matched %d/%d (%s)\n", matched, total, label);
    return (total > 0 && matched == total) ? 0 : 1;
}

}  // namespace planefit_vectors

#endif  // PLANEFIT_VECTOR_CHECK_H
