#pragma once

#include "lib/flux/reader.hpp"

#include <utility>

namespace zan::flux {

// Calls fn(value) or fn() after every commit that changes the reader's value,
// never at once. The watcher belongs to this reader object: it follows the
// reader to any source assigned to it and disconnects when it is destroyed.
template<typename T, typename Fn>
void watch(reader<T>& r, Fn&& fn)
{
    r.watch(std::forward<Fn>(fn));
}

// Calls the watchers added through this reader with its current value, as if
// it had just changed; other readers of the same value are not called.
template<typename T>
void nudge(const reader<T>& r)
{
    r.nudge();
}

} // namespace zan::flux
