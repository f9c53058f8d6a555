#pragma once

namespace zan::test {

// Whether this executable runs under the address or the thread sanitizer,
// where every memory access costs several times more. Tests that repeat a
// case many times (random moments, random inputs, frequencies) run fewer
// repeats there; the sanitizers look for races and bad accesses, which the
// same paths show in fewer rounds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

// `normal` repeats in a normal build, `fewer` under a sanitizer.
constexpr int repeats(int normal, int fewer)
{
    return sanitized ? fewer : normal;
}

} // namespace zan::test
