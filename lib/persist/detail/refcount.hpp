#pragma once

#include <atomic>
#include <cstdint>

namespace zan::persist::detail {

// Counts are atomic because values are shared between the audio thread and
// the threads that build and release them.
struct refcount
{
    mutable std::atomic<std::uint32_t> refs{ 1 };

    void retain() const { refs.fetch_add(1, std::memory_order_relaxed); }
    // True when the caller dropped the last reference. A count of one is the
    // caller's own, which no other thread can raise, so the last drop needs
    // no read-modify-write.
    bool drop() const
    {
        return refs.load(std::memory_order_acquire) == 1 ||
               refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    bool unique() const { return refs.load(std::memory_order_acquire) == 1; }
};

} // namespace zan::persist::detail
