// Preloaded into a program by the process benchmarks: counts the frames it
// presents (its GLX or EGL buffer swaps, or under Qt Quick's software
// adaptation its backing store's flushes) into the file named by
// ZAN_FRAME_COUNT_FILE, rewritten in place at each swap, followed by the
// time of the first swap (nanoseconds of the monotonic clock, which the
// benchmark shares). Counting outside the
// program keeps the count from showing up in what the program itself shows.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void count_frame()
{
    static int const fd = [] {
        auto const* path = std::getenv("ZAN_FRAME_COUNT_FILE");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }();
    static std::atomic<long> frames{ 0 };
    static long long const first = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }();
    if (fd < 0)
        return;
    char text[64];
    auto const length = std::snprintf(text, sizeof text, "%20ld %20lld\n", ++frames, first);
    if (length > 0)
        (void)::pwrite(fd, text, static_cast<std::size_t>(length), 0);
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
