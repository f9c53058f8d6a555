#pragma once

#include <atomic>
#include <cstdint>

// Counts what the allocator is asked for on threads marked as real-time. The
// counting operators live in rt_allocations_counting.hpp, which exactly one
// source of a test executable includes.
namespace zan::test {

inline thread_local bool in_real_time = false;

struct rt_allocations
{
    static inline std::atomic<std::int64_t> allocations{0};
    static inline std::atomic<std::int64_t> frees{0};
    // Set when the counting operators are linked in, so that a test cannot
    // pass only because nothing counts.
    static inline bool counting = false;

    static std::int64_t total() { return allocations.load() + frees.load(); }
};

// Marks the current thread as real-time while it lives.
class real_time_scope
{
public:
    real_time_scope() { in_real_time = true; }
    ~real_time_scope() { in_real_time = false; }
    real_time_scope(real_time_scope const&) = delete;
    real_time_scope& operator=(real_time_scope const&) = delete;
};

} // namespace zan::test
