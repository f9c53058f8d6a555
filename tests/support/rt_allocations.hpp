#pragma once

#include <atomic>
#include <cstdint>

// Counts what the allocator is asked for, and the mutexes locked, on threads
// marked as real-time. The counting functions live in
// rt_allocations_counting.hpp, which exactly one source of a test executable
// includes.
namespace zan::test {

inline thread_local bool in_real_time = false;

struct rt_allocations
{
    // operator new and malloc and its siblings.
    static inline std::atomic<std::int64_t> allocations{0};
    // operator delete and free.
    static inline std::atomic<std::int64_t> frees{0};
    // pthread_mutex_lock, under std::mutex and every logging sink.
    static inline std::atomic<std::int64_t> locks{0};
    // Set when the counting functions are linked in, so that a test cannot
    // pass only because nothing counts.
    static inline bool counting = false;

    static std::int64_t total() { return allocations.load() + frees.load() + locks.load(); }
};

// Marks the current thread as real-time while it lives (and restores what
// was before, so scopes nest).
class real_time_scope
{
public:
    real_time_scope()
        : before_{in_real_time}
    {
        in_real_time = true;
    }
    ~real_time_scope() { in_real_time = before_; }
    real_time_scope(real_time_scope const&) = delete;
    real_time_scope& operator=(real_time_scope const&) = delete;

private:
    bool before_;
};

// Suspends the marking while it lives: for a test harness's own bookkeeping
// inside a real-time cycle.
class not_real_time_scope
{
public:
    not_real_time_scope()
        : before_{in_real_time}
    {
        in_real_time = false;
    }
    ~not_real_time_scope() { in_real_time = before_; }
    not_real_time_scope(not_real_time_scope const&) = delete;
    not_real_time_scope& operator=(not_real_time_scope const&) = delete;

private:
    bool before_;
};

} // namespace zan::test
