#pragma once

#include "lib/flux/detail/derived.hpp"
#include "lib/flux/lenses.hpp"
#include "lib/flux/reader.hpp"

#include <memory>
#include <type_traits>
#include <utility>

namespace zan::flux {

// A reader that can also be written. Writes go up to the root they derive
// from (a state, or a setter); when they show depends on that root. User
// thread only.
template<typename T>
class cursor : public reader<T>
{
  public:
    cursor() = default;
    explicit cursor(std::shared_ptr<detail::cursor_node<T>> node)
      : reader<T>{ std::move(node) }
    {
    }

    void set(T value) const { writer().send_up(std::move(value)); }

    // The value as written so far, before its root shows it to readers.
    T latest() const { return writer().latest(); }

    // Sets fn applied to the value as written so far.
    template<typename Fn>
    void update(Fn fn) const
    {
        auto& node = writer();
        node.send_up(fn(node.latest()));
    }

    template<typename Lens>
    auto zoom(Lens lens) const
    {
        using U = std::decay_t<decltype(lens.get(std::declval<const T&>()))>;
        return cursor<U>{ detail::make_lens_cursor_node<U>(std::move(lens), cursor_node()) };
    }

    template<typename M, typename C>
    cursor<M> operator[](M C::*member) const
    {
        static_assert(std::is_base_of_v<C, T> && !std::is_function_v<M>, "a data member of T");
        return zoom(lenses::attr<T>(member));
    }

  private:
    std::shared_ptr<detail::cursor_node<T>> cursor_node() const
    {
        if (!this->node_)
            detail::throw_uninitialized_writer();
        return std::static_pointer_cast<detail::cursor_node<T>>(this->node_);
    }

    detail::cursor_node<T>& writer() const
    {
        if (!this->node_)
            detail::throw_uninitialized_writer();
        return static_cast<detail::cursor_node<T>&>(*this->node_);
    }
};

} // namespace zan::flux
