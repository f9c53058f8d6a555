// Preloaded into a program by the process benchmarks: counts the frames it
// presents (its GLX or EGL buffer swaps, or under Qt Quick's software
// adaptation its backing store's flushes) into the file named by
// ZAN_FRAME_COUNT_FILE: two 64-bit integers, the count and the time of the
// first swap (nanoseconds of the monotonic clock, which the benchmark
// shares), kept in a shared mapping of the file. Counting outside the
// program keeps the count from showing up in what the program itself shows,
// and counting into memory keeps it out of the thread whose time is
// measured: a write to the file at each frame took a fortieth of a playing
// window's thread.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

long long* open_record()
{
    auto const* path = std::getenv("ZAN_FRAME_COUNT_FILE");
    if (!path)
        return nullptr;
    auto const fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return nullptr;
    auto constexpr size = 2 * sizeof(long long);
    void* mapped = ::ftruncate(fd, size) == 0
                     ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<long long*>(mapped);
}

void count_frame()
{
    static long long* const record = open_record();
    if (!record)
        return;
    static bool const first_taken = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::atomic_ref{ record[1] }.store(now.tv_sec * 1000000000LL + now.tv_nsec);
        return true;
    }();
    (void)first_taken;
    std::atomic_ref{ record[0] }.fetch_add(1);
}

} // namespace

extern "C"
{

    void glXSwapBuffers(void* display, unsigned long drawable)
    {
        using swap_fn = void (*)(void*, unsigned long);
        static auto const next = reinterpret_cast<swap_fn>(::dlsym(RTLD_NEXT, "glXSwapBuffers"));
        count_frame();
        if (next)
            next(display, drawable);
    }

    unsigned eglSwapBuffers(void* display, void* surface)
    {
        using swap_fn = unsigned (*)(void*, void*);
        static auto const next = reinterpret_cast<swap_fn>(::dlsym(RTLD_NEXT, "eglSwapBuffers"));
        count_frame();
        return next ? next(display, surface) : 0u;
    }

    // QBackingStore::flush(const QRegion&, QWindow*, const QPoint&), by its
    // mangled name: the preloaded definition comes first, and the next one is
    // Qt's.
    void _ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint(void* store,
                                                               void const* region,
                                                               void* window,
                                                               void const* offset)
    {
        using flush_fn = void (*)(void*, void const*, void*, void const*);
        static auto const next = reinterpret_cast<flush_fn>(
          ::dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
        count_frame();
        if (next)
            next(store, region, window, offset);
    }

} // extern "C"
