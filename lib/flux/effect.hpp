#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/future.hpp"
#include "lib/flux/log.hpp"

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

template<typename E>
struct sequence_node;

struct sequence_access;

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
    future operator()(const context_type& ctx) const;

    // False for the no-op.
    explicit operator bool() const { return fn_ || steps_; }

  private:
    friend struct detail::sequence_access;

    std::function<future(const context_type&)> fn_;
    // Set instead of fn_ for a sequence, whose steps may be sequences again:
    // kept as a tree, they run and are released without recursion however
    // deeply sequences nest.
    std::shared_ptr<detail::sequence_node<effect>> steps_;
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

struct sequence_access
{
    // The owner of the steps, to set or to take apart.
    template<typename E>
    static std::shared_ptr<sequence_node<E>>& owner(E& e)
    {
        return e.steps_;
    }
    // The steps when e is a sequence, else null.
    template<typename E>
    static const sequence_node<E>* nested(const E& e)
    {
        return e.steps_.get();
    }
};

// The steps of one sequence, each an effect that may be a sequence itself.
template<typename E>
struct sequence_node
{
    std::vector<E> steps;

    explicit sequence_node(std::vector<E> s)
      : steps{ std::move(s) }
    {
    }
    sequence_node(const sequence_node&) = delete;
    sequence_node& operator=(const sequence_node&) = delete;

    // Releases nested sequences one after another rather than one inside
    // another, so a chain of any depth cannot overflow the stack.
    ~sequence_node()
    {
        std::vector<std::shared_ptr<sequence_node>> doomed;
        auto detach = [&](std::vector<E>& from) {
            for (auto& step : from) {
                auto& nested = sequence_access::owner(step);
                if (nested && nested.use_count() == 1)
                    doomed.push_back(std::move(nested));
            }
        };
        detach(steps);
        while (!doomed.empty()) {
            auto next = std::move(doomed.back());
            doomed.pop_back();
            detach(next->steps);
        }
    }
};

// One run of a sequence tree: walks its leaves in order with a stack of its
// own, and waits at each leaf whose future is pending.
template<typename E>
class sequence_run : public std::enable_shared_from_this<sequence_run<E>>
{
  public:
    using context_type = typename E::context_type;

    sequence_run(std::shared_ptr<sequence_node<E>> root, context_type ctx)
      : root_{ std::move(root) }
      , ctx_{ std::move(ctx) }
    {
        stack_.push_back({ root_.get(), 0 });
    }

    // Runs leaves until one has to be waited for; failures reach the caller.
    // The future completes after the last leaf; empty when all ran at once.
    future start()
    {
        // Made first: a leaf completing on another thread may resume the run
        // before advance() has returned here.
        auto [done, result] = make_promise(ctx_.loop());
        done_ = std::move(done);
        if (advance())
            return {};
        return result;
    }

  private:
    struct frame
    {
        const sequence_node<E>* node;
        std::size_t next;
    };

    // True when every leaf has run; otherwise a continuation will go on.
    bool advance()
    {
        while (!stack_.empty()) {
            auto& top = stack_.back();
            if (top.next == top.node->steps.size()) {
                stack_.pop_back();
                continue;
            }
            const E& step = top.node->steps[top.next++];
            if (auto* nested = sequence_access::nested(step)) {
                stack_.push_back({ nested, 0 });
                continue;
            }
            future waited = step(ctx_);
            if (waited.ready())
                continue;
            waited.then([self = this->shared_from_this()] { self->resume(); });
            return false;
        }
        return true;
    }

    void resume()
    {
        // Here no caller is left to catch, so a failure is logged like the
        // store does and ends the sequence.
        try {
            if (!advance())
                return;
        } catch (...) {
            detail::log_uncaught("effect");
        }
        done_.set();
    }

    std::shared_ptr<sequence_node<E>> root_;
    context_type ctx_;
    std::vector<frame> stack_;
    promise done_;
};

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
    E result;
    detail::sequence_access::owner(result) =
      std::make_shared<detail::sequence_node<E>>(std::move(steps));
    return result;
}

template<typename Action, typename... Deps>
future effect<Action, Deps...>::operator()(const context_type& ctx) const
{
    if (steps_)
        return std::make_shared<detail::sequence_run<effect>>(steps_, ctx)->start();
    return fn_ ? fn_(ctx) : future{};
}

} // namespace zan::flux
