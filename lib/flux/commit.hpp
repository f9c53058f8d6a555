#pragma once

#include "lib/flux/detail/node.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/state.hpp"

#include <memory>
#include <vector>

namespace zan::flux {

// Takes in the pending writes of transactional states and re-reads sensors,
// all of them first; then derived readers recompute and the watchers of each
// changed root run in argument order, a root's own before its descendants'.
// User thread only.
template<typename... Roots>
void commit(const Roots&... roots)
{
    std::vector<std::shared_ptr<detail::node_base>> changed;
    changed.reserve(sizeof...(Roots));
    auto take = [&](const auto& root) {
        if (!root.initialized())
            detail::throw_uninitialized_writer();
        if (root.root_value().refresh())
            changed.push_back(root.root());
    };
    (take(roots), ...);
    if (!changed.empty())
        detail::propagate(changed);
}

} // namespace zan::flux
