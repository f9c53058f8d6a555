/*
 * Adjusts glibc's allocator through mallopt and malloc_trim.
 */
#include "util/heap.hpp"

#include <malloc.h>

namespace zan::util {

void limit_heap_arenas()
{
    ::mallopt(M_ARENA_MAX, 1);
}

void release_free_heap()
{
    ::malloc_trim(0);
}

} // namespace zan::util
