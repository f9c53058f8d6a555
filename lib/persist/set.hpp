#pragma once

#include "lib/persist/detail/sorted_tree.hpp"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace zan::persist {

namespace detail {
template<class T>
struct set_traits
{
    static const T& key(const T& x) { return x; }
    static bool less(const T& a, const T& b) { return std::less<T>{}(a, b); }
};
} // namespace detail

// An immutable set in ascending order (std::less<T>).
template<class T>
class set : public detail::sorted_container<set<T>, T, detail::set_traits<T>>
{
    using base = detail::sorted_container<set<T>, T, detail::set_traits<T>>;
    using base::core_;
    using typename base::core;

  public:
    using key_type = T;
    using value_type = T;

    set() = default;
    set(std::initializer_list<T> items)
      : base(items.begin(), items.end())
    {
    }
    template<std::input_iterator It>
    set(It first, It last)
      : base(first, last)
    {
    }

    // From elements in strictly ascending order (random access), in linear
    // time.
    template<std::random_access_iterator It>
    static set from_sorted(It first, It last)
    {
        return set(core::from_sorted(first, last));
    }

    const T* find(const T& x) const { return core_.find(x); }
    std::size_t count(const T& x) const { return core_.find(x) ? 1 : 0; }

    // Inserting a present element gives back the same storage. On an rvalue
    // (as in a builder) updates change the nodes it owns alone in place.
    set insert(T x) const& { return set(*this).insert(std::move(x)); }
    set insert(T x) &&
    {
        if (core_.find(x))
            return std::move(*this);
        return set(std::move(core_).insert(std::move(x)));
    }
    set erase(const T& x) const& { return set(*this).erase(x); }
    set erase(const T& x) && { return set(std::move(core_).erase(x)); }

  private:
    explicit set(core c)
      : base(std::move(c))
    {
    }
};

template<class T>
using set_transient = detail::transient<set<T>>;

} // namespace zan::persist
