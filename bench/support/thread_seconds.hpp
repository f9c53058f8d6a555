#pragma once

#include <ctime>

namespace zan::bench {

// Processor seconds of the calling thread, as the benchmarks' own times count
// them: time the thread was preempted is left out, which a shared machine
// would otherwise add to whatever it measures.
inline double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace zan::bench
