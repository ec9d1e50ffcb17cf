// Every case of the known-answer file fitted through getBestFitPlanes, the
// cases regrouped into batches: several seeded orders, batch sizes 1, 2, 3,
// 7, 8, 9, 31 and all, the sets as consecutive runs of one point array and as
// index lists into a shuffled pool in which equal points are one entry (so
// indices repeat within and across sets, and in the index lists every case
// comes twice), packed, padded and unaligned strides, planes packed (32 bytes)
// and spread.  Weighted and unweighted cases go in separate batches, the
// latter with null weights.  Each plane must have the file's bits: those of
// getBestFitPlane on the case alone.  The bytes between and around the planes
// must keep their fill.
//
//   check_batch_vectors <known_answers.txt>
// Prints the first mismatches and one summary line "vectors matched N/M",
// where a case counts as matched when every one of its planes matched; exits
// 0 only when all did.  No test framework, so that it builds for every target
// of the build matrix and runs under its emulators.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "planefit_batch.h"
#include "splitmix64.h"
#include "vector_check.h"

namespace {

using planefit_vectors::Case;
using planefit_vectors::sameBits;

// Where the arrays lie: byte strides and the offset of each array from an
// 8-aligned address.  Stride padding is filled with 0xff (a NaN), so a read
// of it shows in the plane.
struct Placement {
    const char *name;
    std::uint32_t vstride, wstride, pstride;
    std::size_t offset;
};

const Placement kPlacements[] = {
    {"packed", 24, 8, 32, 0},
    {"padded", 40, 24, 48, 0},
    {"unaligned", 27, 13, 41, 3},
    {"wide", 24 + 64, 8 + 120, 32 + 224, 0},
};

const std::uint32_t kAll = 0;  // batch size: every set in one call
const std::uint32_t kBatchSizes[] = {1, 2, 3, 7, 8, 9, 31, kAll};
const std::uint64_t kSeeds[] = {0x62617463680001u, 0x62617463680002u, 0x62617463680003u};

const unsigned char kPlaneFill = 0x55;  // a finite pattern: a plane left unwritten cannot pass for NaN

// Elements at byte `stride` apart from `offset`, the gaps filled with 0xff.
struct Strided {
    std::vector<unsigned char> bytes;
    std::size_t offset = 0;
    std::uint32_t stride = 0;

    Strided(std::size_t count, std::size_t width, std::uint32_t stride_, std::size_t offset_, unsigned char fill)
        : bytes(offset_ + count * stride_ + width + 8, fill), offset(offset_), stride(stride_)
    {
    }
    unsigned char *at(std::size_t i) { return bytes.data() + offset + i * stride; }
    const double *base() { return reinterpret_cast<const double *>(bytes.data() + offset); }
};

struct Tally {
    std::vector<bool> failed;  // by case
    int shown = 0;
    int groupings = 0;
};

std::string describe(const Placement &p, bool indexed, std::uint32_t batch, std::uint64_t seed)
{
    char buf[160];
    const std::string size = batch == kAll ? std::string("all") : std::to_string(batch);
    std::snprintf(buf, sizeof buf, "%s, %s, batches of %s, seed %llx", indexed ? "index lists" : "runs", p.name,
                  size.c_str(), static_cast<unsigned long long>(seed));
    return buf;
}

void report(Tally &tally, const std::vector<Case> &cases, std::size_t caseIndex, const std::string &how,
            const double *plane)
{
    tally.failed[caseIndex] = true;
    if (tally.shown++ >= 10) return;
    const Case &c = cases[caseIndex];
    std::printf("MISMATCH (batch library: %s) case %s (%zu points, %s)\n", how.c_str(), c.name.c_str(), c.points.size(),
                c.weighted ? "weighted" : "no weights");
    for (int k = 0; k < 4; ++k) {
        if (sameBits(c.plane[k], plane[k])) continue;
        std::printf("  plane[%d]\n", k);
        planefit_vectors::show("expected", c.plane[k]);
        planefit_vectors::show("actual", plane[k]);
    }
}

// The sets of one grouping in memory: the point (and weight) array, firsts,
// and the index list when there is one.
struct Batch {
    std::vector<std::size_t> order;  // case of each set
    Strided points, weights;
    std::vector<std::uint32_t> firsts;
    std::vector<std::uint32_t> indices;
    bool weighted = false;

    Batch(std::size_t pointCount, const Placement &p, bool weighted_)
        : points(pointCount, 24, p.vstride, p.offset, 0xff), weights(pointCount, 8, p.wstride, p.offset, 0xff),
          weighted(weighted_)
    {
    }
};

void place(Batch &b, std::size_t at, const Case &c, std::size_t k)
{
    std::memcpy(b.points.at(at), &c.points[k], 24);
    if (b.weighted) std::memcpy(b.weights.at(at), &c.weights[k], 8);
}

// Consecutive runs: the sets' points one after another in set order.
Batch runs(const std::vector<Case> &cases, const std::vector<std::size_t> &order, const Placement &p, bool weighted)
{
    std::size_t total = 0;
    for (std::size_t i : order) total += cases[i].points.size();
    Batch b(total, p, weighted);
    b.order = order;
    std::size_t at = 0;
    b.firsts.push_back(0);
    for (std::size_t i : order) {
        for (std::size_t k = 0; k < cases[i].points.size(); ++k) place(b, at++, cases[i], k);
        b.firsts.push_back(static_cast<std::uint32_t>(at));
    }
    return b;
}

// Index lists into a pool of the distinct points (with their weights), in a
// shuffled order.
Batch indexLists(const std::vector<Case> &cases, const std::vector<std::size_t> &order, const Placement &p,
                 bool weighted, planefit_test::SplitMix64 &rng)
{
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;
    std::map<Key, std::uint32_t> entryOf;
    std::vector<std::pair<std::size_t, std::size_t>> entries;  // (case, point) of each pool entry
    std::vector<std::uint32_t> listed;
    for (std::size_t i : order) {
        const Case &c = cases[i];
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const Key key{planefit_vectors::bitsOf(c.points[k].x), planefit_vectors::bitsOf(c.points[k].y),
                          planefit_vectors::bitsOf(c.points[k].z),
                          weighted ? planefit_vectors::bitsOf(c.weights[k]) : 0};
            auto found = entryOf.emplace(key, static_cast<std::uint32_t>(entries.size()));
            if (found.second) entries.push_back({i, k});
            listed.push_back(found.first->second);
        }
    }
    std::vector<std::uint32_t> slot(entries.size());
    for (std::uint32_t e = 0; e < slot.size(); ++e) slot[e] = e;
    for (std::size_t e = slot.size(); e > 1; --e)
        std::swap(slot[e - 1], slot[rng.below(static_cast<std::uint32_t>(e))]);

    Batch b(entries.size(), p, weighted);
    b.order = order;
    for (std::size_t e = 0; e < entries.size(); ++e) place(b, slot[e], cases[entries[e].first], entries[e].second);
    for (std::uint32_t e : listed) b.indices.push_back(slot[e]);
    std::size_t at = 0;
    b.firsts.push_back(0);
    for (std::size_t i : order) {
        at += cases[i].points.size();
        b.firsts.push_back(static_cast<std::uint32_t>(at));
    }
    return b;
}

// Fits the batch in calls of `size` sets and checks every plane and the
// bytes around them.
void fitAndCheck(Batch &b, const Placement &p, std::uint32_t size, const std::string &how,
                 const std::vector<Case> &cases, Tally &tally)
{
    const std::uint32_t sets = static_cast<std::uint32_t>(b.order.size());
    const std::uint32_t step = size == kAll ? sets : size;
    std::vector<unsigned char> out(p.offset + static_cast<std::size_t>(sets) * p.pstride + 64, kPlaneFill);
    double *planes = reinterpret_cast<double *>(out.data() + p.offset);
    const double *weights = b.weighted ? b.weights.base() : nullptr;
    const std::uint32_t *indices = b.indices.empty() ? nullptr : b.indices.data();
    for (std::uint32_t s0 = 0; s0 < sets; s0 += step) {
        const std::uint32_t n = std::min(step, sets - s0);
        double *first = reinterpret_cast<double *>(reinterpret_cast<unsigned char *>(planes) +
                                                   static_cast<std::size_t>(s0) * p.pstride);
        getBestFitPlanes(n, b.firsts.data() + s0, indices, b.points.base(), p.vstride, weights, p.wstride, first,
                         p.pstride);
    }
    ++tally.groupings;
    std::vector<bool> inPlane(out.size(), false);
    for (std::uint32_t s = 0; s < sets; ++s) {
        const std::size_t at = p.offset + static_cast<std::size_t>(s) * p.pstride;
        double plane[4];
        std::memcpy(plane, out.data() + at, sizeof plane);
        std::fill(inPlane.begin() + static_cast<std::ptrdiff_t>(at),
                  inPlane.begin() + static_cast<std::ptrdiff_t>(at + 32), true);
        const Case &c = cases[b.order[s]];
        bool ok = true;
        for (int k = 0; k < 4; ++k) ok = ok && sameBits(c.plane[k], plane[k]);
        if (!ok) report(tally, cases, b.order[s], how + ", set " + std::to_string(s), plane);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (inPlane[i] || out[i] == kPlaneFill) continue;
        for (std::size_t c : b.order) tally.failed[c] = true;
        if (tally.shown++ < 10)
            std::printf("WRITE OUTSIDE THE PLANES (batch library: %s) at byte %zu\n", how.c_str(), i);
        break;
    }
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
    std::vector<Case> cases;
    for (Case c; reader.next(c);) cases.push_back(c);
    if (!reader.error().empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.error().c_str());
        return 2;
    }

    Tally tally;
    tally.failed.assign(cases.size(), false);
    for (bool weighted : {false, true}) {
        std::vector<std::size_t> group;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i].weighted == weighted) group.push_back(i);
        if (group.empty()) continue;
        for (std::uint64_t seed : kSeeds) {
            planefit_test::SplitMix64 rng(seed);
            std::vector<std::size_t> order = group;
            for (std::size_t e = order.size(); e > 1; --e)
                std::swap(order[e - 1], order[rng.below(static_cast<std::uint32_t>(e))]);
            // Every case twice in the index lists, the copies apart.
            std::vector<std::size_t> twice = order;
            twice.insert(twice.end(), order.rbegin(), order.rend());
            for (const Placement &p : kPlacements) {
                Batch asRuns = runs(cases, order, p, weighted);
                Batch asLists = indexLists(cases, twice, p, weighted, rng);
                for (std::uint32_t size : kBatchSizes) {
                    fitAndCheck(asRuns, p, size, describe(p, false, size, seed), cases, tally);
                    fitAndCheck(asLists, p, size, describe(p, true, size, seed), cases, tally);
                }
            }
        }
    }

    const long matched = std::count(tally.failed.begin(), tally.failed.end(), false);
    if (tally.shown > 10) std::printf("... %d more mismatches not shown\n", tally.shown - 10);
    std::printf("vectors matched %ld/%zu (batch library, %d groupings)\n", matched, cases.size(), tally.groupings);
    return (!cases.empty() && matched == static_cast<long>(cases.size())) ? 0 : 1;
}
