#include "playback/playhead_processor.hpp"

#include "audio/engine.hpp"
#include "lib/flux/commit.hpp"
#include "playback/release.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan::playback {

namespace {

using audio::frames_t;

// A non-finite time is ignored: the position would stay non-finite, and so
// would every stretch, until the next finite move.
void set_position(playhead_processor_state& s, double p)
{
    if (!std::isfinite(p))
        return;
    s.position = p;
    s.published_position.exchange(p);
}

} // namespace

bool step(playhead_processor_state const& state,
          audio::context const& ctx,
          util::function_ref<bool(playhead_step_t)> f)
{
    auto const p = state.position;
    auto const n = ctx.frames;
    auto const r = static_cast<double>(ctx.sample_rate);
    auto const rate = static_cast<std::int64_t>(ctx.sample_rate);

    // A NaN on either side compares unequal, so it counts as a move.
    auto k0 = p != state.last_position                    ? step_kind::jumped
              : state.last_status != play_status::playing ? step_kind::started
                                                          : step_kind::continued;

    if (state.status != play_status::playing)
        return f({ 0, n, p, p, step_kind::idle });

    auto const& params = state.params;
    if (!params.loop_enabled)
        return f({ 0, n, p, p + n / r, k0 });

    auto const loop_start = params.loop_start_time;
    auto const loop_end = loop_start + params.loop_duration;
    // Each wrap advances by one pass of `pass` frames: a pass that vanishes in
    // rounding (a short loop far out in time) or a non-finite loop would never
    // get through the block, so it is treated like a loop too short to play.
    if (!std::isfinite(loop_start) || !std::isfinite(loop_end) || 2.0 / r > params.loop_duration)
        return false;
    auto const pass = frames_t::from_time(loop_end - loop_start, rate);
    if (pass < 1)
        return false;

    // A position that is not before the loop end (NaN included) enters the loop.
    auto s = p;
    if (!(p < loop_end)) {
        s = loop_start;
        k0 = step_kind::looped;
    }
    if (s + n / r <= loop_end)
        return f({ 0, n, s, s + n / r, k0 });

    auto acc = false;
    auto const first = frames_t::from_time(loop_end - s, rate);
    if (first > 0)
        acc = f({ 0, first, s, loop_end, k0 }) || acc;
    for (frames_t o = std::max<std::int64_t>(first, 0); o < n;) {
        auto const m = frames_t{ n - o };
        auto const t = loop_start + m / r;
        if (t <= loop_end) {
            acc = f({ o, m, loop_start, t, step_kind::looped }) || acc;
            o += m;
        } else {
            acc = f({ o, pass, loop_start, loop_end, step_kind::looped }) || acc;
            o += pass;
        }
    }
    return acc;
}

void prepare(std::shared_ptr<playhead_processor_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<playhead_processor_state> const& state, audio::context const& ctx)
{
    auto q = state->position;
    step(*state, ctx, [&q](playhead_step_t s) {
        q = s.end;
        return false;
    });
    ctx.rt.send_rt([state, q](audio::communicator::rt_context) {
        state->position = q;
        state->last_position = q;
        state->last_status = state->status;
        state->published_position.exchange(q);
    });
    return false;
}

playhead_processor::playhead_processor(audio::engine& e,
                                       flux::reader<model::playback_params> params_)
  : processor{ e }
  , params{ std::move(params_) }
  , position{ [s = state()] { return s->published_position.load(); } }
{
    auto const& initial = params.get();
    set_position(*state(), initial.start_time);
    state()->params = initial;
    params.watch([s = state(), user = user()](model::playback_params const& next) {
        user.send_rt([s, next](audio::communicator::rt_context rt) mutable {
            // A non-finite start time counts as unchanged, so the loop still moves it.
            if (next.start_time != s->params.start_time && std::isfinite(next.start_time)) {
                set_position(*s, next.start_time);
            } else if (next.loop_enabled) {
                auto const p = s->position;
                if (p < next.loop_start_time || p > next.loop_start_time + next.loop_duration)
                    set_position(*s, next.loop_start_time);
            }
            replace(s->params, std::move(next), rt);
        });
    });
}

bool playhead_processor::refused_without_stream() const
{
    auto* const e = get_engine();
    if (!e || !e->without_stream())
        return false;
    e->explain_without_stream();
    return true;
}

void playhead_processor::play()
{
    if (refused_without_stream())
        return;
    status.set(play_status::playing);
    user().send_rt([s = state(), t = params->start_time](audio::communicator::rt_context) {
        set_position(*s, t);
        s->status = play_status::playing;
    });
}

void playhead_processor::resume()
{
    if (refused_without_stream())
        return;
    status.set(play_status::playing);
    user().send_rt(
      [s = state()](audio::communicator::rt_context) { s->status = play_status::playing; });
}

void playhead_processor::stop()
{
    status.set(play_status::stopped);
    user().send_rt([s = state(), t = params->start_time](audio::communicator::rt_context) {
        s->status = play_status::stopped;
        set_position(*s, t);
    });
}

void playhead_processor::pause()
{
    status.set(play_status::paused);
    user().send_rt(
      [s = state()](audio::communicator::rt_context) { s->status = play_status::paused; });
}

void playhead_processor::move(double seconds)
{
    // Nothing plays before 0. A non-finite time stays as it is and leaves the
    // position where it was.
    if (std::isfinite(seconds))
        seconds = std::max(seconds, 0.0);
    user().send_rt(
      [s = state(), seconds](audio::communicator::rt_context) { set_position(*s, seconds); });
}

void playhead_processor::commit()
{
    auto* const e = get_engine();
    if (e && e->without_stream() && status.latest() == play_status::playing)
        pause();
    flux::commit(status, position);
}

} // namespace zan::playback
