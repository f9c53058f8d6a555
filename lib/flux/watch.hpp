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

} // namespace zan::flux
