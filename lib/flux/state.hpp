/*
 * Keeps a value that is the root of a reader graph and can be written. A transactional write waits
 * in pending_ until refresh() moves it into the node, while an automatic one is assigned and
 * propagated before send_up() returns, leaving nothing pending.
 */
#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/detail/node.hpp"
#include "lib/flux/tags.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace zan::flux {

namespace detail {

template<typename T>
class state_node final
  : public cursor_node<T>
  , public root_base
{
  public:
    state_node(T value, bool automatic)
      : cursor_node<T>{ std::move(value) }
      , automatic_{ automatic }
    {
    }

    // A root has no source to recompute from, so this reports no change.
    bool recompute() override { return false; }

    void send_up(T value) override
    {
        if (!automatic_) {
            // A later write replaces a waiting one: with 1 shown, writing 2 then 3 makes latest()
            // 3 while value_ stays 1; refresh() then assigns only 3.
            pending_ = std::move(value);
            return;
        }
        if (this->assign(std::move(value)))
            propagate(this->shared_from_this());
    }

    T latest() const override { return pending_ ? *pending_ : this->value_; }

    bool refresh() override
    {
        if (!pending_)
            return false;
        auto next = std::move(*pending_);
        // Moving out leaves the optional engaged; without this, latest() would return the
        // moved-from value.
        pending_.reset();
        return this->assign(std::move(next));
    }

  private:
    bool automatic_;
    std::optional<T> pending_;
};

} // namespace detail

// A value owned outside any store, readable and writable like a cursor.
template<typename T, typename Tag = transactional_tag>
class state : public cursor<T>
{
  public:
    state()
      : state{ T{} }
    {
    }
    explicit state(T initial)
      : cursor<T>{ detail::make_node<detail::state_node<T>>(std::move(initial),
                                                            std::is_same_v<Tag, automatic_tag>) }
    {
    }

    // Used by commit.
    std::shared_ptr<detail::node_base> root() const { return this->node_; }
    detail::root_base& root_value() const
    {
        return static_cast<detail::state_node<T>&>(*this->node_);
    }
};

template<typename T>
state<T, transactional_tag> make_state(T initial)
{
    return state<T, transactional_tag>{ std::move(initial) };
}

// The unnamed argument only lets Tag be deduced.
template<typename T, typename Tag>
state<T, Tag> make_state(T initial, Tag)
{
    return state<T, Tag>{ std::move(initial) };
}

} // namespace zan::flux
