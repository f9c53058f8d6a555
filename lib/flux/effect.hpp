#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/future.hpp"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::flux {

// The effect that does nothing; converts to every effect type.
struct noop_t
{};
inline constexpr noop_t noop{};

template<typename Action, typename... Deps>
class effect;

namespace detail {

template<typename T>
struct is_effect : std::false_type
{
};
template<typename A, typename... Ds>
struct is_effect<effect<A, Ds...>> : std::true_type
{
};

} // namespace detail

// Work started by a reducer and run by the store after it: a function of the
// store's context that returns a future (or nothing, meaning it completed at
// once). Effects never touch the model; they dispatch. An effect over fewer
// or deeper action types, or fewer dependencies, converts to a wider one.
template<typename Action, typename... Deps>
class effect
{
  public:
    using context_type = context<Action, Deps...>;

    effect() = default;
    effect(noop_t) {}

    template<typename Fn>
    requires(!detail::is_effect<std::decay_t<Fn>>::value &&
             !std::is_same_v<std::decay_t<Fn>, noop_t> &&
             std::is_invocable_v<Fn&, const context_type&>) effect(Fn fn)
      : fn_{ [fn = std::move(fn)](const context_type& ctx) mutable {
          return detail::invoke_to_future_with(fn, ctx);
      } }
    {
    }

    template<typename A2, typename... D2>
    requires(!std::is_same_v<effect<A2, D2...>, effect> &&
             std::is_constructible_v<context<A2, D2...>, const context_type&>)
      effect(effect<A2, D2...> narrow)
    {
        if (narrow)
            fn_ = [narrow = std::move(narrow)](const context_type& ctx) {
                return narrow(context<A2, D2...>{ ctx });
            };
    }

    // Runs the effect; a no-op gives the empty (completed) future.
    future operator()(const context_type& ctx) const { return fn_ ? fn_(ctx) : future{}; }

    // False for the no-op.
    explicit operator bool() const { return static_cast<bool>(fn_); }

  private:
    std::function<future(const context_type&)> fn_;
};

namespace detail {

// The first effect type among Candidates that every one of All converts to.
template<typename All, typename... Candidates>
struct widest_effect
{
    using type = void;
};
template<typename... All, typename E, typename... Rest>
struct widest_effect<type_list<All...>, E, Rest...>
{
    using type = std::conditional_t<is_effect<E>::value && (std::is_convertible_v<All, E> && ...),
                                    E,
                                    typename widest_effect<type_list<All...>, Rest...>::type>;
};

template<typename E>
future run_sequence(const std::shared_ptr<const std::vector<E>>& steps,
                    std::size_t from,
                    const typename E::context_type& ctx)
{
    for (auto i = from; i < steps->size(); ++i) {
        auto done = (*steps)[i](ctx);
        if (!done.valid())
            continue;
        return done.then([steps, i, ctx] {
            // Here no caller is left to catch, so a failure is logged like the
            // store does and ends the sequence.
            try {
                return run_sequence(steps, i + 1, ctx);
            } catch (const std::exception& e) {
                spdlog::error("uncaught exception in effect: {}", e.what());
            } catch (...) {
                spdlog::error("uncaught exception in effect: {}", "unknown exception");
            }
            return future{};
        });
    }
    return {};
}

} // namespace detail

// One effect that runs the given ones in order, each after the future of the
// previous one completed; its future completes after the last. The result has
// the type of the first effect argument that all the others convert to, so a
// root effect and narrower ones can come in any order.
template<typename... Es>
auto sequence(Es... effects)
{
    using E = typename detail::widest_effect<detail::type_list<Es...>, Es...>::type;
    static_assert(!std::is_void_v<E>, "sequence needs an effect type all the others convert to");
    std::vector<E> steps;
    steps.reserve(sizeof...(Es));
    auto add = [&](E e) {
        if (e)
            steps.push_back(std::move(e));
    };
    (add(E(std::move(effects))), ...);
    if (steps.empty())
        return E{};
    if (steps.size() == 1)
        return std::move(steps.front());
    auto shared = std::make_shared<const std::vector<E>>(std::move(steps));
    return E{ [shared](const typename E::context_type& ctx) {
        return detail::run_sequence(shared, 0, ctx);
    } };
}

} // namespace zan::flux
