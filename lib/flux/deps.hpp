#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zan::flux {

// Kinds of dependency, named in context<Action, Deps...>, effect and store:
//   T        a value, given when the store is made; get<T>() gives const T&
//   ref<T>   a reference to an object that outlives the store; get<T>() gives T&
//   opt<T>   an optional value; get<T>() gives const T& and throws when absent
template<typename T>
struct ref
{
};
template<typename T>
struct opt
{
};

namespace detail {

template<typename D>
struct dep_traits
{
    using type = D;
    using argument = D;
    using result = const D&;
    static std::shared_ptr<type> hold(argument value)
    {
        return std::make_shared<type>(std::move(value));
    }
};

template<typename T>
struct dep_traits<ref<T>>
{
    using type = T;
    using argument = T&;
    using result = T&;
    // Not owned: an aliasing pointer without a control block.
    static std::shared_ptr<type> hold(argument value)
    {
        return { std::shared_ptr<void>{}, &value };
    }
};

template<typename T>
struct dep_traits<opt<T>>
{
    using type = T;
    using argument = const std::optional<T>&;
    using result = const T&;
    static std::shared_ptr<type> hold(argument value)
    {
        return value ? std::make_shared<type>(*value) : nullptr;
    }
};

template<typename D>
using dep_type_t = typename dep_traits<D>::type;

template<typename T, typename... Ds>
inline constexpr std::size_t dep_index_v = [] {
    constexpr bool matches[] = { std::is_same_v<T, dep_type_t<Ds>>..., false };
    for (std::size_t i = 0; i < sizeof...(Ds); ++i)
        if (matches[i])
            return i;
    return sizeof...(Ds);
}();

template<typename T, typename... Ds>
inline constexpr bool has_dep_v = dep_index_v<T, Ds...> < sizeof...(Ds);

} // namespace detail

// The dependencies a context offers to effects. Copies share the values.
template<typename... Ds>
class deps
{
  public:
    // Every dependency absent: get throws.
    deps() = default;

    explicit deps(typename detail::dep_traits<Ds>::argument... values) requires(sizeof...(Ds) > 0)
      : slots_{ detail::dep_traits<Ds>::hold(std::forward<decltype(values)>(values))... }
    {
    }

    // A subset of a wider set of dependencies.
    template<typename... Es>
    requires(!std::is_same_v<deps<Es...>, deps> &&
             (detail::has_dep_v<detail::dep_type_t<Ds>, Es...> && ...))
      deps(const deps<Es...>& wider)
      : slots_{ wider.template slot<detail::dep_type_t<Ds>>()... }
    {
    }

    template<typename T>
    typename detail::dep_traits<
      std::tuple_element_t<detail::dep_index_v<T, Ds...>, std::tuple<Ds...>>>::result
    get() const
    {
        static_assert(detail::has_dep_v<T, Ds...>, "no such dependency");
        auto& held = std::get<detail::dep_index_v<T, Ds...>>(slots_);
        if (!held)
            throw std::runtime_error{ "missing dependency" };
        return *held;
    }

    template<typename T>
    const std::shared_ptr<T>& slot() const
    {
        return std::get<detail::dep_index_v<T, Ds...>>(slots_);
    }

  private:
    std::tuple<std::shared_ptr<detail::dep_type_t<Ds>>...> slots_;
};

} // namespace zan::flux
