#pragma once

#include "lib/flux/connection.hpp"
#include "lib/flux/detail/derived.hpp"
#include "lib/flux/detail/node.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::flux {

template<typename T>
class reader;

namespace detail {

template<typename T>
const std::shared_ptr<value_node<T>>& checked(const std::shared_ptr<value_node<T>>& node)
{
    if (!node)
        throw_uninitialized_reader();
    return node;
}

template<typename Fn, typename... Ts>
using mapped_t = std::decay_t<std::invoke_result_t<Fn&, const Ts&...>>;

template<typename T, typename Fn>
std::function<void(const T&)> watcher(Fn fn)
{
    if constexpr (std::is_invocable_v<Fn&, const T&>)
        return fn;
    else
        return [fn = std::move(fn)](const T&) mutable { fn(); };
}

} // namespace detail

// A read-only view of a value that changes at commits. Derived readers
// (map, zoom, members, with) recompute at the commit of their sources and pass
// a value on only when it differs (`!=`) from the previous one. Watchers never
// run when added; they belong to the reader object they were added to, also
// while it has no value yet: assigning the reader another source keeps them
// and links them to that source, destroying it disconnects them. A reader
// moved into another one brings its watchers along. Copies share the value,
// not the watchers. nudge calls only this reader's watchers. User thread only.
template<typename T>
class reader
{
  public:
    using value_type = T;

    // Without a value: reading or deriving throws "Accessing uninitialized reader".
    reader() = default;
    explicit reader(std::shared_ptr<detail::value_node<T>> node)
      : node_{ std::move(node) }
    {
    }
    reader(const reader& other)
      : node_{ other.node_ }
    {
    }
    reader(reader&&) noexcept = default;
    reader& operator=(const reader& other)
    {
        if (this != &other) {
            node_ = other.node_;
            relink();
        }
        return *this;
    }
    reader& operator=(reader&& other) noexcept
    {
        if (this != &other) {
            node_ = std::move(other.node_);
            adopt(std::move(other));
            relink();
        }
        return *this;
    }
    ~reader() = default;

    bool initialized() const { return node_ != nullptr; }

    const T& get() const { return detail::checked(node_)->value(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    template<typename Fn>
    reader<detail::mapped_t<Fn, T>> map(Fn fn) const
    {
        using U = detail::mapped_t<Fn, T>;
        return reader<U>{ detail::make_map_node<U>(std::move(fn), detail::checked(node_)) };
    }

    // fn returns std::optional; an empty result keeps the last value. initial
    // is the value while no result has been given yet.
    template<typename Fn, typename U>
    reader<U> filter_map(Fn fn, U initial) const
    {
        auto& parent = detail::checked(node_);
        if (std::optional<U> first = std::invoke(fn, parent->value()))
            initial = std::move(*first);
        auto node = detail::make_node<detail::filter_map_node<U, Fn, T>>(
          std::move(initial), std::move(fn), parent);
        node->connect();
        return reader<U>{ std::move(node) };
    }

    // A lens is any object with get(whole) and set(whole, part).
    template<typename Lens>
    auto zoom(Lens lens) const
    {
        return map([lens = std::move(lens)](const T& whole) { return lens.get(whole); });
    }

    template<typename M, typename C>
    reader<M> operator[](M C::*member) const
    {
        static_assert(std::is_base_of_v<C, T> && !std::is_function_v<M>, "a data member of T");
        return map([member](const T& whole) -> M { return whole.*member; });
    }

    // Calls fn(value) or fn() after every commit that changed the value.
    template<typename Fn>
    void watch(Fn fn)
    {
        if (!own_) {
            own_ = std::make_shared<detail::signal<const T&>>();
            relink();
        }
        watchers_.push_back(own_->connect(detail::watcher<T>(std::move(fn))));
    }

    // Disconnects the watchers added through this object.
    void unwatch()
    {
        watchers_.clear();
        link_.disconnect();
        own_.reset();
    }

    // Calls this reader's watchers with the current value, changed or not.
    void nudge() const
    {
        // A watcher may drop this reader; value and watchers outlive the call.
        if (auto node = node_)
            if (auto own = own_)
                (*own)(node->value());
    }

    const std::shared_ptr<detail::value_node<T>>& node() const { return node_; }

  private:
    // Connects this reader's watchers to its current value.
    void relink()
    {
        link_.disconnect();
        if (!own_ || !node_)
            return;
        std::weak_ptr<detail::signal<const T&>> own = own_;
        link_ = node_->observers().connect([own](const T& value) {
            if (auto watchers = own.lock())
                (*watchers)(value);
        });
    }

    void adopt(reader&& other)
    {
        if (!other.own_)
            return;
        other.link_.disconnect();
        if (!own_) {
            own_ = std::move(other.own_);
            watchers_ = std::move(other.watchers_);
            return;
        }
        watchers_.push_back(
          own_->connect([theirs = std::move(other.own_)](const T& value) { (*theirs)(value); }));
        for (auto& c : other.watchers_)
            watchers_.push_back(std::move(c));
        other.watchers_.clear();
    }

  protected:
    std::shared_ptr<detail::value_node<T>> node_;
    // The watchers added through this object, in their own signal, and its
    // connection to the value's observers.
    std::vector<connection> watchers_;
    std::shared_ptr<detail::signal<const T&>> own_;
    connection link_;
};

template<typename T>
reader<std::decay_t<T>> make_constant(T&& value)
{
    using U = std::decay_t<T>;
    return reader<U>{ detail::make_node<detail::constant_node<U>>(std::forward<T>(value)) };
}

// Several readers combined: with(a, b).map(fn) derives fn(a, b); converting
// to a reader gives the tuple of their values.
template<typename... Ts>
class with_expr
{
  public:
    explicit with_expr(const reader<Ts>&... readers)
      : nodes_{ detail::checked(readers.node())... }
    {
    }

    template<typename Fn>
    reader<detail::mapped_t<Fn, Ts...>> map(Fn fn) const
    {
        using U = detail::mapped_t<Fn, Ts...>;
        return std::apply(
          [&](auto&... nodes) {
              return reader<U>{ detail::make_map_node<U>(std::move(fn), nodes...) };
          },
          nodes_);
    }

    reader<std::tuple<Ts...>> make() const
    {
        return map([](const Ts&... values) { return std::tuple<Ts...>{ values... }; });
    }
    operator reader<std::tuple<Ts...>>() const { return make(); }

  private:
    std::tuple<std::shared_ptr<detail::value_node<Ts>>...> nodes_;
};

template<typename... Ts>
with_expr<Ts...> with(const reader<Ts>&... readers)
{
    return with_expr<Ts...>{ readers... };
}

} // namespace zan::flux
