/*
 * Runs the gain ramp, then the panning ramp, in place on each output block and meters the result.
 * The constructor seeds the ramp fields and then sends every later change as a real-time message,
 * so process() and those messages work on the same plain floats without a lock. Readings go back
 * the other way through two atomics, which the meter sensor samples when commit() runs.
 */
#include "playback/master_processor.hpp"

#include "audio/sample_ops.hpp"
#include "lib/flux/commit.hpp"

#include <cmath>

namespace zan::playback {

namespace {

using rt_context = audio::communicator::rt_context;

// Every change ramps from wherever the value has got to.
void retarget(float& from, float current, float& target, float value)
{
    // With gain at 0.6 on its way from 0 to 1, a new value of 0.2 gives a ramp from 0.6 to 0.2,
    // without a step.
    from = current;
    target = value;
}

// A value that is not finite would poison the ramp for good: keep the last one.
float usable(float value, float last)
{
    return std::isfinite(value) ? value : last;
}

} // namespace

void prepare(std::shared_ptr<master_processor_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<master_processor_state> const& s, audio::context const& ctx)
{
    auto const n = ctx.frames;
    auto const c = ctx.channels;
    s->gain = audio::gain(
      s->gain_from, s->gain, s->gain_target, ctx.outputs, 0, n, c, ctx.sample_rate, audio::ramp_ms);
    s->panning = audio::panning(s->panning_from,
                                s->panning,
                                s->panning_target,
                                ctx.outputs,
                                0,
                                n,
                                c,
                                ctx.sample_rate,
                                audio::ramp_ms);
    // Metered last, so the level includes gain and panning; the previous level goes back in as the
    // starting point.
    auto const [level, clipped] = audio::meter(s->level.load(), ctx.outputs, n, c, ctx.sample_rate);
    s->level.exchange(level);
    // A block without clipping leaves the flag alone, so a clip stays visible until the sensor
    // next reads it.
    if (clipped) {
        auto expected = false;
        s->clipped.compare_exchange_strong(expected, true);
    }
    return true;
}

master_processor::master_processor(audio::engine& e,
                                   flux::reader<float> gain_,
                                   flux::reader<float> panning_)
  : processor{ e }
  , gain{ std::move(gain_) }
  , panning{ std::move(panning_) }
  , meter{ [s = state()] {
      // Reading clears the flag: one clip is reported by one reading, and a second consumer of
      // this state would miss it.
      return std::pair{ s->level.load(), s->clipped.exchange(false) };
  } }
{
    auto const s = state();
    // All three fields start equal, so the first block has nothing to ramp.
    s->gain_from = s->gain = s->gain_target = usable(gain.get(), 1.f);
    s->panning_from = s->panning = s->panning_target = usable(panning.get(), 0.f);
    gain.watch([s, user = user()](float value) {
        // The fallback target is read inside the message, once earlier changes have been applied,
        // and the captured state stays alive until then.
        user.send_rt([s, value] {
            retarget(s->gain_from, s->gain, s->gain_target, usable(value, s->gain_target));
        });
    });
    panning.watch([s, user = user()](float value) {
        user.send_rt([s, value] {
            retarget(
              s->panning_from, s->panning, s->panning_target, usable(value, s->panning_target));
        });
    });
}

void master_processor::commit()
{
    flux::commit(meter);
}

} // namespace zan::playback
