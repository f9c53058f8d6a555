#pragma once

#include <atomic>
#include <cstdint>

// Counts what the allocator is asked for, and the mutexes locked, on threads
// marked as real-time. The counting functions live in
// rt_allocations_counting.hpp, which exactly one source of a test executable
// includes.
namespace zan::test {

inline thread_local bool in_real_time = false;
// Whether mutex locks count too while in_real_time is set.
inline thread_local bool locks_count = true;

struct rt_allocations
{
    // operator new and malloc and its siblings.
    static inline std::atomic<std::int64_t> allocations{ 0 };
    // operator delete and free.
    static inline std::atomic<std::int64_t> frees{ 0 };
    // pthread_mutex_lock, under std::mutex and every logging sink.
    static inline std::atomic<std::int64_t> locks{ 0 };
    // Set when the counting functions are linked in, so that a test cannot
    // pass only because nothing counts.
    static inline bool counting = false;

    static std::int64_t total() { return allocations.load() + frees.load() + locks.load(); }
};

// Marks the current thread as real-time while it lives (and restores what
// was before, so scopes nest). Without `with_locks` only the allocator
// counts: for a thread that does an engine's async work inline as well, as
// an offline backend's stepping thread does, and there rightly locks.
class real_time_scope
{
  public:
    explicit real_time_scope(bool with_locks = true)
      : before_{ in_real_time }
      , locks_before_{ locks_count }
    {
        in_real_time = true;
        locks_count = with_locks;
    }
    ~real_time_scope()
    {
        in_real_time = before_;
        locks_count = locks_before_;
    }
    real_time_scope(real_time_scope const&) = delete;
    real_time_scope& operator=(real_time_scope const&) = delete;

  private:
    bool before_;
    bool locks_before_;
};

// Suspends the marking while it lives: for a test harness's own bookkeeping
// inside a real-time cycle.
class not_real_time_scope
{
  public:
    not_real_time_scope()
      : before_{ in_real_time }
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
