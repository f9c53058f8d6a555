#pragma once

// Counts the bytes the test executable that includes this (from exactly one
// source file) holds on the heap, with a high-water mark, so a test can fail
// a case that held too much. Past `memory_cap::limit` operator new throws
// std::bad_alloc, which stops a runaway allocation; C allocations (the JSON
// library's) are only counted, as their callers do not expect null. Under a
// sanitizer, which owns malloc, its allocation hooks count instead.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace zan::test::memory_cap {

// Signed: a block that some library allocated before the count began may be
// freed through it.
inline std::atomic<std::int64_t> held{ 0 };
inline std::atomic<std::int64_t> peak{ 0 };
inline std::atomic<std::int64_t> limit{ std::numeric_limits<std::int64_t>::max() };

// Starts a new high-water mark at what is held now.
inline void reset_peak()
{
    peak.store(held.load());
}

namespace detail {

inline void add(std::size_t size)
{
    auto const n = static_cast<std::int64_t>(size);
    auto const now = held.fetch_add(n, std::memory_order_relaxed) + n;
    auto seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void remove(std::size_t n)
{
    held.fetch_sub(static_cast<std::int64_t>(n), std::memory_order_relaxed);
}

inline void check_limit(std::size_t n)
{
    auto const room = limit.load(std::memory_order_relaxed) - held.load(std::memory_order_relaxed);
    if (room < 0 || n > static_cast<std::size_t>(room)) {
        add(n); // the high-water mark shows the attempt
        remove(n);
        throw std::bad_alloc{};
    }
}

} // namespace detail
} // namespace zan::test::memory_cap

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);

namespace zan::test::memory_cap::detail {

// Called from inside the sanitizer's allocator, so left uninstrumented; the
// free hook runs while the block is still allocated.
__attribute__((no_sanitize("thread", "address"))) inline void malloc_hook(const volatile void*,
                                                                          std::size_t n)
{
    add(n);
}
__attribute__((no_sanitize("thread", "address"))) inline void free_hook(const volatile void* p)
{
    if (p)
        remove(__sanitizer_get_allocated_size(p));
}
inline int const hooks_installed =
  __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);

inline void* allocate(std::size_t n)
{
    check_limit(n);
    if (auto p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc{};
}

inline void* allocate(std::size_t n, std::align_val_t a)
{
    check_limit(n);
    auto const align = static_cast<std::size_t>(a);
    auto const size = (n + align - 1) / align * align;
    if (auto p = std::aligned_alloc(align, size ? size : align))
        return p;
    throw std::bad_alloc{};
}

// Our operator new takes its blocks from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
inline void release(void* p)
{
    std::free(p);
}
#pragma GCC diagnostic pop

} // namespace zan::test::memory_cap::detail

#else

extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace zan::test::memory_cap::detail {

inline void* counted(void* p)
{
    if (p)
        add(malloc_usable_size(p));
    return p;
}

inline void uncount(void* p)
{
    if (p)
        remove(malloc_usable_size(p));
}

inline void* allocate(std::size_t n)
{
    check_limit(n);
    if (auto p = counted(__libc_malloc(n ? n : 1)))
        return p;
    throw std::bad_alloc{};
}

inline void* allocate(std::size_t n, std::align_val_t a)
{
    check_limit(n);
    if (auto p = counted(__libc_memalign(static_cast<std::size_t>(a), n ? n : 1)))
        return p;
    throw std::bad_alloc{};
}

inline void release(void* p)
{
    uncount(p);
    __libc_free(p);
}

} // namespace zan::test::memory_cap::detail

extern "C"
{

    void* malloc(std::size_t n) noexcept
    {
        return zan::test::memory_cap::detail::counted(__libc_malloc(n));
    }

    void* calloc(std::size_t count, std::size_t n) noexcept
    {
        return zan::test::memory_cap::detail::counted(__libc_calloc(count, n));
    }

    void* realloc(void* p, std::size_t n) noexcept
    {
        auto const before = p ? malloc_usable_size(p) : 0;
        auto* moved = __libc_realloc(p, n);
        // A failed realloc keeps the old block; a zero size may free it.
        if (moved || n == 0) {
            zan::test::memory_cap::detail::remove(before);
            zan::test::memory_cap::detail::counted(moved);
        }
        return moved;
    }

    void* memalign(std::size_t align, std::size_t n) noexcept
    {
        return zan::test::memory_cap::detail::counted(__libc_memalign(align, n));
    }

    void* aligned_alloc(std::size_t align, std::size_t n) noexcept
    {
        return zan::test::memory_cap::detail::counted(__libc_memalign(align, n));
    }

    int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept
    {
        if (align < sizeof(void*) || (align & (align - 1)) != 0)
            return 22; // EINVAL
        auto* p = zan::test::memory_cap::detail::counted(__libc_memalign(align, n));
        if (!p)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void free(void* p) noexcept
    {
        zan::test::memory_cap::detail::release(p);
    }
}

#endif

void* operator new(std::size_t n)
{
    return zan::test::memory_cap::detail::allocate(n);
}
void* operator new[](std::size_t n)
{
    return zan::test::memory_cap::detail::allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return zan::test::memory_cap::detail::allocate(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return zan::test::memory_cap::detail::allocate(n, a);
}
void operator delete(void* p) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete[](void* p) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    zan::test::memory_cap::detail::release(p);
}
