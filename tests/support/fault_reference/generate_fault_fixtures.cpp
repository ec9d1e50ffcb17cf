// Writes the two fault-fixture files from the reference implementation:
//
//   generate_fault_fixtures EIGEN_FILE ENTRY_FILE   both files, after checking
//       that every committed input still separates the reference from each
//       of its fault's rewrites (it stops, naming the fault, where one no
//       longer does)
//   generate_fault_fixtures --search NAME           draws candidate inputs for
//       one fault from its grid, in a fixed pseudo-random order, and prints
//       the first that separates all its rewrites, for fault_list.cpp
//
// Built with the library's floating-point flags: the reference's operations
// must be rounded one by one, exactly as written.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bit_pattern.h"
#include "fault_list.h"
#include "reference_fit.h"
#include "splitmix64.h"

namespace fault_reference {

namespace {

constexpr double kUlp = 0x1p-1074;

using planefit_test::bitsOf;

// The shortest decimal that reads back as v; zeros and integers with ".0",
// subnormals (in the solver file) as a multiple of the smallest one.
std::string literal(double v, bool ulpMultiples)
{
    char buf[64];
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    if (ulpMultiples && std::fabs(v) < 0x1p-1022) {
        std::snprintf(buf, sizeof buf, "%lld * ulp", static_cast<long long>(v / kUlp));
        return buf;
    }
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return buf;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (bitsOf(std::strtod(buf, nullptr)) == bitsOf(v)) break;
    }
    return buf;
}

std::string list(const double *v, int n, bool ulpMultiples)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + literal(v[i], ulpMultiples);
    return s;
}

// A string literal split at spaces into pieces that keep each line within
// 100 columns, continued at the same indent.
std::string quoted(const std::string &text, const std::string &indent, const std::string &after)
{
    const std::size_t width = 100 - indent.size() - 2 - after.size();
    std::string out;
    std::size_t start = 0;
    while (text.size() - start > width) {
        std::size_t cut = text.rfind(' ', start + width - 1);
        if (cut == std::string::npos || cut < start) cut = start + width - 1;
        out += indent + "\"" + text.substr(start, cut + 1 - start) + "\"\n";
        start = cut + 1;
    }
    return out + indent + "\"" + text.substr(start) + "\"" + after + "\n";
}

// What the fixture compares: the record after the steps, and QL's result.
struct SolverOutcome {
    Solve solve;
    bool converged;
};

SolverOutcome runSolver(const SolverFault &f, const Symmetric &a, Rewrite r)
{
    SolverOutcome o = {reduce(a, r), true};
    if (f.throughQL) o.converged = iterate(o.solve, r);
    return o;
}

bool sameBits(const SolverOutcome &x, const SolverOutcome &y)
{
    if (x.converged != y.converged || x.solve.proper != y.solve.proper) return false;
    for (int i = 0; i < 3; ++i) {
        if (bitsOf(x.solve.values[i]) != bitsOf(y.solve.values[i])) return false;
        if (bitsOf(x.solve.coupling[i]) != bitsOf(y.solve.coupling[i])) return false;
        for (int j = 0; j < 3; ++j)
            if (bitsOf(x.solve.vectors[i][j]) != bitsOf(y.solve.vectors[i][j])) return false;
    }
    return true;
}

bool sameBits(const Plane &x, const Plane &y)
{
    return bitsOf(x.n[0]) == bitsOf(y.n[0]) && bitsOf(x.n[1]) == bitsOf(y.n[1]) &&
           bitsOf(x.n[2]) == bitsOf(y.n[2]) && bitsOf(x.d) == bitsOf(y.d);
}

// The rewrite, if any, that gives the reference's bits on this input.
const Rewrite *unseparated(const SolverFault &f, const Symmetric &a)
{
    const SolverOutcome want = runSolver(f, a, Rewrite::None);
    for (const Rewrite &r : f.rewrites)
        if (sameBits(want, runSolver(f, a, r))) return &r;
    return nullptr;
}

const Rewrite *unseparated(const EntryFault &f, const std::vector<double> &points,
                           const std::vector<double> &weights)
{
    const Plane want = fitPlane(points, weights, Rewrite::None);
    if (!std::isfinite(want.d)) return &f.rewrites.front();
    for (const Rewrite &r : f.rewrites)
        if (sameBits(want, fitPlane(points, weights, r))) return &r;
    return nullptr;
}

const char *kEigenHead = R"(// Rewrite this file with `cmake --build build/default --target planefit_regenerate_fault_fixtures`.
// Fixtures that pin the grouping of the solver's arithmetic and the shape of
// its iteration where the record tables do not.  Each input separates the
// straightforward reference in tests/support/fault_reference/ from one
// rewrite of it -- a fused multiply-add at one place, a product regrouped,
// the iteration cap checked in another order -- and was found by the search
// there; the expected bits are the reference's.
#include <ostream>
#include <string>

#include "record_check.h"

namespace {

using namespace eigen_test;

enum class QL { NotRun, Converges, GivesUp };

struct Want {
    QL ql;  // whether QLAlgorithm runs after Tridiagonal, and what it returns
    Record record;
};

struct SolverFault {
    const char *name;
    const char *why;
    Upper input;
    Want want;
};

// The QL fixtures are already tridiagonal (a02 = 0), so the reduction copies
// them and only the iteration is under test.
const SolverFault kSolverFaults[] = {
)";

const char *kEigenTail = R"(};

// Test names carry the fault's name; print the same instead of raw bytes.
void PrintTo(const SolverFault &f, std::ostream *os) { *os << f.name; }

class SolverFaults : public ::testing::TestWithParam<SolverFault> {};

TEST_P(SolverFaults, KeepTheirBits)
{
    const SolverFault &f = GetParam();
    SCOPED_TRACE(f.why);
    DoublePrecision::Eigen e = prepared(f.input, Prior::NaNGarbage);
    e.Tridiagonal();
    if (f.want.ql != QL::NotRun) EXPECT_EQ(f.want.ql == QL::Converges, e.QLAlgorithm());
    expectRecord(f.want.record, e);
}

INSTANTIATE_TEST_SUITE_P(Pinned, SolverFaults, ::testing::ValuesIn(kSolverFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
)";

const char *kEntryHead = R"(// Rewrite this file with `cmake --build build/default --target planefit_regenerate_fault_fixtures`.
// Fixtures that pin the grouping of the entry's own arithmetic where the
// known planes do not.  Each small point set separates the straightforward
// reference in tests/support/fault_reference/ from one rewrite of it and was
// found by the search there; the expected bits are the reference's.
#include <ostream>
#include <string>
#include <vector>

#include "bits.h"
#include "loaded_library.h"

namespace {

struct Points {
    std::vector<double> xyz;      // packed triples
    std::vector<double> weights;  // empty: weights == NULL
};

struct EntryFault {
    const char *name;
    const char *why;
    Points input;
    double want[4];
};

const EntryFault kEntryFaults[] = {
)";

const char *kEntryTail = R"(};

// Test names carry the fault's name; print the same instead of raw bytes.
void PrintTo(const EntryFault &f, std::ostream *os) { *os << f.name; }

class EntryFaults : public ::testing::TestWithParam<EntryFault> {};

TEST_P(EntryFaults, KeepTheirBits)
{
    const EntryFault &f = GetParam();
    SCOPED_TRACE(f.why);
    const auto n = static_cast<std::uint32_t>(f.input.xyz.size() / 3);
    const double *weights = f.input.weights.empty() ? nullptr : f.input.weights.data();
    double plane[4];
    EXPECT_FALSE(planefit_test::loadedFit()(n, f.input.xyz.data(), 24, weights, 8, plane));
    EXPECT_SAME_PLANE(f.want, plane);
}

INSTANTIATE_TEST_SUITE_P(Pinned, EntryFaults, ::testing::ValuesIn(kEntryFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
)";

std::string upperLiteral(const Symmetric &a)
{
    const double v[6] = {a.a00, a.a01, a.a02, a.a11, a.a12, a.a22};
    return "{" + list(v, 6, true) + "}";
}

std::string solverRow(const SolverFault &f)
{
    const SolverOutcome o = runSolver(f, f.input, Rewrite::None);
    const Solve &s = o.solve;
    const char *ql = !f.throughQL ? "QL::NotRun" : o.converged ? "QL::Converges" : "QL::GivesUp";
    std::string row = "    {\"" + std::string(f.name) + "\",\n";
    row += quoted(f.why, "     ", ",");
    row += "     " + upperLiteral(f.input) + ",\n";
    row += "     {" + std::string(ql) + ",\n";
    row += "      {{" + list(s.values, 3, true) + "},\n";
    row += "       {" + list(s.coupling, 3, true) + "},\n";
    row += "       {" + list(s.vectors[0], 3, true) + ",\n";
    row += "        " + list(s.vectors[1], 3, true) + ",\n";
    row += "        " + list(s.vectors[2], 3, true) + "},\n";
    row += std::string("       ") + (s.proper ? "true" : "false") + "}}},\n";
    return row;
}

std::string entryRow(const EntryFault &f)
{
    const Plane p = fitPlane(f.points, f.weights, Rewrite::None);
    const double want[4] = {p.n[0], p.n[1], p.n[2], p.d};
    std::string row = "    {\"" + std::string(f.name) + "\",\n";
    row += quoted(f.why, "     ", ",");
    row += "     {{" + list(f.points.data(), static_cast<int>(f.points.size()), false) + "}, {" +
           list(f.weights.data(), static_cast<int>(f.weights.size()), false) + "}},\n";
    row += "     {" + list(want, 4, false) + "}},\n";
    return row;
}

bool write(const char *path, const std::string &text)
{
    FILE *out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok;
}

int generate(const char *eigenPath, const char *entryPath)
{
    bool separated = true;
    std::string eigen = kEigenHead;
    for (const SolverFault &f : solverFaults()) {
        if (const Rewrite *r = unseparated(f, f.input)) {
            std::fprintf(stderr, "%s: the input no longer tells the reference from \"%s\"; "
                                 "find another with --search %s\n", f.name, rewriteName(*r), f.name);
            separated = false;
        }
        eigen += solverRow(f);
    }
    eigen += kEigenTail;

    std::string entry = kEntryHead;
    for (const EntryFault &f : entryFaults()) {
        if (const Rewrite *r = unseparated(f, f.points, f.weights)) {
            std::fprintf(stderr, "%s: the input no longer tells the reference from \"%s\"; "
                                 "find another with --search %s\n", f.name, rewriteName(*r), f.name);
            separated = false;
        }
        entry += entryRow(f);
    }
    entry += kEntryTail;

    if (!separated) return 1;
    return write(eigenPath, eigen) && write(entryPath, entry) ? 0 : 1;
}

double draw(planefit_test::SplitMix64 &rng, const Axis &axis)
{
    const int k = static_cast<int>(rng.below(2 * axis.range + 1)) - axis.range;
    return axis.grid == Grid::Tenths ? k / 10.0 : k * kUlp;
}

constexpr int kTries = 4000000;

int search(const char *name)
{
    planefit_test::SplitMix64 rng(0x5eed);
    for (const SolverFault &f : solverFaults()) {
        if (std::strcmp(f.name, name) != 0) continue;
        for (int t = 0; t < kTries; ++t) {
            Symmetric a;
            a.a00 = draw(rng, f.space.row0);
            a.a01 = draw(rng, f.space.row0);
            a.a02 = f.space.tridiagonal ? 0.0 : draw(rng, f.space.row0);
            a.a11 = draw(rng, f.space.rest);
            a.a12 = draw(rng, f.space.rest);
            a.a22 = draw(rng, f.space.rest);
            if (f.space.tridiagonal ? a.a01 == 0.0 : a.a02 == 0.0) continue;
            if (!unseparated(f, a)) {
                std::printf("%s\n", upperLiteral(a).c_str());
                return 0;
            }
        }
        std::fprintf(stderr, "%s: nothing found in %d draws\n", name, kTries);
        return 1;
    }
    for (const EntryFault &f : entryFaults()) {
        if (std::strcmp(f.name, name) != 0) continue;
        for (int t = 0; t < kTries; ++t) {
            std::vector<double> points(6), weights;
            for (double &v : points) v = draw(rng, {Grid::Tenths, f.space.range});
            if (f.space.maxWeight > 0)
                for (int i = 0; i < 2; ++i) weights.push_back(1.0 + rng.below(f.space.maxWeight));
            if (!unseparated(f, points, weights)) {
                std::printf("{%s}, {%s}\n", list(points.data(), 6, false).c_str(),
                            list(weights.data(), static_cast<int>(weights.size()), false).c_str());
                return 0;
            }
        }
        std::fprintf(stderr, "%s: nothing found in %d draws\n", name, kTries);
        return 1;
    }
    std::fprintf(stderr, "no fault named %s\n", name);
    return 2;
}

}  // namespace

}  // namespace fault_reference

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--search") == 0) return fault_reference::search(argv[2]);
    if (argc == 3) return fault_reference::generate(argv[1], argv[2]);
    std::fprintf(stderr, "usage: %s EIGEN_FILE ENTRY_FILE | --search NAME\n", argv[0]);
    return 2;
}
