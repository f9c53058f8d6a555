#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace zan::flux {

// Several action types accepted by one context, e.g. context<actions<A, B>>.
template<typename... As>
struct actions
{
};

namespace detail {

template<typename... Ts>
struct type_list
{
};

template<typename A>
struct action_list
{
    using type = type_list<A>;
};
template<typename... As>
struct action_list<actions<As...>>
{
    using type = type_list<As...>;
};
template<typename A>
using action_list_t = typename action_list<A>::type;

template<typename T>
struct is_variant : std::false_type
{
};
template<typename... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type
{
};

template<typename To, typename From>
struct wraps;

// Whether an action From can be wrapped into To: it is To, or an alternative of
// To, or can be wrapped into one of To's alternatives (at any depth).
template<typename To, typename From>
inline constexpr bool wraps_v = wraps<To, From>::value;

template<typename To, typename From>
struct wraps : std::false_type
{
};
template<typename T>
struct wraps<T, T> : std::true_type
{
};
template<typename From, typename... Alts>
requires(!std::is_same_v<std::variant<Alts...>, From>) struct wraps<std::variant<Alts...>, From>
  : std::bool_constant<(wraps_v<Alts, From> || ...)>
{
};

template<typename From, typename... Alts>
struct first_wrapping;
template<typename From, typename Alt, typename... Rest>
struct first_wrapping<From, Alt, Rest...>
{
    using type =
      std::conditional_t<wraps_v<Alt, From>, Alt, typename first_wrapping<From, Rest...>::type>;
};
template<typename From>
struct first_wrapping<From>
{
    using type = void;
};

// The one alternative that can hold From. Two would make the choice depend on
// the order of the alternatives, so that does not compile.
template<typename From, typename... Alts>
struct only_wrapping
{
    static_assert((std::size_t{ wraps_v<Alts, From> } + ... + 0) < 2,
                  "the action fits more than one alternative of this action type: "
                  "wrap it into the one it belongs to");
    using type = typename first_wrapping<From, Alts...>::type;
};

template<typename T, typename... Ts>
inline constexpr std::size_t count_v = (std::size_t{ std::is_same_v<T, Ts> } + ... + 0);

template<typename To, typename From>
struct wrapper;

template<typename T>
struct wrapper<T, T>
{
    static T apply(T action) { return action; }
};

// An alternative of the variant itself is taken as is; otherwise the one
// alternative that can hold the action.
template<typename From, typename... Alts>
requires(!std::is_same_v<std::variant<Alts...>, From>) struct wrapper<std::variant<Alts...>, From>
{
    using variant = std::variant<Alts...>;
    static variant apply(From action)
    {
        if constexpr (count_v < From, Alts... >> 0) {
            return variant{ std::in_place_type<From>, std::move(action) };
        } else {
            using Alt = typename only_wrapping<From, Alts...>::type;
            return variant{ std::in_place_type<Alt>, wrapper<Alt, From>::apply(std::move(action)) };
        }
    }
};

template<typename To, typename From>
To wrap(From action)
{
    static_assert(wraps_v<To, From>, "the action has no place in this action type");
    return wrapper<To, From>::apply(std::move(action));
}

} // namespace detail

} // namespace zan::flux
