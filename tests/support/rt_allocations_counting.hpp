/*
 * Each replaced function checks the thread-local marks, bumps a counter in rt_allocations if they
 * are set, and passes the call on to the real one. The operators go through allocate and release,
 * which call malloc and free, and those are counted as well. One plain new in a real-time scope
 * thus adds two to allocations, and its delete two to frees: the totals tell none from some, not
 * how many objects were made.
 */
#pragma once

// Replaces the global allocation functions, malloc and its siblings and
// pthread_mutex_lock of the test executable that includes this (from exactly
// one source file) with ones that count calls on threads marked real-time.
// Under a sanitizer, which owns malloc, its allocation hooks count instead.

#include "tests/support/rt_allocations.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace zan::test::detail {

inline void note_allocation()
{
    if (in_real_time)
        rt_allocations::allocations.fetch_add(1, std::memory_order_relaxed);
}

inline void note_free(const volatile void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p && in_real_time)
        rt_allocations::frees.fetch_add(1, std::memory_order_relaxed);
}

inline void* allocate(std::size_t n)
{
    note_allocation();
    // malloc(0) may return null, which would look like a failure here, so zero asks for one byte.
    if (auto p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc{};
}

inline void* allocate(std::size_t n, std::align_val_t a)
{
    note_allocation();
    auto align = static_cast<std::size_t>(a);
    // Rounds up to a multiple of the alignment: 20 bytes at 16 give 35 / 16 * 16 = 32. Zero bytes
    // round to 0 and take one whole alignment instead.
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

using lock_fn = int (*)(pthread_mutex_t*);

// The next definition after this executable's: the C library's, or a
// sanitizer's interceptor.
inline lock_fn next_lock()
{
    // RTLD_NEXT skips this executable's own pthread_mutex_lock, which would otherwise call itself
    // without end. The static is filled on first use, so locks taken during static initialization
    // work too.
    static lock_fn next = reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return next;
}

struct mark_counting
{
    mark_counting()
    {
        // Looks the function up now, as dlsym may itself allocate and would be counted if first
        // reached in a real-time scope.
        next_lock();
        rt_allocations::counting = true;
    }
};
inline mark_counting const counting_installed;

} // namespace zan::test::detail

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) noexcept
{
    // Counted before the call, whether or not the lock has to wait. pthread_mutex_trylock is not
    // replaced, so a try_lock does not count.
    if (zan::test::in_real_time && zan::test::locks_count)
        zan::test::rt_allocations::locks.fetch_add(1, std::memory_order_relaxed);
    return zan::test::detail::next_lock()(m);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer runtime's hook registration (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));

namespace zan::test::detail {

// Called from inside the sanitizer's allocator, so left uninstrumented.
__attribute__((no_sanitize("thread", "address"))) inline void malloc_hook(const volatile void*,
                                                                          std::size_t)
{
    // Written out instead of calling note_allocation, which does not carry the no_sanitize
    // attribute.
    if (in_real_time)
        rt_allocations::allocations.fetch_add(1, std::memory_order_relaxed);
}
__attribute__((no_sanitize("thread", "address"))) inline void free_hook(const volatile void* p)
{
    if (p && in_real_time)
        rt_allocations::frees.fetch_add(1, std::memory_order_relaxed);
}
inline int const hooks_installed =
  __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);

} // namespace zan::test::detail

#else

extern "C"
{
    // glibc's own entry points: calling malloc from its replacement would recurse.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t n) noexcept
    {
        zan::test::detail::note_allocation();
        return __libc_malloc(n);
    }

    void* calloc(std::size_t count, std::size_t n) noexcept
    {
        zan::test::detail::note_allocation();
        return __libc_calloc(count, n);
    }

    void* realloc(void* p, std::size_t n) noexcept
    {
        // Adds one allocation even when the block grows in place or the size is zero; frees is
        // left as it is.
        zan::test::detail::note_allocation();
        return __libc_realloc(p, n);
    }

    void* memalign(std::size_t align, std::size_t n) noexcept
    {
        zan::test::detail::note_allocation();
        return __libc_memalign(align, n);
    }

    void* aligned_alloc(std::size_t align, std::size_t n) noexcept
    {
        zan::test::detail::note_allocation();
        return __libc_memalign(align, n);
    }

    int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept
    {
        zan::test::detail::note_allocation();
        // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16,
        // so 24 is refused. The call has been counted by then.
        if (align < sizeof(void*) || (align & (align - 1)) != 0)
            return 22; // EINVAL
        auto p = __libc_memalign(align, n);
        if (!p)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void free(void* p) noexcept
    {
        zan::test::detail::note_free(p);
        __libc_free(p);
    }
}

#endif

// The nothrow forms need no replacement, as the standard library's defaults call these.
void* operator new(std::size_t n)
{
    return zan::test::detail::allocate(n);
}
void* operator new[](std::size_t n)
{
    return zan::test::detail::allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return zan::test::detail::allocate(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return zan::test::detail::allocate(n, a);
}
void operator delete(void* p) noexcept
{
    zan::test::detail::release(p);
}
void operator delete[](void* p) noexcept
{
    zan::test::detail::release(p);
}
// The size goes unused, as free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept
{
    zan::test::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    zan::test::detail::release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    zan::test::detail::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    zan::test::detail::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    zan::test::detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    zan::test::detail::release(p);
}
