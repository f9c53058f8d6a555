#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace zan::audio {

// While it lives, the calling thread treats subnormal floats as zero. Filters
// ringing out in silence otherwise settle into a subnormal residue that never
// decays, and subnormal arithmetic is many times slower on some processors,
// which the real-time thread cannot afford. The previous mode comes back at
// the end of the scope, so a thread that also runs other work (the offline
// renderer's) keeps its own.
class scoped_flush_denormals
{
  public:
#if defined(__SSE2__) || defined(_M_X64)
    // Flush-to-zero and denormals-are-zero.
    static constexpr unsigned flags = 0x8040;

    scoped_flush_denormals()
      : saved_{ _mm_getcsr() }
    {
        _mm_setcsr(saved_ | flags);
    }
    ~scoped_flush_denormals()
    {
        _mm_setcsr(saved_);
    }

  private:
    unsigned saved_;
#elif defined(__aarch64__)
    // The flush-to-zero bit of the floating-point control register.
    static constexpr std::uint64_t flags = std::uint64_t{ 1 } << 24;

    scoped_flush_denormals()
      : saved_{ read() }
    {
        write(saved_ | flags);
    }
    ~scoped_flush_denormals()
    {
        write(saved_);
    }

  private:
    static std::uint64_t read()
    {
        std::uint64_t v;
        asm volatile("mrs %0, fpcr" : "=r"(v));
        return v;
    }
    static void write(std::uint64_t v)
    {
        asm volatile("msr fpcr, %0" : : "r"(v));
    }

    std::uint64_t saved_;
#endif

  public:
    scoped_flush_denormals(scoped_flush_denormals const&) = delete;
    scoped_flush_denormals& operator=(scoped_flush_denormals const&) = delete;
};

} // namespace zan::audio
