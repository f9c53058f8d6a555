#pragma once

#include "audio/processor.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/future.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "model/timeline/timeline_state.hpp"
#include "playback/playhead_processor.hpp"
#include "util/function_ref.hpp"

#include <atomic>
#include <cstddef>
#include <memory>

namespace zan::playback {

// One part of a playhead stretch that lies in one item of the timeline.
struct timeline_step_t
{
    playhead_step_t playhead_step;
    // Both valid only during the call.
    model::timeline_item const* item = nullptr;
    model::timeline_choice const* choice = nullptr;
    // The item count when the stretch lies past the last item.
    std::size_t index = 0;
    model::timeline_items items;
    model::timeline_choices choices;
};

struct timeline_processor_state
{
    timeline_processor_state(flux::context<model::timeline_state_action> ctx,
                             std::shared_ptr<playhead_processor_state const> head,
                             model::timeline_items its,
                             model::timeline_choices current,
                             model::timeline_choices upcoming,
                             bool finished)
      : context{ std::move(ctx) }
      , playhead{ std::move(head) }
      , items{ std::move(its) }
      , curr{ std::move(current) }
      , next{ std::move(upcoming) }
      , done{ finished }
    {
    }

    // User thread only.
    flux::context<model::timeline_state_action> context;
    std::shared_ptr<playhead_processor_state const> playhead;
    model::timeline_items items;
    model::timeline_choices curr;
    model::timeline_choices next;
    bool done = false;
    // Written on the real-time thread, read by the user thread.
    std::atomic<std::size_t> index{ 0 };
    bool item_changed = false;
    bool choices_changed = false;
    bool expand_pending = false;
    // A re-choice is travelling: a further one would make the store's current
    // choices run a pass ahead of what plays.
    bool rechoose_pending = false;
    // Engine time of the block being processed, and when each request left:
    // an unanswered request is given up after a second.
    double now = 0.0;
    double expand_sent = 0.0;
    double rechoose_sent = 0.0;
    // User thread only: completes when the store has taken the last re-choice.
    flux::future rechoose_answer;
};

// Real-time thread: one call of g per item each playhead stretch covers (one
// tail stretch past the end); returns the OR of g's results. Only reads.
bool step(timeline_processor_state const& state,
          audio::context const& ctx,
          util::function_ref<bool(timeline_step_t)> g);

// The most seconds past the generated timeline's end one expansion asks for.
inline constexpr double expansion_horizon = 60.0;

void prepare(std::shared_ptr<timeline_processor_state> const& state, audio::settings const& s);
// Real-time thread: keeps the index and sends the requests.
bool process(std::shared_ptr<timeline_processor_state> const& state, audio::context const& ctx);

// Real-time thread: asks the store for a timeline reaching `until` seconds,
// unless a request is still travelling.
void request_expand_timeline(std::shared_ptr<timeline_processor_state> const& state,
                             audio::communicator::rt_context rt,
                             double until);
// Real-time thread: asks the store for a re-choice; the promise is set once
// the store has processed it.
void request_rechoose_timeline(std::shared_ptr<timeline_processor_state> const& state,
                               audio::communicator::rt_context rt);
void request_rechoose_timeline(std::shared_ptr<timeline_processor_state> const& state,
                               audio::communicator::rt_context rt,
                               flux::promise done);

// Walks the generated timeline under the playhead. User thread.
class timeline_processor : public audio::processor<timeline_processor_state, audio::committer>
{
  public:
    timeline_processor(audio::engine& e,
                       playhead_processor const& playhead,
                       flux::context<model::timeline_state_action> context,
                       flux::reader<model::timeline_state> timeline,
                       flux::reader<model::timeline_choices> curr,
                       flux::reader<model::timeline_choices> next);

    // Plays the next pass's choices from the next block on; completes when the
    // store has made them current.
    flux::future rechoose();

    void commit() override;

    flux::reader<model::timeline_state> timeline;
    flux::reader<model::timeline_items> items;
    flux::reader<model::timeline_choices> curr;
    flux::reader<model::timeline_choices> next;
    flux::reader<bool> done;
    // The item under the playhead as the user side sees it.
    flux::sensor<std::size_t> index;
};

} // namespace zan::playback
