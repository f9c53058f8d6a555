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
// A sensor that throws stops the commit there; what was taken in before it
// still propagates, and the exception reaches the caller.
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
    auto propagate_changed = [&] {
        if (!changed.empty())
            detail::propagate(changed);
    };
    try {
        (take(roots), ...);
    } catch (...) {
        // The roots taken in before the failure hold their new values, and a
        // later commit would find nothing pending for them: pass them on now.
        propagate_changed();
        throw;
    }
    propagate_changed();
}

} // namespace zan::flux
