/*
 * Drives a playhead, a timeline walker, eight counting followers and a master on a device thread
 * while the test keeps changing what they read, and checks that the allocation count does not
 * move. Each round makes at most one kind of change, commits the engine, steps the store and then
 * runs one block. The closing checks make sure that the walk covered all frames, met jumps or
 * loops, and that the timeline grew.
 */
#include "model/timeline/expansion.hpp"
#include "playback/master_processor.hpp"
#include "playback/timeline_processor.hpp"
#include "tests/playback/timeline_fixture.hpp"
#include "tests/support/rt_allocations_counting.hpp"

#include <gtest/gtest.h>

namespace zan::playback {
namespace {

using zan::test::rt_allocations;
using zan::test::test_backend;

// A track-like follower that walks the timeline and only counts.
struct counting_state
{
    // The timeline processor's own state, shared and read-only: a follower walks it but cannot
    // change it through this pointer.
    std::shared_ptr<timeline_processor_state const> walker;
    std::int64_t frames = 0;
    std::int64_t breaks = 0;
};

void prepare(std::shared_ptr<counting_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<counting_state> const& s, audio::context const& ctx)
{
    // The result of the walk is not used, as the output below is filled whatever the timeline
    // holds. The constant level gives the master a signal to work on.
    step(*s->walker, ctx, [&](timeline_step_t t) {
        s->frames += t.playhead_step.frames;
        if (t.playhead_step.kind == step_kind::jumped || t.playhead_step.kind == step_kind::looped)
            ++s->breaks;
        return false;
    });
    for (int ch = 0; ch < ctx.channels; ++ch)
        for (std::int64_t f = 0; f < ctx.frames; ++f)
            ctx.outputs[ch][f] = 0.25f;
    return true;
}

// The document is held by pointer, so it must outlive the store. An action is either a whole state
// to put in place or one that goes through the model's own update.
struct store_reducer
{
    model::arrangement const* doc;
    model::timeline_state operator()(model::timeline_state t, test::store_action a) const
    {
        if (auto set = std::get_if<test::set_timeline>(&a))
            return set->state;
        return model::update(
          std::move(t), std::get<model::timeline_state_action>(std::move(a)), *doc);
    }
};

TEST(playback_realtime, a_thousand_blocks_of_moves_loops_appends_and_choices_allocate_nothing)
{
    ASSERT_TRUE(rt_allocations::counting);
    auto const doc = test::walker_fixture::endless_document();
    auto fx = test::engine_fixture{ test::block_settings(), test_backend::mode::device_thread };
    flux::manual_event_loop loop;
    auto params = flux::state<model::playback_params, flux::automatic_tag>{};
    auto store = flux::store<test::store_action, model::timeline_state>{
        model::initial_timeline(util::random_engine{}, doc.a, {}), store_reducer{ &doc.a }, loop
    };
    auto gain = flux::state<float, flux::automatic_tag>{ 1.0f };
    auto panning = flux::state<float, flux::automatic_tag>{ 0.0f };
    playhead_processor head{ fx.eng, params };
    timeline_processor walker{ fx.eng,
                               head,
                               store.get_context(),
                               store,
                               store[&model::timeline_state::curr],
                               store[&model::timeline_state::next] };
    std::vector<audio::processor<counting_state>> tracks;
    // Room is reserved so that adding a processor does not move those already built.
    tracks.reserve(8);
    for (int i = 0; i < 8; ++i)
        tracks.emplace_back(fx.eng, counting_state{ walker.state() });
    master_processor master{ fx.eng, gain, panning };
    fx.start();

    // Taken after the start, so the allocations of building and starting do not count.
    auto const before = rt_allocations::total();
    head.play();
    for (int i = 0; i < 1000; ++i) {
        // Starting from the current params keeps earlier changes: the loop set at 40 is still
        // enabled from 20.
        auto p = params.get();
        switch (i % 100) {
            case 10:
                head.move(0.1 * (i / 100));
                break;
            case 20:
                p.loop_enabled = true;
                p.dynamic = true;
                p.loop_start_time = 1.9;
                p.loop_duration = 0.2;
                params.set(p);
                break;
            case 40:
                // A loop of a few frames wraps many times in each block.
                p.loop_start_time = 0.5;
                // At 48000 frames per second this is 4.8 frames, above the two that a loop needs
                // to play.
                p.loop_duration = 0.0001;
                params.set(p);
                break;
            case 45:
                p.loop_enabled = false;
                params.set(p);
                break;
            case 50: {
                auto t = store.get();
                // The list can be empty, and then there is no first choice to replace.
                if (!t.curr.empty()) {
                    t.curr = t.curr.set(0, model::timeline_choice{});
                    store.dispatch(test::set_timeline{ t });
                }
                break;
            }
            case 60:
                walker.rechoose();
                break;
            case 70:
                gain.set(0.5f + 0.1f * static_cast<float>(i / 100));
                panning.set(-0.5f);
                break;
            case 80:
                head.move(1000.0);
                break;
            case 90:
                head.pause();
                break;
            case 95:
                head.resume();
                break;
        }
        fx.eng.commit();
        store.step();
        fx.backend.run(fx.config->buffer_size);
    }
    EXPECT_EQ(rt_allocations::total() - before, 0);
    EXPECT_GT(store->items.size(), 1u);
    for (auto const& t : tracks)
        EXPECT_EQ(t.state()->frames, 1001 * fx.config->buffer_size.value); // with the first block
    // Shows that moves and loops did reach the followers while allocations were counted.
    EXPECT_GT(tracks[0].state()->breaks, 10);
}

} // namespace
} // namespace zan::playback
