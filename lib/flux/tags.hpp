#pragma once

namespace zan::flux {

// A change shows at once: for a state, a write; for a store, a dispatch on
// its thread. Derived readers and their watchers are updated before it
// returns.
struct automatic_tag
{};
// Changes wait for an explicit commit: commit(state, ...) for states, step()
// for stores.
struct transactional_tag
{};

} // namespace zan::flux
