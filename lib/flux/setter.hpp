#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/detail/node.hpp"
#include "lib/flux/reader.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace zan::flux {

namespace detail {

// Reads its source; writes go to a function (typically one that dispatches).
template<typename T>
class setter_node final : public cursor_node<T>
{
  public:
    setter_node(std::shared_ptr<value_node<T>> source,
                std::function<void(T)> setter,
                bool shows_writes)
      : cursor_node<T>{ source->value() }
      , source_{ std::move(source) }
      , setter_{ std::move(setter) }
      , shows_writes_{ shows_writes }
    {
    }

    bool recompute() override { return this->assign(source_->value()); }

    void send_up(T value) override
    {
        setter_(value);
        if (shows_writes_ && this->assign(std::move(value)))
            propagate(this->shared_from_this());
    }

    T latest() const override { return this->value_; }

    void connect() { this->attach(source_); }

  private:
    std::shared_ptr<value_node<T>> source_;
    std::function<void(T)> setter_;
    bool shows_writes_;
};

template<typename T>
cursor<T> make_setter_cursor(const reader<T>& source,
                             std::function<void(T)> setter,
                             bool shows_writes)
{
    auto node =
      detail::make_node<setter_node<T>>(checked(source.node()), std::move(setter), shows_writes);
    node->connect();
    return cursor<T>{ std::move(node) };
}

} // namespace detail

// A cursor that reads source and hands every write to setter; what it shows
// changes only when source does.
template<typename T, typename Fn>
cursor<T> with_setter(const reader<T>& source, Fn setter)
{
    return detail::make_setter_cursor<T>(source, std::move(setter), false);
}

// Like with_setter, but a write also shows at once: the cursor, what derives
// from it and their watchers take the written value before set returns (no
// watcher runs when it equals the shown one). From the next change of source
// the cursor follows source again. Every write reaches setter, equal or not.
template<typename T, typename Fn>
cursor<T> write_through(const reader<T>& source, Fn setter)
{
    return detail::make_setter_cursor<T>(source, std::move(setter), true);
}

} // namespace zan::flux
