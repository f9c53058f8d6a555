#pragma once

#include "lib/persist/detail/sorted_tree.hpp"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace zan::persist {

namespace detail {
template<class K, class V>
struct map_traits
{
    static const K& key(const std::pair<K, V>& p) { return p.first; }
    static bool less(const K& a, const K& b) { return std::less<K>{}(a, b); }
};
} // namespace detail

// An immutable map in ascending key order (std::less<K>), the fixed iteration
// order that every seeded draw over a map depends on.
template<class K, class V>
class map : public detail::sorted_container<map<K, V>, std::pair<K, V>, detail::map_traits<K, V>>
{
    using base = detail::sorted_container<map<K, V>, std::pair<K, V>, detail::map_traits<K, V>>;
    using base::core_;
    using typename base::core;

  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;

    map() = default;
    map(std::initializer_list<value_type> items)
      : base(items.begin(), items.end())
    {
    }
    template<std::input_iterator It>
    map(It first, It last)
      : base(first, last)
    {
    }

    const V* find(const K& k) const
    {
        const auto* p = core_.find(k);
        return p ? &p->second : nullptr;
    }
    std::size_t count(const K& k) const { return core_.find(k) ? 1 : 0; }
    const V& at(const K& k) const { return detail::found_or_throw(find(k)); }
    // A default value for an absent key.
    const V& operator[](const K& k) const { return detail::found_or_default(find(k)); }

    // Each update on an lvalue leaves it as it is; on an rvalue (as in a
    // builder) it changes the nodes that value owns alone in place.
    map set(K k, V v) const& { return map(*this).set(std::move(k), std::move(v)); }
    map set(K k, V v) &&
    {
        return map(std::move(core_).insert(value_type(std::move(k), std::move(v))));
    }
    map insert(value_type p) const& { return map(*this).insert(std::move(p)); }
    map insert(value_type p) && { return map(std::move(core_).insert(std::move(p))); }
    map erase(const K& k) const& { return map(*this).erase(k); }
    map erase(const K& k) && { return map(std::move(core_).erase(k)); }

    // Update-or-insert: f receives the current value, or a default one.
    template<class F>
    map update(K k, F&& f) const&
    {
        return map(*this).update(std::move(k), std::forward<F>(f));
    }
    template<class F>
    map update(K k, F&& f) &&
    {
        V next = std::forward<F>(f)(detail::found_or_default(find(k)));
        return std::move(*this).set(std::move(k), std::move(next));
    }
    template<class F>
    map update_if_exists(const K& k, F&& f) const&
    {
        return map(*this).update_if_exists(k, std::forward<F>(f));
    }
    template<class F>
    map update_if_exists(const K& k, F&& f) &&
    {
        const V* v = find(k);
        if (!v)
            return std::move(*this);
        V next = std::forward<F>(f)(*v);
        return std::move(*this).set(k, std::move(next));
    }

  private:
    explicit map(core c)
      : base(std::move(c))
    {
    }
};

template<class K, class V>
using map_transient = detail::transient<map<K, V>>;

} // namespace zan::persist
