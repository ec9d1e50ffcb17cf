// Threads through std::thread.  This file alone is compiled with exceptions:
// a thread the system refuses (std::system_error) or whose state cannot be
// allocated (std::bad_alloc) is simply not started.
#include "normals/normals_threads.h"
#include "platform/fp_environment.h"
#include "platform/pinned_arithmetic.h"

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <mutex>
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

// A new thread starts in its creator's floating-point environment.  The
// control register is set explicitly too: some C runtimes' FE_DFL_ENV resets
// only the x87 unit.
void useDefaultFpEnvironment()
{
    std::fesetenv(FE_DFL_ENV);
    setDefaultFpControl();
}

void startInDefaultEnvironment(void (*task)(void *), void *context)
{
    useDefaultFpEnvironment();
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

// A loop is posted under the lock with a new generation number; a helper
// that sees it counts itself busy, takes items until none are left, and
// counts itself idle again.  The caller posts the next loop (or the stop)
// only once no helper is busy, so a helper never takes an item of one loop
// with the function of another.
struct Team::State {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::uint64_t generation = 0;
    bool stop = false;
    std::uint32_t busy = 0;
    void (*fn)(void *, std::uint32_t, std::uint32_t) = nullptr;
    void *context = nullptr;
    std::uint32_t count = 0;
    std::atomic<std::uint32_t> next{0};
    std::thread *helpers = nullptr;
    std::uint32_t started = 0;
};

namespace {

void takeItems(Team::State &s, void (*fn)(void *, std::uint32_t, std::uint32_t), void *context, std::uint32_t count,
               std::uint32_t member)
{
    for (;;) {
        const std::uint32_t i = s.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        fn(context, i, member);
    }
}

void helperLoop(Team::State *state, std::uint32_t member)
{
    useDefaultFpEnvironment();
    Team::State &s = *state;
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.wake.wait(hold, [&] { return s.stop || s.generation != seen; });
        if (s.stop) return;
        seen = s.generation;
        ++s.busy;
        const auto fn = s.fn;
        void *const context = s.context;
        const std::uint32_t count = s.count;
        hold.unlock();
        takeItems(s, fn, context, count, member);
        hold.lock();
        if (--s.busy == 0) s.idle.notify_one();
    }
}

}  // namespace

Team::Team(const Memory &memory, std::uint32_t threads) : memory_(memory)
{
    if (threads <= 1) return;
    void *block = memory.get(1, sizeof(State));
    if (!block) return;
    try {
        state_ = new (block) State;
    } catch (...) {
        memory.put(block);
        return;
    }
    state_->helpers = static_cast<std::thread *>(memory.get(threads - 1, sizeof(std::thread)));
    if (!state_->helpers) return;
    for (; state_->started < threads - 1; ++state_->started) {
        try {
            new (&state_->helpers[state_->started]) std::thread(helperLoop, state_, state_->started + 1);
        } catch (...) {
            break;
        }
    }
}

Team::~Team()
{
    if (!state_) return;
    {
        std::unique_lock<std::mutex> hold(state_->lock);
        state_->idle.wait(hold, [this] { return state_->busy == 0; });
        state_->stop = true;
    }
    state_->wake.notify_all();
    for (std::uint32_t t = 0; t < state_->started; ++t) {
        state_->helpers[t].join();
        state_->helpers[t].~thread();
    }
    memory_.put(state_->helpers);
    state_->~State();
    memory_.put(state_);
}

std::uint32_t Team::size() const { return state_ ? 1 + state_->started : 1; }

void Team::forEach(std::uint32_t count, void (*fn)(void *, std::uint32_t, std::uint32_t), void *context)
{
    if (!state_ || state_->started == 0 || count <= 1) {
        for (std::uint32_t i = 0; i < count; ++i) fn(context, i, 0);
        return;
    }
    State &s = *state_;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        s.idle.wait(hold, [&] { return s.busy == 0; });
        s.fn = fn;
        s.context = context;
        s.count = count;
        s.next.store(0, std::memory_order_relaxed);
        ++s.generation;
    }
    s.wake.notify_all();
    takeItems(s, fn, context, count, 0);
    // Every item is taken; those the helpers took are done once none is busy.
    std::unique_lock<std::mutex> hold(s.lock);
    s.idle.wait(hold, [&] { return s.busy == 0; });
}

}  // namespace normals
}  // namespace planefit
