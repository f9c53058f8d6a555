#pragma once

#include "audio/engine.hpp"
#include "audio/state.hpp"

#include <memory>
#include <type_traits>
#include <utility>

namespace zan::audio {

// Base of every processor. State is a type with free functions
//   void prepare(std::shared_ptr<State>, settings const&)   (user thread)
//   bool process(std::shared_ptr<State>, context const&)    (real-time thread)
// in its own namespace. Mixins: `committer` (implement commit(), called on the
// user thread at every engine commit) and/or `effect` (runs in place on the
// mixed output after the processors). The state is registered and prepared
// with the engine's current settings before the constructor returns; it
// reaches the real-time thread at the next commit and leaves it at the first
// commit after the processor is destroyed.
template<class State, class... Mixins>
class processor : public Mixins...
{
    static constexpr bool is_effect = (std::is_same_v<Mixins, effect> || ...);
    static constexpr bool is_committer = (std::is_same_v<Mixins, committer> || ...);

  public:
    using state_type = State;

    explicit processor(engine& e)
      : processor(e, std::make_shared<detail::state_object<State>>())
    {
    }

    processor(engine& e, State initial)
      : processor(e, std::make_shared<detail::state_object<State>>(std::move(initial)))
    {
    }

    processor(engine& e, std::shared_ptr<detail::state_object<State>> object)
      : base_{ &e }
      , state_{ object, &object->value }
    {
        if constexpr (is_effect)
            e.add_effect_(base_, std::move(object));
        else
            e.add_(base_, std::move(object));
        if constexpr (is_committer)
            e.add_committer_(base_, *this);
    }

    processor(processor&& other)
      : Mixins(std::move(other))...
      , base_{ std::exchange(other.base_.engine_, nullptr) }
      , state_{ std::move(other.state_) }
    {
        auto e = base_.engine_;
        if (!e)
            return;
        if constexpr (is_effect)
            e->move_effect_(other.base_, base_);
        else
            e->move_(other.base_, base_);
        if constexpr (is_committer)
            e->move_committer_(other.base_, base_, *this);
    }

    processor(processor const&) = delete;
    processor& operator=(processor const&) = delete;
    processor& operator=(processor&&) = delete;

    ~processor()
    {
        auto e = base_.engine_;
        if (!e)
            return;
        if constexpr (is_committer)
            e->remove_committer_(base_);
        if constexpr (is_effect)
            e->remove_effect_(base_);
        else
            e->remove_(base_);
        state_.reset();
    }

    // The shared state; the real-time thread works on the same object.
    std::shared_ptr<State> const& state() const { return state_; }

    engine* get_engine() const { return base_.get_engine(); }
    communicator::rt_context rt() const { return base_.rt(); }
    communicator::async_context async() const { return base_.async(); }
    // For sending closures to the real-time thread from the user thread.
    communicator::user_context user() const { return base_.user(); }

  private:
    processor_base base_;
    std::shared_ptr<State> state_;
};

} // namespace zan::audio
