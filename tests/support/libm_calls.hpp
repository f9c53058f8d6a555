#pragma once

#include <cstdint>

// Counts calls into the maths library (exponentials, logarithms, powers,
// trigonometry) made on the current thread while a `libm_call_scope` lives.
// The counting functions live in libm_calls_counting.hpp, which exactly one
// source of a program includes.
namespace zan::test {

struct libm_calls
{
    static inline thread_local std::int64_t count = 0;
    static inline thread_local bool counting_here = false;
    // Set when the counting functions are linked in, so that a figure of 0
    // cannot come from nothing counting.
    static inline bool installed = false;
};

// Counts this thread's calls while it lives; `calls()` is the number so far.
class libm_call_scope
{
  public:
    libm_call_scope()
      : before_{ libm_calls::counting_here }
      , start_{ libm_calls::count }
    {
        libm_calls::counting_here = true;
    }
    ~libm_call_scope() { libm_calls::counting_here = before_; }
    libm_call_scope(libm_call_scope const&) = delete;
    libm_call_scope& operator=(libm_call_scope const&) = delete;

    std::int64_t calls() const { return libm_calls::count - start_; }

  private:
    bool before_;
    std::int64_t start_;
};

} // namespace zan::test
