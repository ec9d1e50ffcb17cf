// Writes the tables of the two fault-fixture files from the reference
// implementation:
//
//   generate_fault_fixtures EIGEN_FILE ENTRY_FILE EIGEN_OUT ENTRY_OUT
//       reads tests/eigen/fault_fixtures_test.cpp and
//       tests/entry/fault_fixtures_test.cpp and writes them again with their
//       tables' rows computed afresh (the rest of each file as it is), after
//       checking that every input still separates the reference from each of
//       its fault's rewrites; it stops, naming the fault, where one does not
//   generate_fault_fixtures --search NAME
//       draws candidate inputs for one fault from its grid, in a fixed
//       pseudo-random order, and prints the first that separates all its
//       rewrites, to be pasted into fault_list.cpp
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
    return bitsOf(x.n[0]) == bitsOf(y.n[0]) && bitsOf(x.n[1]) == bitsOf(y.n[1]) && bitsOf(x.n[2]) == bitsOf(y.n[2]) &&
           bitsOf(x.d) == bitsOf(y.d);
}

// The rewrite, if any, that gives the reference's bits on this input.
const Rewrite *unseparated(const SolverFault &f, const Symmetric &a)
{
    const SolverOutcome want = runSolver(f, a, Rewrite::None);
    for (const Rewrite &r : f.rewrites)
        if (sameBits(want, runSolver(f, a, r))) return &r;
    return nullptr;
}

const Rewrite *unseparated(const EntryFault &f, const std::vector<double> &points, const std::vector<double> &weights)
{
    const Plane want = fitPlane(points, weights, Rewrite::None);
    if (!std::isfinite(want.d)) return &f.rewrites.front();
    for (const Rewrite &r : f.rewrites)
        if (sameBits(want, fitPlane(points, weights, r))) return &r;
    return nullptr;
}

// The table of a fixture file: from the line that opens it to the "};"
// that closes it.  Everything else in the file is kept as it is.
const char *const kSolverTable = "const SolverFault kSolverFaults[] = {\n";
const char *const kEntryTable = "const EntryFault kEntryFaults[] = {\n";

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

bool read(const char *path, std::string &text)
{
    FILE *in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
    return std::fclose(in) == 0;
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

// The file at `from` with its table's rows replaced by `rows`, to `to`.
bool rewrite(const char *from, const char *to, const char *opening, const std::string &rows)
{
    std::string text;
    if (!read(from, text)) return false;
    const std::size_t open = text.find(opening);
    const std::size_t close = open == std::string::npos ? open : text.find("\n};\n", open);
    if (close == std::string::npos) {
        std::fprintf(stderr, "%s: no table opened by \"%.*s\"\n", from, static_cast<int>(std::strlen(opening) - 1),
                     opening);
        return false;
    }
    const std::size_t first = open + std::strlen(opening);
    return write(to, text.substr(0, first) + rows + text.substr(close + 1));
}

bool reportUnseparated(const char *name, const Rewrite *r)
{
    if (!r) return true;
    std::fprintf(stderr, "%s: the input no longer tells the reference from \"%s\"; find another with --search %s\n",
                 name, rewriteName(*r), name);
    return false;
}

int generate(char **files)
{
    bool separated = true;
    std::string solverRows;
    for (const SolverFault &f : solverFaults()) {
        separated = reportUnseparated(f.name, unseparated(f, f.input)) && separated;
        solverRows += solverRow(f);
    }
    std::string entryRows;
    for (const EntryFault &f : entryFaults()) {
        separated = reportUnseparated(f.name, unseparated(f, f.points, f.weights)) && separated;
        entryRows += entryRow(f);
    }
    if (!separated) return 1;
    return rewrite(files[0], files[2], kSolverTable, solverRows) && rewrite(files[1], files[3], kEntryTable, entryRows)
               ? 0
               : 1;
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
    if (argc == 5) return fault_reference::generate(argv + 1);
    std::fprintf(stderr, "usage: %s EIGEN_FILE ENTRY_FILE EIGEN_OUT ENTRY_OUT | --search NAME\n", argv[0]);
    return 2;
}
