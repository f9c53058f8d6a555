#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/detail/node.hpp"
#include "lib/flux/effect.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/future.hpp"
#include "lib/flux/log.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/tags.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::flux {

namespace detail {

template<typename T>
struct is_pair : std::false_type
{
};
template<typename A, typename B>
struct is_pair<std::pair<A, B>> : std::true_type
{
};

// Actions waiting for the store's next step; filled from any thread. Each
// remembers whether it came from the loop's thread, so a step can take in
// what other threads posted only once, at its start. Taking happens on the
// loop's thread only.
template<typename Action>
class action_queue
{
  public:
    struct item
    {
        Action action;
        promise done;
        bool local;
    };

    explicit action_queue(event_loop& loop)
      : loop_{ &loop }
    {
    }

    // local: whether the caller is on the loop's thread.
    future push(Action action, bool local);

    // Appends to `taken` everything the loop's thread queued and at most
    // `foreign_budget` of the other threads' actions, in posting order;
    // returns whether others stay queued. The rest of the backlog is not
    // touched: whole chunks change hands under the lock, and only the items
    // of a chunk taken in part are moved there.
    bool take(std::size_t foreign_budget, std::vector<item>& taken);

    // Appends what the loop's thread queued to `taken`, in posting order;
    // the rest stays queued. Kept apart from the rest, so that a flood from
    // other threads costs the loop's own rounds nothing.
    void take_local(std::vector<item>& taken);

    bool empty() const;

    // Puts taken items back ahead of what was queued since.
    void put_back(std::vector<item> taken);

    // Drops what waits and refuses later actions: their futures stay pending.
    // Continuations held by the dropped promises go with them, so nothing they
    // capture keeps the queue alive.
    void close();

  private:
    struct queued
    {
        std::int64_t order;
        item entry;
    };

    // Under the lock: an empty chunk with room for chunk_size actions.
    std::vector<queued> fresh_chunk();

    mutable std::mutex mutex_;
    bool closed_ = false;
    std::vector<queued> locals_;
    // Other threads' actions in chunks, taken from foreign_head_ of the front
    // chunk a budget at a time: however long the backlog grows, a push never
    // moves what waits and a step moves only what it takes. (A plain deque
    // would allocate a node per large action.)
    static constexpr std::size_t chunk_size = 256;
    std::deque<std::vector<queued>> foreign_;
    std::size_t foreign_head_ = 0;
    std::size_t foreign_count_ = 0;
    // Emptied chunks kept for pushes, so that under a flood neither the
    // producers nor the steps allocate or free chunks; twice what a step of
    // 4096 actions empties.
    static constexpr std::size_t max_spare = 32;
    std::vector<std::vector<queued>> spare_;
    // The taking thread's own: what a take drained, the chunks it took whole
    // (with the spans of them it took) and the items of a chunk taken in
    // part. They keep their room from take to take.
    std::vector<queued> drained_;
    std::vector<std::vector<queued>> spent_;
    std::vector<std::pair<queued*, std::size_t>> spans_;
    std::vector<queued> part_;
    // Posting order; put-back items take orders below every queued one.
    std::int64_t next_ = 0;
    std::int64_t first_ = 0;
    event_loop* loop_;
};

// The members of the queue and of the store below are defined out of their
// classes, so not inline: a file that declares a store type's instantiation
// `extern template` leaves their code to the one file that instantiates it.
template<typename Action>
future action_queue<Action>::push(Action action, bool local)
{
    auto [done, result] = make_promise(*loop_);
    std::lock_guard lock{ mutex_ };
    if (closed_)
        return result;
    queued entry{ next_++, { std::move(action), std::move(done), local } };
    if (local) {
        locals_.push_back(std::move(entry));
    } else {
        if (foreign_.empty() || foreign_.back().size() >= chunk_size)
            foreign_.push_back(fresh_chunk());
        foreign_.back().push_back(std::move(entry));
        ++foreign_count_;
    }
    return result;
}

template<typename Action>
bool action_queue<Action>::take(std::size_t foreign_budget, std::vector<item>& taken)
{
    bool more = false;
    {
        std::lock_guard lock{ mutex_ };
        // The chunks the last take emptied go back for pushes to fill.
        for (auto& chunk : spent_)
            if (spare_.size() < max_spare && chunk.capacity() == chunk_size)
                spare_.push_back(std::move(chunk));
        spent_.clear();
        drained_.swap(locals_);
        auto n = std::min(foreign_budget, foreign_count_);
        foreign_count_ -= n;
        while (n > 0) {
            auto& chunk = foreign_.front();
            auto const rest = chunk.size() - foreign_head_;
            auto const from = chunk.begin() + static_cast<std::ptrdiff_t>(foreign_head_);
            if (n < rest) {
                part_.insert(part_.end(),
                             std::make_move_iterator(from),
                             std::make_move_iterator(from + static_cast<std::ptrdiff_t>(n)));
                foreign_head_ += n;
                break;
            }
            spans_.emplace_back(&*from, rest);
            spent_.push_back(std::move(chunk));
            foreign_.pop_front();
            foreign_head_ = 0;
            n -= rest;
        }
        more = foreign_count_ > 0;
    }
    if (!part_.empty())
        spans_.emplace_back(part_.data(), part_.size());
    auto l = drained_.begin();
    for (auto const& [first, count] : spans_)
        for (auto* f = first; f != first + count; ++f) {
            for (; l != drained_.end() && l->order < f->order; ++l)
                taken.push_back(std::move(l->entry));
            taken.push_back(std::move(f->entry));
        }
    for (; l != drained_.end(); ++l)
        taken.push_back(std::move(l->entry));
    drained_.clear();
    part_.clear();
    spans_.clear();
    // Emptied here, off the lock; handed back at the next take.
    for (auto& chunk : spent_)
        chunk.clear();
    return more;
}

template<typename Action>
void action_queue<Action>::take_local(std::vector<item>& taken)
{
    {
        std::lock_guard lock{ mutex_ };
        drained_.swap(locals_);
    }
    for (auto& q : drained_)
        taken.push_back(std::move(q.entry));
    drained_.clear();
}

template<typename Action>
bool action_queue<Action>::empty() const
{
    std::lock_guard lock{ mutex_ };
    return locals_.empty() && foreign_count_ == 0;
}

template<typename Action>
void action_queue<Action>::put_back(std::vector<item> taken)
{
    std::lock_guard lock{ mutex_ };
    if (closed_)
        return;
    first_ -= static_cast<std::int64_t>(taken.size());
    std::vector<queued> locals;
    std::vector<queued> foreign;
    auto order = first_;
    for (auto& entry : taken)
        (entry.local ? locals : foreign).push_back({ order++, std::move(entry) });
    locals_.insert(locals_.begin(),
                   std::make_move_iterator(locals.begin()),
                   std::make_move_iterator(locals.end()));
    if (foreign.empty())
        return;
    if (!foreign_.empty() && foreign_head_ > 0) {
        auto& front = foreign_.front();
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(foreign_head_));
        foreign_head_ = 0;
    }
    foreign_count_ += foreign.size();
    foreign_.push_front(std::move(foreign));
}

template<typename Action>
void action_queue<Action>::close()
{
    std::vector<queued> locals;
    std::deque<std::vector<queued>> foreign;
    std::lock_guard lock{ mutex_ };
    closed_ = true;
    locals.swap(locals_);
    foreign.swap(foreign_);
    foreign_head_ = 0;
    foreign_count_ = 0;
    spare_.clear();
}

template<typename Action>
auto action_queue<Action>::fresh_chunk() -> std::vector<queued>
{
    if (!spare_.empty()) {
        auto chunk = std::move(spare_.back());
        spare_.pop_back();
        return chunk;
    }
    std::vector<queued> chunk;
    chunk.reserve(chunk_size);
    return chunk;
}

} // namespace detail

// The one place a model changes. A reducer is called as reducer(model, action)
// and returns either the new model, or std::pair<Model, E> where E is an effect
// that converts to effect<Action, Deps...> (a narrower effect, or noop).
//
// By default dispatch only queues (any thread). step() (the store's thread)
// reduces the actions queued when it starts, in order, and those the store's
// thread dispatches meanwhile (effects, watchers, continuations), running each
// action's effect right after its reducer; then commits: the store's readers
// recompute and watchers fire for values that changed. What other threads
// post during a step waits for the next one, so a flood from another thread
// never holds a step up; of a backlog, one step takes at most
// max_foreign_actions_per_step, and rounds of dispatches at most
// max_rounds_per_step, leaving the rest queued in order. A dispatch's future
// completes after that commit (also when its reducer or effect threw), or,
// when the action's effect returned a future, once that future completes
// (never before that commit, even when the effect's future was complete). Continuations of these
// futures run inline when completion happens on the loop's thread, so actions
// they dispatch are reduced within the same step.
//
// A store made with automatic_tag also steps itself: a dispatch on the store's
// thread runs a step before it returns, so the action is reduced, its effect
// has run and the commit has reached readers and watchers. Actions dispatched
// during that step (effects, watchers, continuations) queue behind the running
// one and are reduced before the outer dispatch returns (up to the round cap).
// A dispatch from another thread only queues, and posts a step to the store's
// event loop: it is reduced at that step or at an earlier dispatch or step on
// the store's thread, in posting order; other threads never reduce.
//
// A reducer that throws keeps the model, runs no effect and logs "uncaught
// exception in reducer: {}"; an effect that throws logs "uncaught exception in
// effect: {}". The store is itself a reader of the committed model.
template<typename Action, typename Model, typename... Deps>
class store : public reader<Model>
{
  public:
    using action_type = Action;
    using model_type = Model;
    using effect_type = effect<Action, Deps...>;
    using context_type = context<Action, Deps...>;

    // Rounds one step runs at most while effects, watchers and
    // continuations keep dispatching: each batch of actions that the
    // previous batch's effects dispatched is a round. The rest waits for the
    // next step.
    static constexpr int max_rounds_per_step = 64;
    // Actions of other threads one step takes at most; under a faster
    // producer the rest waits, in order, for the next steps.
    static constexpr std::size_t max_foreign_actions_per_step = 4096;

    // Reduces only at step().
    template<typename Reducer>
    store(Model initial,
          Reducer reducer,
          event_loop& loop,
          typename detail::dep_traits<Deps>::argument... dependencies)
      : store{ std::move(initial),
               std::move(reducer),
               loop,
               nullptr,
               deps<Deps...>{ std::forward<decltype(dependencies)>(dependencies)... } }
    {
    }

    // Steps itself at each dispatch on the store's thread.
    template<typename Reducer>
    store(Model initial,
          Reducer reducer,
          event_loop& loop,
          automatic_tag,
          typename detail::dep_traits<Deps>::argument... dependencies)
      : store{ std::move(initial),
               std::move(reducer),
               loop,
               std::make_shared<stepper>(),
               deps<Deps...>{ std::forward<decltype(dependencies)>(dependencies)... } }
    {
        stepper_->owner = this;
    }

    store(const store&) = delete;
    store& operator=(const store&) = delete;
    ~store();

    // Any thread.
    template<typename A>
    future dispatch(A&& action) const
    {
        return context_.dispatch(std::forward<A>(action));
    }

    // Any thread; the context must not outlive the event loop.
    const context_type& get_context() const { return context_; }
    event_loop& loop() const { return context_.loop(); }

    // Store thread. Does nothing when called from inside a step.
    void step();

  private:
    using result_type = std::pair<Model, effect_type>;

    // How dispatches of an automatic store reach it; contexts and posted
    // steps may outlive the store, which clears owner as it goes. owner is
    // only touched on the store's thread.
    struct stepper
    {
        store* owner = nullptr;
        // A posted step not yet run; later dispatches from other threads
        // need no other.
        std::atomic<bool> posted{ false };

        void run()
        {
            if (owner)
                owner->step();
        }
    };

    template<typename Reducer>
    store(Model initial,
          Reducer reducer,
          event_loop& loop,
          std::shared_ptr<stepper> automatic,
          deps<Deps...> dependencies)
      : reader<Model>{ detail::make_node<detail::root_node<Model>>(initial) }
      , root_{ std::static_pointer_cast<detail::root_node<Model>>(this->node_) }
      , queue_{ std::make_shared<detail::action_queue<Action>>(loop) }
      , stepper_{ std::move(automatic) }
      , reducer_{ normalise(std::move(reducer)) }
      , model_{ std::move(initial) }
      , context_{ [queue = queue_, automatic = stepper_, &loop](Action action) {
                     const bool local = loop.in_loop_thread();
                     auto done = queue->push(std::move(action), local);
                     if (!automatic) {
                         if (local)
                             loop.request_step();
                         return done;
                     }
                     if (local)
                         automatic->run();
                     else if (!automatic->posted.exchange(true))
                         loop.post([automatic] {
                             automatic->posted = false;
                             automatic->run();
                         });
                     return done;
                 },
                  loop,
                  std::move(dependencies) }
    {
    }

    template<typename Reducer>
    static std::function<result_type(const Model&, Action)> normalise(Reducer reducer)
    {
        return [reducer = std::move(reducer)](const Model& model, Action action) mutable {
            auto result = reducer(model, std::move(action));
            if constexpr (detail::is_pair<decltype(result)>::value)
                return result_type{ std::move(result.first),
                                    effect_type(std::move(result.second)) };
            else
                return result_type{ std::move(result), effect_type{} };
        };
    }

    void reduce(std::vector<typename detail::action_queue<Action>::item>& batch,
                std::vector<promise>& finished,
                std::vector<std::pair<future, promise>>& waiting);

    // Whether a cap is hit after a step that did not hit it: a lasting flood
    // is told once.
    static bool newly_hit(bool& capped, bool hit)
    {
        bool const warn = hit && !capped;
        capped = hit;
        return warn;
    }

    // Kept apart from the reader base, which a caller could reassign.
    std::shared_ptr<detail::root_node<Model>> root_;
    std::shared_ptr<detail::action_queue<Action>> queue_;
    // Null unless the store is automatic.
    std::shared_ptr<stepper> stepper_;
    std::function<result_type(const Model&, Action)> reducer_;
    Model model_;
    context_type context_;
    bool stepping_ = false;
    std::vector<typename detail::action_queue<Action>::item> batch_;
    std::vector<promise> finished_;
    std::vector<std::pair<future, promise>> waiting_;
    bool rounds_capped_ = false;
    bool foreign_capped_ = false;
};

template<typename Action, typename Model, typename... Deps>
store<Action, Model, Deps...>::~store()
{
    if (stepper_)
        stepper_->owner = nullptr;
    queue_->close();
}

template<typename Action, typename Model, typename... Deps>
void store<Action, Model, Deps...>::step()
{
    if (stepping_)
        return;
    stepping_ = true;
    struct reset
    {
        bool& flag;
        ~reset() { flag = false; }
    } guard{ stepping_ };
    // The step's buffers keep their room from step to step, so a step
    // in a steady flow allocates nothing of its own.
    auto& batch = batch_;
    auto& finished = finished_;
    auto& waiting = waiting_;
    batch.clear();
    bool const foreign_left = queue_->take(max_foreign_actions_per_step, batch);
    if (newly_hit(foreign_capped_, foreign_left))
        detail::log_warning("store step took " + std::to_string(max_foreign_actions_per_step) +
                            " actions of other threads; the rest waits for the next step");
    int rounds = 0;
    while (!batch.empty() && rounds < max_rounds_per_step) {
        do {
            ++rounds;
            reduce(batch, finished, waiting);
            batch.clear();
            queue_->take_local(batch);
        } while (!batch.empty() && rounds < max_rounds_per_step);
        if (root_->push(model_))
            detail::propagate(root_);
        for (auto& done : finished)
            done.set();
        finished.clear();
        // Attached only now: an effect future that is already complete
        // would otherwise complete the dispatch before its commit.
        for (auto& [effect_done, done] : waiting)
            effect_done.then([done = std::move(done)] { done.set(); });
        waiting.clear();
        queue_->take_local(batch);
    }
    if (newly_hit(rounds_capped_, !batch.empty()))
        detail::log_warning("store step stopped after " + std::to_string(max_rounds_per_step) +
                            " rounds; the rest waits for the next step");
    // Taken but not reduced: back to the front of the queue.
    if (!batch.empty()) {
        queue_->put_back(std::move(batch));
        batch = {};
    }
    // A burst far beyond a step's budget does not keep its room.
    if (batch.capacity() > 2 * max_foreign_actions_per_step)
        batch = {};
    if (finished.capacity() > 2 * max_foreign_actions_per_step)
        finished = {};
    if (waiting.capacity() > 2 * max_foreign_actions_per_step)
        waiting = {};
    // An automatic store takes the other threads' actions left over at a
    // step of its own, after what else the loop has to do.
    if (stepper_ && foreign_left && !stepper_->posted.exchange(true))
        context_.loop().post([automatic = stepper_] {
            automatic->posted = false;
            automatic->run();
        });
}

template<typename Action, typename Model, typename... Deps>
void store<Action, Model, Deps...>::reduce(
  std::vector<typename detail::action_queue<Action>::item>& batch,
  std::vector<promise>& finished,
  std::vector<std::pair<future, promise>>& waiting)
{
    for (auto& [action, done, local] : batch) {
        std::optional<result_type> result;
        try {
            result.emplace(reducer_(model_, std::move(action)));
        } catch (...) {
            detail::log_uncaught("reducer");
        }
        if (!result) {
            finished.push_back(std::move(done));
            continue;
        }
        model_ = std::move(result->first);
        future effect_done;
        try {
            effect_done = result->second(context_);
        } catch (...) {
            detail::log_uncaught("effect");
        }
        if (effect_done.valid())
            waiting.emplace_back(std::move(effect_done), std::move(done));
        else
            finished.push_back(std::move(done));
    }
}

} // namespace zan::flux
