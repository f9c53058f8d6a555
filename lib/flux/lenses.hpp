#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// Lenses focus on part of a value: get(whole) reads the part and
// set(whole, part) returns the whole with the part replaced.
namespace zan::flux::lenses {

template<typename Get, typename Set>
struct lens
{
    Get get_;
    Set set_;

    template<typename S>
    decltype(auto) get(const S& whole) const
    {
        return get_(whole);
    }

    template<typename S, typename A>
    S set(S whole, A&& part) const
    {
        return set_(std::move(whole), std::forward<A>(part));
    }
};

template<typename Get, typename Set>
lens<Get, Set> getset(Get get, Set set)
{
    return { std::move(get), std::move(set) };
}

// Composition: outer | inner focuses on inner's part of outer's part.
template<typename G1, typename S1, typename G2, typename S2>
auto operator|(lens<G1, S1> outer, lens<G2, S2> inner)
{
    return getset([outer, inner](const auto& whole) { return inner.get(outer.get(whole)); },
                  [outer, inner](auto whole, auto&& part) {
                      auto middle = outer.get(whole);
                      auto next = inner.set(std::move(middle), std::forward<decltype(part)>(part));
                      return outer.set(std::move(whole), std::move(next));
                  });
}

// A data member. Whole names the type the lens is used on when it derives
// from the class declaring the member.
template<typename Whole = void, typename M, typename C>
auto attr(M C::*member)
{
    using S = std::conditional_t<std::is_void_v<Whole>, C, Whole>;
    static_assert(std::is_base_of_v<C, S> && !std::is_function_v<M>, "a data member of the whole");
    return getset([member](const S& whole) -> M { return whole.*member; },
                  [member](S whole, M part) {
                      whole.*member = std::move(part);
                      return whole;
                  });
}

namespace detail {

template<typename C>
concept keyed = requires
{
    typename C::key_type;
};

template<typename C, typename K>
concept finds_pointer = requires(const C& c, const K& k)
{
    {
        c.find(k)
        } -> std::convertible_to<const void*>;
};

template<typename C, typename K, typename V>
concept sets_by_copy = requires(const C& c, const K& k, V v)
{
    {
        c.set(k, std::move(v))
        } -> std::convertible_to<C>;
};

// Gives the same value whatever it is called with.
template<typename V>
struct constant_fn
{
    V value;
    template<typename X>
    V operator()(const X&) const
    {
        return value;
    }
};

// Keyed persistent containers whose records carry their key (tables) have
// update(key, fn), which also adds a missing key.
template<typename C, typename K, typename V>
concept updates_by_copy = requires(const C& c, const K& k, constant_fn<V> f)
{
    {
        c.update(k, f)
        } -> std::convertible_to<C>;
};

template<typename C, typename K>
bool in_range(const C& c, const K& index)
{
    if constexpr (std::is_signed_v<K>)
        if (index < 0)
            return false;
    return static_cast<std::size_t>(index) < c.size();
}

} // namespace detail

// The element under key (a map key, or an index of a vector), or fallback
// when it is absent. Setting replaces the element; on a map it also adds a
// missing key, on a vector an index out of range leaves it unchanged. Works
// with the standard containers and with persistent ones whose set returns a
// new container.
template<typename K, typename V>
auto at_or(K key, V fallback)
{
    return getset(
      [key, fallback](const auto& c) -> V {
          using C = std::decay_t<decltype(c)>;
          if constexpr (detail::keyed<C>) {
              if constexpr (detail::finds_pointer<C, K>) {
                  if (auto p = c.find(key))
                      return *p;
              } else if (auto it = c.find(key); it != c.end()) {
                  return it->second;
              }
              return fallback;
          } else {
              return detail::in_range(c, key) ? V(c[static_cast<std::size_t>(key)]) : fallback;
          }
      },
      [key](auto c, V part) {
          using C = decltype(c);
          if constexpr (detail::keyed<C>) {
              if constexpr (detail::sets_by_copy<C, K, V>)
                  return C(c.set(key, std::move(part)));
              else if constexpr (detail::updates_by_copy<C, K, V>)
                  return C(c.update(key, detail::constant_fn<V>{ std::move(part) }));
              else
                  c.insert_or_assign(key, std::move(part));
              return c;
          } else {
              if (!detail::in_range(c, key))
                  return c;
              auto index = static_cast<std::size_t>(key);
              if constexpr (detail::sets_by_copy<C, std::size_t, V>)
                  return C(c.set(index, std::move(part)));
              else
                  c[index] = std::move(part);
              return c;
          }
      });
}

// The value of an optional, or fallback when it is empty; setting stores it.
template<typename V>
auto value_or(V fallback)
{
    return getset([fallback](const std::optional<V>& o) -> V { return o.value_or(fallback); },
                  [](std::optional<V> o, V part) {
                      o = std::move(part);
                      return o;
                  });
}

} // namespace zan::flux::lenses
