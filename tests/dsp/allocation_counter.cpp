/*
 * Replaces the program's global new and delete with malloc and free, counting allocations while
 * armed. The counter's objects share one flag and one total, so only one may live at a time.
 */
#include "tests/dsp/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{ false };
std::atomic<long> allocations{ 0 };

void* allocate(std::size_t size)
{
    if (armed.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which would look like a failure, so one byte is
    // requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc{};
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zan::test {

allocation_counter::allocation_counter()
{
    // Reset before arming, so no counted allocation is wiped.
    allocations = 0;
    armed = true;
}

allocation_counter::~allocation_counter() { armed = false; }

long allocation_counter::count() const { return allocations.load(); }

} // namespace zan::test
