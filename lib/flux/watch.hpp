#pragma once

#include "lib/flux/reader.hpp"

#include <utility>

namespace zan::flux {

// Calls fn(value) or fn() after every commit that changes the reader's value,
// never at once. The watcher belongs to this reader object and disconnects
// when it is destroyed or assigned another value.
template<typename T, typename Fn>
void watch(reader<T>& r, Fn&& fn)
{
    r.watch(std::forward<Fn>(fn));
}

// Calls every watcher of the reader's value with the current value, as if it
// had just changed.
template<typename T>
void nudge(const reader<T>& r)
{
    r.nudge();
}

} // namespace zan::flux
