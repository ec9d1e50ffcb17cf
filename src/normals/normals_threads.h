// The threads of a normals call.
#ifndef PLANEFIT_NORMALS_THREADS_H
#define PLANEFIT_NORMALS_THREADS_H

#include <cstdint>

#include "normals_memory.h"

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

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_THREADS_H
