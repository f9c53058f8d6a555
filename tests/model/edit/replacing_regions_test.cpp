#include "model/edit/edit.hpp"
#include "model/edit/onset_split.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"

#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zan::model {
namespace {

// Timeline 1 2 at 180 bpm (8 beats are 2.667 s). On track 0 of section 1:
// a (1 s at beat 0, 3 beats of audio that sound 2) and b (1 s at beat 2).
struct after_a_tempo_rise : ::testing::Test
{
    test::region_doc doc{ 2, 2, { 1, 2 } };
    region_id a_id = doc.d.add_region(1, 0, 0.0, 1.0, 1);
    region_id b_id = doc.d.add_region(1, 0, 2.0, 1.0, 2);
    audio_cache cache = test::cache_of({ { test::id<audio_file_id>(1), test::silence(4.0) },
                                         { test::id<audio_file_id>(2), test::silence(4.0) } });
    clipboard_time now{ std::chrono::microseconds{ 1'000'000 } };

    after_a_tempo_rise()
    {
        doc.d.a.bpm = 180.0;
        doc.refresh();
        doc.e.selection = doc.picked({ doc.pick(0, 0, 0) });
    }
};

TEST_F(after_a_tempo_rise, re_placing_a_region_leaves_its_neighbour_whole)
{
    auto const b = doc.lane_of(doc.d.a, 1, 0)[1];
    auto const at_beat_1 = 1.0 * 60.0 / 180.0;
    struct row
    {
        std::string name;
        edit_action action;
    };
    std::vector<row> const rows{
        { "toggle mute", edit_regions_action{ toggle_region_mute_selection_action{} } },
        { "start drag by 0 s",
          edit_regions_action{ drag_region_start_action{ 0.1, 0.1, true, doc.e.selection } } },
        { "move by 0 s",
          edit_selection_action{
            move_selection_action{ 0.1, 0.1, 0, 0, true, false, doc.e.selection } } },
        { "split at beat 1",
          edit_clipboard_action{ split_action{ doc.track(0), at_beat_1, true } } },
        { "split by onsets", edit_regions_action{ split_regions_by_onsets{ 0.5 } } },
    };
    // Onsets at 0.1 s and in the silenced tail at 0.9 s (2.7 beats).
    install_onset_detector([](auto const&, auto, auto, double) {
        return onset_frames{ audio::frames_t{ 100 }, audio::frames_t{ 900 } };
    });
    for (auto const& r : rows) {
        auto const [a, e] = update(doc.d.a, doc.e, r.action, cache, now);
        auto const l = doc.lane_of(a, 1, 0);
        ASSERT_GE(l.size(), 2u) << r.name;
        EXPECT_EQ(l.back(), b) << r.name;
        EXPECT_EQ(l.front().start_time, 0.0) << r.name;
    }
    install_onset_detector({});
}

TEST_F(after_a_tempo_rise, a_region_under_the_silenced_tail_stays)
{
    // c, at beat 2.5 behind b, lies under a's raw tail (to beat 3).
    auto const c_id = doc.d.add_region(1, 0, 2.5, 0.2, 3);
    doc.refresh();
    auto const [a, e] = update(
      doc.d.a, doc.e, edit_regions_action{ toggle_region_mute_selection_action{} }, cache, now);
    auto const l = doc.lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(l[0].mute);
    EXPECT_EQ(l[1].id, b_id);
    EXPECT_EQ(l[1].start_time, 2.0);
    EXPECT_EQ(l[2].id, c_id);
}

TEST_F(after_a_tempo_rise, placing_returns_picks_that_match_the_placed_regions)
{
    // a moves 3 s on, into item 1 (section 2), in front of a region there;
    // its pick reads the time it sounds in that section.
    doc.d.add_region(2, 0, 3.5, 1.0, 4);
    doc.refresh();
    auto const items = doc.e.timeline.items;
    auto const cut =
      cut_regions(doc.d.a, std::get<region_selection>(doc.e.selection), doc.e.timeline);
    auto const [a, picks] =
      place_regions(cut.arrangement, doc.e, cut.regions, cut.picks, doc.e.timeline, 3.0, 0);
    ASSERT_EQ(picks.size(), 1u);
    auto const& p = picks[0];
    EXPECT_EQ(p.item_index, 1u);
    auto const placed = doc.lane_of(a, 2, 0)[p.region_index];
    EXPECT_EQ(placed.id, a_id);
    EXPECT_NEAR(p.start, placed.start_time, 1e-9);
    EXPECT_NEAR(p.start, (3.0 - items[1].start) * 3.0, 1e-9);
    // a (3 beats from beat 1) sounds until the region at beat 3.5.
    EXPECT_NEAR(p.end, 3.5, 1e-9);
    auto const fresh = pick_timeline(a, items, p.item_index, p.track_index, p.region_index);
    EXPECT_EQ(p.end, fresh.end);
}

} // namespace
} // namespace zan::model
