// The one table type behind every choice of code path.
//
// A family of interchangeable implementations -- the point-sum passes, the
// batch lanes, the lane solve -- lists its paths in one table: the portable
// path first, then one entry per instruction set, each preferred to the one
// before.  Every path of a family gives the same bits; the table only says
// which ones exist in this build and which the processor can run, and the
// library runs chosen(): the last usable entry.
//
// Each family builds its table in one function of its dispatch file, one
// add() per path.  The bound N is part of the table's type and add() checks
// it at compile time: a path more than the table holds stops the build.
//
// Where the choice is made once, at load, the family's ifunc resolvers build
// the table themselves, before the loader has finished relocating the
// library.  So nothing here touches memory beyond the builder's own stack
// (no static data, no zeroing that a compiler could turn into a memset
// call), and everything is forced inline and uninstrumented, as the
// resolvers are.
//
//   PointSumPaths t;
//   fill(t).add({"scalar", true, ...}).add({"sse2", true, ...});
//   t.chosen().weighted(in);
#ifndef PLANEFIT_PLATFORM_PATH_TABLE_H
#define PLANEFIT_PLATFORM_PATH_TABLE_H

#include <cstddef>

#include "platform/attributes.h"

// Whether a family chooses its path once, when the library is loaded: an
// ifunc, where the platform has one (glibc's dynamic loader, ELF, a GNU
// compiler) and there is more than one path to choose from (x86).  The
// library then keeps no flag of its own and a call costs one indirect jump.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__) && defined(__GLIBC__) &&                            \
    (defined(__GNUC__) || defined(__clang__))
#  define PLANEFIT_CHOOSE_AT_LOAD 1
#  define PLANEFIT_RESOLVER extern "C" __attribute__((visibility("hidden"))) PLANEFIT_UNINSTRUMENTED
#endif

#define PLANEFIT_PATH_INLINE PLANEFIT_UNINSTRUMENTED PLANEFIT_ALWAYS_INLINE

namespace planefit {

// Path: a record with `const char *name` and `bool usable` (the running
// processor can execute it) and the family's function pointers.
template <class Path, std::size_t N> struct PathTable {
    static constexpr std::size_t kBound = N;

    Path path[N];
    std::size_t count;

    // The last usable path.  The first path is the portable one, always
    // usable, so there is one.
    PLANEFIT_PATH_INLINE const Path &chosen() const
    {
        std::size_t k = count - 1;
        while (k > 0 && !path[k].usable) --k;
        return path[k];
    }
};

// Writes the paths of a table one after another; K is how many it holds so
// far, so the bound is checked by the compiler.
template <class Path, std::size_t N, std::size_t K> class PathTableFill {
public:
    PLANEFIT_PATH_INLINE explicit PathTableFill(PathTable<Path, N> &table) : table_(table) {}

    PLANEFIT_PATH_INLINE PathTableFill<Path, N, K + 1> add(const Path &p) const
    {
        static_assert(K < N, "more paths than the table holds: raise the bound N of its PathTable type");
        table_.path[K] = p;
        table_.count = K + 1;
        return PathTableFill<Path, N, K + 1>(table_);
    }

private:
    PathTable<Path, N> &table_;
};

template <class Path, std::size_t N> PLANEFIT_PATH_INLINE PathTableFill<Path, N, 0> fill(PathTable<Path, N> &table)
{
    table.count = 0;
    return PathTableFill<Path, N, 0>(table);
}

}  // namespace planefit

#endif  // PLANEFIT_PLATFORM_PATH_TABLE_H
