#pragma once

// Replaces the global allocation functions of the test executable that
// includes this (from exactly one source file) with ones that count calls on
// threads marked real-time.

#include "tests/support/rt_allocations.hpp"

#include <cstdlib>
#include <new>

namespace zan::test::detail {

inline void note_allocation()
{
    if (in_real_time)
        rt_allocations::allocations.fetch_add(1, std::memory_order_relaxed);
}

inline void note_free(void* p)
{
    if (p && in_real_time)
        rt_allocations::frees.fetch_add(1, std::memory_order_relaxed);
}

inline void* allocate(std::size_t n)
{
    note_allocation();
    if (auto p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc{};
}

inline void* allocate(std::size_t n, std::align_val_t a)
{
    note_allocation();
    auto align = static_cast<std::size_t>(a);
    auto size = (n + align - 1) / align * align;
    if (auto p = std::aligned_alloc(align, size ? size : align))
        return p;
    throw std::bad_alloc{};
}

inline void release(void* p)
{
    note_free(p);
    std::free(p);
}

struct mark_counting
{
    mark_counting() { rt_allocations::counting = true; }
};
inline mark_counting const counting_installed;

} // namespace zan::test::detail

void* operator new(std::size_t n) { return zan::test::detail::allocate(n); }
void* operator new[](std::size_t n) { return zan::test::detail::allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return zan::test::detail::allocate(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return zan::test::detail::allocate(n, a); }
void operator delete(void* p) noexcept { zan::test::detail::release(p); }
void operator delete[](void* p) noexcept { zan::test::detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { zan::test::detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { zan::test::detail::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { zan::test::detail::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { zan::test::detail::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { zan::test::detail::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { zan::test::detail::release(p); }
