/*
 * Builds the nodes that compute their value from other nodes: through a function, through a
 * function that may yield nothing, or through a lens; a constant has no sources. Changes come down
 * when a commit calls recompute, whose result says whether to go on to the children. Writes to a
 * lens node go the other way, up through send_up. Nodes with parents must be connected after
 * construction, or no commit reaches them.
 */
#pragma once

#include "lib/flux/detail/node.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zan::flux::detail {

// A value computed by fn from the values of its parents.
template<typename T, typename Fn, typename... Parents>
class map_node final : public value_node<T>
{
  public:
    map_node(T initial, Fn fn, std::shared_ptr<value_node<Parents>>... parents)
      : value_node<T>{ std::move(initial) }
      , fn_{ std::move(fn) }
      , parents_{ std::move(parents)... }
    {
    }

    bool recompute() override
    {
        // An equal result returns false, so the commit stops here. If fn_ throws, the last value
        // stays.
        return this->assign(
          std::apply([&](auto&... p) { return T(std::invoke(fn_, p->value()...)); }, parents_));
    }

    // With parents of ranks 0 and 2 this node gets rank 3 and is recomputed after both.
    void connect()
    {
        std::apply([&](auto&... p) { this->attach(p...); }, parents_);
    }

  private:
    Fn fn_;
    std::tuple<std::shared_ptr<value_node<Parents>>...> parents_;
};

template<typename T, typename Fn, typename... Parents>
std::shared_ptr<value_node<T>> make_map_node(Fn fn, std::shared_ptr<value_node<Parents>>... parents)
{
    // Runs before fn is moved into the node; a throw here reaches the caller and leaves nothing
    // linked.
    T initial(std::invoke(fn, parents->value()...));
    auto node = make_node<map_node<T, Fn, Parents...>>(
      std::move(initial), std::move(fn), std::move(parents)...);
    // Linking copies direct_recompute into the parent's list, and make_node sets that only after
    // the constructor.
    node->connect();
    return node;
}

// Passes on fn's result when it has one; otherwise keeps the last value.
template<typename T, typename Fn, typename Parent>
class filter_map_node final : public value_node<T>
{
  public:
    filter_map_node(T initial, Fn fn, std::shared_ptr<value_node<Parent>> parent)
      : value_node<T>{ std::move(initial) }
      , fn_{ std::move(fn) }
      , parent_{ std::move(parent) }
    {
    }

    bool recompute() override
    {
        std::optional<T> next = std::invoke(fn_, parent_->value());
        return next && this->assign(std::move(*next));
    }

    void connect() { this->attach(parent_); }

  private:
    Fn fn_;
    std::shared_ptr<value_node<Parent>> parent_;
};

template<typename T>
class constant_node final : public value_node<T>
{
  public:
    using value_node<T>::value_node;
    bool recompute() override { return false; }
};

// A cursor focused through a lens on part of its parent cursor.
template<typename T, typename Lens, typename Parent>
class lens_cursor_node final : public cursor_node<T>
{
  public:
    lens_cursor_node(Lens lens, std::shared_ptr<cursor_node<Parent>> parent)
      : cursor_node<T>{ T(lens.get(parent->value())) }
      , lens_{ std::move(lens) }
      , parent_{ std::move(parent) }
    {
    }

    bool recompute() override { return this->assign(T(lens_.get(parent_->value()))); }
    void send_up(T value) override
    {
        // Starts from latest, not value, so uncommitted writes to sibling parts survive: from {1,
        // 2}, setting the first to 5 and then the second to 7 gives {5, 7}, not {1, 7}.
        parent_->send_up(lens_.set(parent_->latest(), std::move(value)));
    }
    T latest() const override { return T(lens_.get(parent_->latest())); }

    void connect() { this->attach(parent_); }

  private:
    Lens lens_;
    std::shared_ptr<cursor_node<Parent>> parent_;
};

template<typename T, typename Lens, typename Parent>
std::shared_ptr<cursor_node<T>> make_lens_cursor_node(Lens lens,
                                                      std::shared_ptr<cursor_node<Parent>> parent)
{
    auto node = make_node<lens_cursor_node<T, Lens, Parent>>(std::move(lens), std::move(parent));
    node->connect();
    return node;
}

} // namespace zan::flux::detail
