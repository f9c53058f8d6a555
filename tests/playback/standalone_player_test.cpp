/*
 * Runs whole players without a sound device and judges them by the frames that come out and the
 * model they hold. Tests build the two-section document, hand its arrangement, a section list,
 * parameters and an audio cache to the fixture, and step the engine by hand. As A sounds on the
 * left only and B on the right only, counting frames above silence per channel tells which section
 * played when. Other checks compare the timeline ids with those of a live player, or dispatch
 * actions through the player's context.
 */
#include "playback/standalone_player.hpp"
#include "tests/playback/player_fixture.hpp"
#include "tests/playback/standalone_fixture.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zan::playback {
namespace {

using test::rate;
using test::sounding_frames;
using test::standalone_fixture;
using test::two_sections;

// Two seconds per section, the limiter's look-ahead of 5 ms in front.
constexpr std::int64_t section_frames = 2 * rate;
// A literal, not derived from rate: 240 frames are 5 ms only at 48 kHz, so a change of rate must
// change it too.
constexpr std::int64_t limiter_delay = 240;
// The default 1.5 s region of two_sections. The sounds last 4 s, so the region's length is what
// ends them, leaving half a second of silence in each section.
constexpr std::int64_t region_frames = 3 * rate / 2;

TEST(standalone_player, plays_the_given_sections_in_their_order)
{
    auto doc = two_sections{};
    auto f = standalone_fixture{
        doc.doc.a, test::render_like_params(false), { doc.a, doc.b }, doc.both_sounds()
    };
    // The delay shifts all output back, so 240 extra frames are rendered to get the end of B out:
    // 192240 at 48 kHz.
    auto const& out = f.render(2 * section_frames + limiter_delay);

    EXPECT_EQ(f.player.model()->timeline.ids,
              (persist::flex_vector<model::section_id>{ doc.a, doc.b }));
    auto const a_end = section_frames + limiter_delay;
    auto const b_end = 2 * section_frames + limiter_delay;
    // A sounds on the left only, then B on the right only.
    EXPECT_EQ(sounding_frames(out[0], 0, limiter_delay), 0);
    EXPECT_NEAR(sounding_frames(out[0], limiter_delay, a_end), region_frames, 64);
    EXPECT_EQ(sounding_frames(out[0], a_end, b_end), 0);
    EXPECT_EQ(sounding_frames(out[1], 0, a_end), 0);
    EXPECT_NEAR(sounding_frames(out[1], a_end, b_end), region_frames, 64);
}

TEST(standalone_player, grows_its_timeline_while_stepped_as_live_playback_does)
{
    auto doc = two_sections{};
    doc.endless();
    auto const random = util::random_engine{ 77 };
    auto const seconds = 30;

    auto f = standalone_fixture{
        doc.doc.a, test::render_like_params(true), { doc.a }, doc.both_sounds(), random
    };
    f.render(seconds * rate, test::block);

    // The same start on an application-like store, stepped once per block.
    auto live_model = test::model_of(doc.doc.a, {});
    // Both timelines must start from the same random engine, or the sections chosen later could
    // not be compared one by one.
    live_model.timeline = model::initial_timeline(random, doc.doc.a, { doc.a });
    live_model.params = test::render_like_params(true);
    live_model.cache = doc.both_sounds();
    auto live = test::player_fixture{ live_model };
    live.player.play(false);
    live.run(seconds * rate / static_cast<int>(test::block));

    auto const grown = f.player.model()->timeline.ids;
    auto const lived = live.store->timeline.ids;
    // Expansion keeps at least one second ahead of the playhead.
    EXPECT_GE(model::timeline_ids_length(doc.doc.a, grown), seconds + 1.0);
    // The two may have expanded by different amounts, so only the shared front is compared. 31 s
    // of 2 s sections are at least 16 ids, well over the ten asked for.
    auto const common = std::min(grown.size(), lived.size());
    ASSERT_GT(common, 10u);
    for (std::size_t k = 0; k < common; ++k)
        EXPECT_EQ(grown[k], lived[k]) << "section " << k;
    // The start list holds A alone, so a B shows that the form's transitions were followed; a run
    // of nothing but A would make the comparison weak.
    EXPECT_NE(std::count(grown.begin(), grown.end(), doc.b), 0);
}

TEST(standalone_player, players_built_alike_sound_alike_and_another_engine_differently)
{
    // Half the regions are left to chance on top of the choice of sections, so the random engine
    // shapes the sound in two ways.
    auto doc = two_sections{ 1.5, 50.0f };
    doc.endless();
    // The return type is deduced as a value, so the channels are copied out before the fixture
    // that owns them is destroyed.
    auto render = [&](util::random_engine const& random) {
        auto f = standalone_fixture{
            doc.doc.a, test::render_like_params(true), { doc.a }, doc.both_sounds(), random
        };
        // A sanitizer hears the first eight seconds: already apart.
        return f.render((zan::test::sanitized ? 8 : 20) * rate);
    };
    auto const first = render(util::random_engine{ 5 });
    // Two silent renders would be equal as well, so the first must sound.
    EXPECT_GT(sounding_frames(first[0]) + sounding_frames(first[1]), 0);
    EXPECT_EQ(render(util::random_engine{ 5 }), first);
    EXPECT_NE(render(util::random_engine{ 6 }), first);
}

TEST(standalone_player, a_region_without_audio_in_its_cache_stays_silent)
{
    auto doc = two_sections{};
    auto const only_a = test::cache_of({ { 1, test::level_sound(4 * rate, 0.25f) } });
    auto f =
      standalone_fixture{ doc.doc.a, test::render_like_params(false), { doc.a, doc.b }, only_a };
    auto const& out = f.render(2 * section_frames + limiter_delay);

    EXPECT_NEAR(sounding_frames(out[0]), region_frames, 64);
    EXPECT_EQ(sounding_frames(out[1]), 0);
    EXPECT_EQ(f.player.model()->audio_cache, only_a);
}

TEST(standalone_player, cache_actions_region_edits_and_messages_change_nothing)
{
    auto doc = two_sections{};
    auto f = standalone_fixture{
        doc.doc.a, test::render_like_params(false), { doc.a, doc.b }, doc.both_sounds()
    };
    auto const before = f.player.model().get();
    auto const context = f.player.context();

    context.dispatch(model::forget_audio_action{ test::id<model::audio_file_id>(1) });
    context.dispatch(model::load_audio_action{ test::id<model::audio_file_id>(3), {} });
    context.dispatch(model::edit_regions_action{ model::add_track_after_selection_action{} });
    context.dispatch(model::error_message("recording failed"));
    // Read straight after the dispatches, with no engine step in between.
    EXPECT_EQ(f.player.model().get(), before);

    // The forgotten audio still plays.
    auto const& out = f.render(section_frames + limiter_delay);
    EXPECT_NEAR(sounding_frames(out[0]), region_frames, 64);
}

TEST(standalone_player, a_timeline_action_is_reduced_before_its_dispatch_returns)
{
    auto doc = two_sections{};
    doc.endless();
    auto f = standalone_fixture{
        doc.doc.a, test::render_like_params(false), { doc.a }, doc.both_sounds()
    };
    // With expansion off, the growth must come from this action. At 2 s a section, 10 s need at
    // least five, which the endless form can supply.
    auto const done = f.player.context().dispatch(model::expand_timeline_state_action{ 10.0, {} });
    EXPECT_TRUE(done.ready());
    EXPECT_GE(model::timeline_ids_length(doc.doc.a, f.player.model()->timeline.ids), 10.0);
}

} // namespace
} // namespace zan::playback
