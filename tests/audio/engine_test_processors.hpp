#pragma once

#include "audio/processor.hpp"
#include "audio/sample_ops.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Small processors for the engine tests.
namespace zan::audio::test_processors {

// Writes a constant into every output; may claim to have written nothing.
struct constant_state
{
    float value = 0;
    bool audible = true;
    int prepared = 0;
    settings last;
    std::atomic<double> last_time{ -1 };
    std::atomic<int> blocks{ 0 };
    // Called from the destructor, for release checks.
    std::function<void()> on_destroy;

    explicit constant_state(float v = 0.f)
      : value{ v }
    {
    }
    ~constant_state()
    {
        if (on_destroy)
            on_destroy();
    }
};

inline void prepare(std::shared_ptr<constant_state> s, settings const& in_force)
{
    ++s->prepared;
    s->last = in_force;
}

inline bool process(std::shared_ptr<constant_state> const& s, context const& ctx)
{
    for (int ch = 0; ch < ctx.channels; ++ch)
        std::fill_n(ctx.outputs[ch], static_cast<std::int64_t>(ctx.frames), s->value);
    s->last_time = ctx.time;
    ++s->blocks;
    return s->audible;
}

struct constant : processor<constant_state>
{
    explicit constant(engine& e, float v = 0.f)
      : processor{ e, std::make_shared<detail::state_object<constant_state>>(v) }
    {
    }
};

// An effect computing out = out * factor + offset in place.
struct affine_state
{
    float factor = 1;
    float offset = 0;
};

inline void prepare(std::shared_ptr<affine_state> const&, settings const&) {}

inline bool process(std::shared_ptr<affine_state> const& s, context const& ctx)
{
    for (int ch = 0; ch < ctx.channels; ++ch)
        for (std::int64_t f = 0; f < ctx.frames; ++f)
            ctx.outputs[ch][f] = ctx.outputs[ch][f] * s->factor + s->offset;
    return false; // ignored for effects
}

struct affine : processor<affine_state, effect>
{
    affine(engine& e, float factor, float offset)
      : processor{ e, affine_state{ factor, offset } }
    {
    }
};

// Copies the inputs to the outputs and sends its peak level to the user
// thread every block, which a committer publishes.
struct monitor_state
{
    float peak = 0;
};

inline void prepare(std::shared_ptr<monitor_state> const&, settings const&) {}

inline bool process(std::shared_ptr<monitor_state> const& s, context const& ctx)
{
    if (!ctx.inputs)
        return false;
    auto channels = std::min(ctx.channels, ctx.in_channels);
    mix(ctx.inputs, ctx.outputs, ctx.frames, channels);
    auto [level, clipped] = meter(0.f, ctx.inputs, ctx.frames, channels, ctx.sample_rate);
    (void)clipped;
    auto state = s.get();
    ctx.rt.send_user([state, level] { state->peak = std::max(state->peak, level); });
    return true;
}

struct monitor : processor<monitor_state, committer>
{
    using processor::processor;
    float published = 0;
    int commits = 0;
    void commit() override
    {
        ++commits;
        published = state()->peak;
    }
};

} // namespace zan::audio::test_processors
