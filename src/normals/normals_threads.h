// The threads of a normals call.
#ifndef PLANEFIT_NORMALS_THREADS_H
#define PLANEFIT_NORMALS_THREADS_H

#include <cstdint>

#include "normals/normals_memory.h"

namespace planefit {
namespace normals {

// The processors the machine offers, at least 1.
std::uint32_t processorCount();

// Runs task(context) on `threads` threads at once, the calling thread among
// them, and returns when every one has returned.  Threads that cannot be
// started (no memory for their handles, or the system refuses) are left
// out, so the task must share its work out dynamically, and may run on the
// calling thread alone.  Each started thread computes in the default
// floating-point environment; the calling thread keeps its own.
void runOnThreads(const Memory &memory, std::uint32_t threads, void (*task)(void *), void *context);

// Threads kept for a sequence of short parallel loops, so that each loop
// costs a wake-up, not a thread start.  The calling thread is member 0 and
// takes items too; helpers that cannot be started are left out, as with
// runOnThreads (then the calling thread runs every item).  Helpers compute
// in the default floating-point environment.
class Team {
public:
    Team(const Memory &memory, std::uint32_t threads);
    ~Team();
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;

    // The members there are (1 + the helpers started): the member numbers
    // forEach passes are below this.
    std::uint32_t size() const;

    // Runs fn(context, i, member) for every i < count, each once, on any
    // members, and returns when all have returned.  Items must not depend
    // on each other.
    void forEach(std::uint32_t count, void (*fn)(void *, std::uint32_t, std::uint32_t), void *context);

    struct State;

private:
    const Memory &memory_;
    State *state_ = nullptr;
};

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_THREADS_H
