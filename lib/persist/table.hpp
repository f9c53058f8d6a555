#pragma once

#include "lib/persist/detail/sorted_tree.hpp"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace zan::persist {

// Keys a record by its `id` field.
struct default_key
{
    template<class T>
    auto operator()(const T& x) const -> const decltype(x.id)&
    {
        return x.id;
    }
    // Gives a record made for a missing key that key.
    template<class T, class K>
    static void assign(T& x, const K& k)
    {
        x.id = k;
    }
};

namespace detail {
template<class T, class KeyFn>
struct table_traits
{
    using key_type = std::decay_t<std::invoke_result_t<KeyFn, const T&>>;
    static decltype(auto) key(const T& x) { return KeyFn{}(x); }
    static bool less(const key_type& a, const key_type& b) { return std::less<key_type>{}(a, b); }
};
} // namespace detail

// An immutable set of records keyed by KeyFn, in ascending key order. A key
// function with a static assign(record, key) lets update() insert a default
// record carrying a missing key; without one the default record is kept as is.
template<class T, class KeyFn = default_key>
class table : public detail::sorted_container<table<T, KeyFn>, T, detail::table_traits<T, KeyFn>>
{
    using traits = detail::table_traits<T, KeyFn>;
    using base = detail::sorted_container<table<T, KeyFn>, T, traits>;
    using base::core_;
    using typename base::core;

  public:
    using key_type = typename traits::key_type;
    using value_type = T;

    table() = default;
    table(std::initializer_list<T> items)
      : base(items.begin(), items.end())
    {
    }
    template<std::input_iterator It>
    table(It first, It last)
      : base(first, last)
    {
    }

    const T* find(const key_type& k) const { return core_.find(k); }
    std::size_t count(const key_type& k) const { return core_.find(k) ? 1 : 0; }
    const T& at(const key_type& k) const { return detail::found_or_throw(find(k)); }
    // A default record for an absent key.
    const T& operator[](const key_type& k) const { return detail::found_or_default(find(k)); }

    // Replaces a record with an equal key. Updates on an rvalue (as in a
    // builder) change the nodes it owns alone in place.
    table insert(T x) const& { return table(*this).insert(std::move(x)); }
    table insert(T x) && { return table(std::move(core_).insert(std::move(x))); }
    table erase(const key_type& k) const& { return table(*this).erase(k); }
    table erase(const key_type& k) && { return table(std::move(core_).erase(k)); }

    // Update-or-insert: f receives the record, or a default one carrying k.
    template<class F>
    table update(const key_type& k, F&& f) const&
    {
        return table(*this).update(k, std::forward<F>(f));
    }
    template<class F>
    table update(const key_type& k, F&& f) &&
    {
        const T* x = find(k);
        T next = std::forward<F>(f)(x ? *x : fresh(k));
        return std::move(*this).replace(k, std::move(next));
    }
    template<class F>
    table update_if_exists(const key_type& k, F&& f) const&
    {
        return table(*this).update_if_exists(k, std::forward<F>(f));
    }
    template<class F>
    table update_if_exists(const key_type& k, F&& f) &&
    {
        const T* x = find(k);
        if (!x)
            return std::move(*this);
        T next = std::forward<F>(f)(*x);
        return std::move(*this).replace(k, std::move(next));
    }

  private:
    explicit table(core c)
      : base(std::move(c))
    {
    }

    static T fresh(const key_type& k)
    {
        T x{};
        if constexpr (requires { KeyFn::assign(x, k); })
            KeyFn::assign(x, k);
        return x;
    }

    // Stores the updated record under its own key; one that changed its key
    // no longer stands under the old one. Those two changes run on a copy, so
    // a throw in the second leaves this table as it was.
    table replace(const key_type& k, T x) &&
    {
        const key_type nk = traits::key(x);
        if (traits::less(k, nk) || traits::less(nk, k)) {
            core moved = core_.insert(std::move(x));
            core_ = std::move(moved).erase(k);
            return table(std::move(core_));
        }
        return table(std::move(core_).insert(std::move(x)));
    }
};

template<class T, class KeyFn = default_key>
using table_transient = detail::transient<table<T, KeyFn>>;

} // namespace zan::persist
