#pragma once

// Replaces the maths library's exponentials, logarithms, powers and
// trigonometry, in the program whose one source includes this, with ones that
// count the calls of a thread inside a `libm_call_scope` and then call the
// library's own. A call the compiler works out inline (a square root, a
// constant) is no call and is not counted.

#include "tests/support/libm_calls.hpp"

#include <dlfcn.h>

#include <cmath>

namespace zan::test::detail {

// The next definition after this program's: the maths library's.
inline void* next_libm(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

inline void note_libm_call()
{
    if (libm_calls::counting_here)
        ++libm_calls::count;
}

struct mark_libm_counting
{
    mark_libm_counting() { libm_calls::installed = true; }
};
inline mark_libm_counting const libm_counting_installed;

} // namespace zan::test::detail

#define ZAN_COUNTED_LIBM(type, name, params, args)                                                 \
    extern "C" type name params noexcept                                                           \
    {                                                                                              \
        using fn = type(*) params;                                                                 \
        static fn const next = reinterpret_cast<fn>(::zan::test::detail::next_libm(#name));        \
        ::zan::test::detail::note_libm_call();                                                     \
        return next args;                                                                          \
    }

#define ZAN_COUNTED_LIBM_1(name)                                                                   \
    ZAN_COUNTED_LIBM(double, name, (double x), (x))                                                \
    ZAN_COUNTED_LIBM(float, name##f, (float x), (x))

#define ZAN_COUNTED_LIBM_2(name)                                                                   \
    ZAN_COUNTED_LIBM(double, name, (double x, double y), (x, y))                                   \
    ZAN_COUNTED_LIBM(float, name##f, (float x, float y), (x, y))

ZAN_COUNTED_LIBM_1(exp)
ZAN_COUNTED_LIBM_1(exp2)
ZAN_COUNTED_LIBM_1(exp10)
ZAN_COUNTED_LIBM_1(expm1)
ZAN_COUNTED_LIBM_1(log)
ZAN_COUNTED_LIBM_1(log2)
ZAN_COUNTED_LIBM_1(log10)
ZAN_COUNTED_LIBM_1(log1p)
ZAN_COUNTED_LIBM_1(sqrt)
ZAN_COUNTED_LIBM_1(cbrt)
ZAN_COUNTED_LIBM_1(sin)
ZAN_COUNTED_LIBM_1(cos)
ZAN_COUNTED_LIBM_1(tan)
ZAN_COUNTED_LIBM_1(asin)
ZAN_COUNTED_LIBM_1(acos)
ZAN_COUNTED_LIBM_1(atan)
ZAN_COUNTED_LIBM_1(sinh)
ZAN_COUNTED_LIBM_1(cosh)
ZAN_COUNTED_LIBM_1(tanh)
ZAN_COUNTED_LIBM_2(pow)
ZAN_COUNTED_LIBM_2(atan2)
ZAN_COUNTED_LIBM_2(hypot)
ZAN_COUNTED_LIBM(void, sincos, (double x, double* s, double* c), (x, s, c))
ZAN_COUNTED_LIBM(void, sincosf, (float x, float* s, float* c), (x, s, c))

#undef ZAN_COUNTED_LIBM_2
#undef ZAN_COUNTED_LIBM_1
#undef ZAN_COUNTED_LIBM
