// Threads through std::thread.  This file alone is compiled with exceptions:
// a thread the system refuses (std::system_error) or whose state cannot be
// allocated (std::bad_alloc) is simply not started.
#include "normals/normals_threads.h"
#include "platform/fp_environment.h"
#include "platform/pinned_arithmetic.h"

#include <cfenv>
#include <new>
#include <thread>

namespace planefit {
namespace normals {

std::uint32_t processorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1u : static_cast<std::uint32_t>(n);
}

namespace {

void startInDefaultEnvironment(void (*task)(void *), void *context)
{
    std::fesetenv(FE_DFL_ENV);
    setDefaultFpControl();
    task(context);
}

}  // namespace

void runOnThreads(const Memory &memory, std::uint32_t threads, void (*task)(void *), void *context)
{
    std::thread *pool = nullptr;
    std::uint32_t started = 0;
    if (threads > 1) pool = static_cast<std::thread *>(memory.get(threads - 1, sizeof(std::thread)));
    if (pool) {
        for (; started < threads - 1; ++started) {
            try {
                new (&pool[started]) std::thread(startInDefaultEnvironment, task, context);
            } catch (...) {
                break;
            }
        }
    }
    task(context);
    for (std::uint32_t t = 0; t < started; ++t) {
        pool[t].join();
        pool[t].~thread();
    }
    memory.put(pool);
}

}  // namespace normals
}  // namespace planefit
