#pragma once

#include "lib/flux/actions.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/future.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zan::flux {

template<typename Action, typename... Deps>
class context;

namespace detail {

template<typename List>
struct dispatcher;

// One dispatch function per action type of a context.
template<typename... As>
struct dispatcher<type_list<As...>>
{
    std::tuple<std::function<future(As)>...> fns;
};

template<typename A, typename List>
struct dispatch_index;

// The action type that takes A: A itself when listed, else the first listed
// type A can be wrapped into.
template<typename A, typename... As>
struct dispatch_index<A, type_list<As...>>
{
    static constexpr std::size_t value = [] {
        constexpr bool exact[] = { std::is_same_v<A, As>..., false };
        constexpr bool wrap[] = { wraps_v<As, A>..., false };
        for (std::size_t i = 0; i < sizeof...(As); ++i)
            if (exact[i])
                return i;
        for (std::size_t i = 0; i < sizeof...(As); ++i)
            if (wrap[i])
                return i;
        return sizeof...(As);
    }();
    static constexpr bool found = value < sizeof...(As);
};

template<typename A, typename List>
concept dispatchable_in = dispatch_index<std::decay_t<A>, List>::found;

template<typename Narrow, typename Wide>
struct narrowable;

template<typename... Ns, typename Wide>
struct narrowable<type_list<Ns...>, Wide>
{
    static constexpr bool value = (dispatch_index<Ns, Wide>::found && ...);
};

template<std::size_t I, typename List>
struct list_at;
template<std::size_t I, typename... As>
struct list_at<I, type_list<As...>>
{
    using type = std::tuple_element_t<I, std::tuple<As...>>;
};

} // namespace detail

// What effects and objects use to reach the store: dispatch actions of the
// listed types (Action, or actions<A, B, ...>), the dependencies, and the
// store's event loop. A context converts to a narrower one: fewer or deeper
// action types, each wrapped into its place in the wider types on dispatch,
// and a subset of the dependencies. Copies are cheap and share everything.
template<typename Action, typename... Deps>
class context
{
  public:
    using action_list = detail::action_list_t<Action>;
    using deps_type = deps<Deps...>;

    // Dispatching through an empty context throws.
    context() = default;

    // From a dispatch function that accepts each of the action types.
    template<typename Fn>
    requires(!std::is_base_of_v<context, std::decay_t<Fn>>)
      context(Fn dispatch, event_loop& loop, deps_type dependencies = {})
      : dispatcher_{ make_dispatcher(std::move(dispatch), std::make_index_sequence<count>{}) }
      , loop_{ &loop }
      , deps_{ std::move(dependencies) }
    {
    }

    template<typename A2, typename... D2>
    requires(!std::is_same_v<context<A2, D2...>, context> &&
             detail::narrowable<detail::action_list_t<Action>, detail::action_list_t<A2>>::value &&
             std::is_constructible_v<deps<Deps...>, const deps<D2...>&>)
      context(const context<A2, D2...>& wide)
      : dispatcher_{ narrow(wide, std::make_index_sequence<count>{}) }
      , loop_{ wide.loop_ }
      , deps_{ wide.deps_ }
    {
    }

    // Any thread: hands the action on, wrapped into its place in the store's
    // action type; the future completes after the action and its effects.
    template<detail::dispatchable_in<detail::action_list_t<Action>> A>
    future dispatch(A&& action) const
    {
        using index = detail::dispatch_index<std::decay_t<A>, action_list>;
        using target = typename detail::list_at<index::value, action_list>::type;
        if (!dispatcher_)
            throw std::logic_error{ "dispatch through an empty context" };
        return std::get<index::value>(dispatcher_->fns)(
          detail::wrap<target>(std::decay_t<A>(std::forward<A>(action))));
    }

    event_loop& loop() const
    {
        if (!loop_)
            throw std::logic_error{ "empty context has no event loop" };
        return *loop_;
    }

    // The dependency of type T; an absent optional one throws.
    template<typename T>
    decltype(auto) get() const
    {
        return deps_.template get<T>();
    }

    const deps_type& dependencies() const { return deps_; }

  private:
    template<typename A2, typename... D2>
    friend class context;

    static constexpr std::size_t count = [] {
        return []<typename... As>(detail::type_list<As...>*) {
            return sizeof...(As);
        }(static_cast<action_list*>(nullptr));
    }();

    using dispatcher_type = detail::dispatcher<action_list>;

    template<typename Fn, std::size_t... I>
    static std::shared_ptr<const dispatcher_type> make_dispatcher(Fn fn, std::index_sequence<I...>)
    {
        auto shared = std::make_shared<Fn>(std::move(fn));
        return std::make_shared<const dispatcher_type>(dispatcher_type{
          { [shared](typename detail::list_at<I, action_list>::type action) -> future {
              return detail::invoke_to_future_with(*shared, std::move(action));
          }... } });
    }

    template<typename A2, typename... D2, std::size_t... I>
    static std::shared_ptr<const dispatcher_type> narrow(const context<A2, D2...>& wide,
                                                         std::index_sequence<I...>)
    {
        return std::make_shared<const dispatcher_type>(dispatcher_type{
          { [wide](typename detail::list_at<I, action_list>::type action) -> future {
              return wide.dispatch(std::move(action));
          }... } });
    }

    std::shared_ptr<const dispatcher_type> dispatcher_;
    event_loop* loop_ = nullptr;
    deps_type deps_;
};

} // namespace zan::flux
