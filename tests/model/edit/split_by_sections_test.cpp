#include "model/edit/edit_timeline.hpp"
#include "model/edit/split_by_sections.hpp"

#include "model/timeline/expansion.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

using test::document;
using test::expect_piece;
using test::piece;

// Sections 1 to 3 of 8 beats at 120 bpm on a given list, two tracks.
struct tails
{
    document d{ 2, 3 };
    editor e;

    explicit tails(std::vector<int> const& list)
    {
        for (int n : list)
            d.a.timeline = d.a.timeline.push_back(document::sec(n));
    }

    void set_section(int n, double duration, std::optional<double> bpm = std::nullopt)
    {
        d.a.sections = d.a.sections.update(document::sec(n), [&](section s) {
            s.duration = duration;
            s.bpm = bpm;
            return s;
        });
    }

    void put(int n, std::vector<piece> const& pieces, int track = 0)
    {
        d.a.sections = d.a.sections.update(document::sec(n), [&](section s) {
            s.regions =
              s.regions.set(d.tracks[static_cast<std::size_t>(track)], test::make_lane(pieces));
            return s;
        });
    }

    // Draws the generated timeline and selects region `region` of item `item`.
    void pick(std::uint64_t item, int n, int region, int track = 0)
    {
        e.timeline = d.timeline();
        timeline_pick p;
        p.item_index = item;
        p.track_id = d.tracks[static_cast<std::size_t>(track)];
        p.section_id = document::sec(n);
        p.region_id = test::original_id(region);
        e.selection = region_selection{ pick_table{}.insert(p) };
    }

    std::pair<arrangement, editor> split() const
    {
        return update(d.a, e, edit_timeline_action{ split_selected_regions_by_sections_action{} });
    }

    lane lane_of(arrangement const& a, int n, int track = 0) const
    {
        return a.sections.at(document::sec(n)).regions[d.tracks[static_cast<std::size_t>(track)]];
    }

    std::vector<region_id> drawn(int n) const { return test::drawn_ids(d.a.generator, n); }
};

void expect_lane(lane const& actual,
                 std::vector<piece> const& expected,
                 std::vector<region_id> const& drawn,
                 char const* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        expect_piece(actual[i], expected[i], drawn);
}

// A region of 10 beats (5 s) at beat 4 of an 8-beat section, 1 s into its
// audio, fading in for 0.5 s and out for 1 s.
piece const long_region{ 1, 4.0, 5.0, 1.0, 0.5, 1.0 };

TEST(split_by_sections, a_tail_goes_to_the_front_of_the_sections_it_reaches)
{
    struct row
    {
        char const* what;
        std::vector<int> list;
        double next_duration;
        std::optional<double> next_bpm;
        std::vector<piece> next_before; // the next section's lane before
        std::vector<piece> next;
        std::vector<piece> third;
        int draws;
    };
    // Cut at beat 8 (2 s of audio), the rest of 6 beats (3 s) starts at
    // buffer 3 s; cut again 4 beats later, its own rest starts at 5 s.
    std::vector<row> const rows{
        { "next fits", { 1, 2, 3 }, 8.0, {}, {}, { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } }, {}, 1 },
        { "next too short",
          { 1, 2, 3 },
          4.0,
          {},
          {},
          { { -1, 0.0, 2.0, 3.0, 0.0, 0.0 } },
          { { -2, 0.0, 1.0, 5.0, 0.0, 1.0 } },
          2 },
        { "no item after the next",
          { 1, 2 },
          4.0,
          {},
          {},
          { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } },
          {},
          1 },
        // 3 s at 60 bpm are 3 beats, which fit into 4.
        { "next at 60 bpm",
          { 1, 2, 3 },
          4.0,
          60.0,
          {},
          { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } },
          {},
          1 },
        { "next holds a region after its start",
          { 1, 2, 3 },
          4.0,
          {},
          { { 11, 0.5, 0.5 } },
          { { -1, 0.0, 2.0, 3.0, 0.0, 0.0 }, { 11, 0.5, 0.5 } },
          { { -2, 0.0, 1.0, 5.0, 0.0, 1.0 } },
          2 },
    };
    for (auto const& r : rows) {
        tails t{ r.list };
        t.set_section(2, r.next_duration, r.next_bpm);
        t.put(1, { long_region });
        if (!r.next_before.empty())
            t.put(2, r.next_before);
        t.pick(0, 1, 1);
        auto const [a, e] = t.split();
        auto const drawn = t.drawn(2);
        expect_lane(t.lane_of(a, 1), { { 1, 4.0, 2.0, 1.0, 0.5, 0.0 } }, drawn, r.what);
        expect_lane(t.lane_of(a, 2), r.next, drawn, r.what);
        expect_lane(t.lane_of(a, 3), r.third, drawn, r.what);
        EXPECT_EQ(a.generator, test::advanced(t.d.a.generator, r.draws)) << r.what;
        EXPECT_EQ(e, t.e) << r.what;
    }
}

// A rest at beat 0 beside a region starting there (or within 0.01 beat of
// it) would sound nothing: the tail is left whole at that boundary.
TEST(split_by_sections, a_tail_that_would_sound_nothing_is_left_whole)
{
    for (auto const at : { 0.0, 0.005 }) {
        tails t{ { 1, 2, 3 } };
        t.set_section(2, 4.0);
        t.put(1, { long_region });
        t.put(2, { { 11, at, 0.5 } });
        t.pick(0, 1, 1);
        auto const [a, e] = t.split();
        EXPECT_EQ(a, t.d.a) << at;
    }
    // The first rest passes through the 4-beat section 2; section 3 starts
    // with a region, so that rest stays whole at the end of its lane.
    tails t{ { 1, 2, 3 } };
    t.set_section(2, 4.0);
    t.put(1, { long_region });
    t.put(3, { { 12, 0.0, 0.5 } });
    t.pick(0, 1, 1);
    auto const [a, e] = t.split();
    auto const drawn = t.drawn(1);
    expect_lane(t.lane_of(a, 1), { { 1, 4.0, 2.0, 1.0, 0.5, 0.0 } }, drawn, "own");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } }, drawn, "next");
    expect_lane(t.lane_of(a, 3), { { 12, 0.0, 0.5 } }, drawn, "third");
}

TEST(split_by_sections, regions_not_sounding_past_a_following_item_stay)
{
    struct row
    {
        char const* what;
        std::vector<int> list;
        int section;
        std::uint64_t item;
        piece region;
    };
    for (auto const& r : {
           row{ "ends inside", { 1, 2 }, 1, 0, { 1, 2.0, 2.0 } },
           row{ "in the last item", { 1, 2 }, 2, 1, long_region },
           row{ "starts 0.005 beat before the end", { 1, 2 }, 1, 0, { 1, 7.995, 2.0 } },
         }) {
        tails t{ r.list };
        t.put(r.section, { r.region });
        t.pick(r.item, r.section, 1);
        EXPECT_EQ(t.split().first, t.d.a) << r.what;
    }
}

TEST(split_by_sections, a_region_a_hundredth_of_a_beat_before_the_end_moves_whole)
{
    // A section of 1/64 beat, so that its end minus 0.01 and back are exact.
    tails t{ { 1, 2 } };
    t.set_section(1, 0.015625);
    t.put(1, { { 1, 0.015625 - 0.01, 1.0 } });
    t.pick(0, 1, 1);
    auto const a = t.split().first;
    auto const drawn = t.drawn(1);
    expect_lane(t.lane_of(a, 1), { { 1, 0.015625 - 0.01, 0.005 } }, drawn, "cut");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 1.0 } }, drawn, "whole");
}

TEST(split_by_sections, a_tail_of_at_most_a_hundredth_of_a_beat_is_copied_but_not_cut_off)
{
    tails t{ { 1, 2 } };
    t.put(1, { { 1, 4.0, 2.0025, 1.0, 0.5, 1.0 } }); // 0.005 beat past the end
    t.pick(0, 1, 1);
    auto const a = t.split().first;
    auto const drawn = t.drawn(1);
    expect_lane(t.lane_of(a, 1), { { 1, 4.0, 2.0025, 1.0, 0.5, 1.0 } }, drawn, "own");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 0.0025, 3.0, 0.0, 0.0025 } }, drawn, "next");
}

TEST(split_by_sections, the_selection_keeps_its_regions_and_not_the_new_pieces)
{
    tails t{ { 1, 2, 1 } };
    t.set_section(2, 4.0);
    t.put(1, { long_region });
    t.pick(0, 1, 1);
    auto const [a, e] = t.split();
    auto const synced = sync_editor(t.d.a, t.e, a, e);
    auto const* chosen = std::get_if<region_selection>(&synced.selection);
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->regions.size(), 1u);
    EXPECT_TRUE(chosen->regions.count({ test::original_id(1), 0 }));
}

TEST(split_by_sections, regions_behind_the_overhanging_one_stay_and_ids_stay_unique)
{
    // The region behind starts past the end, as after the section shrank;
    // it also shortens the long one's effective length to 4.5 beats.
    tails t{ { 1, 2 } };
    t.put(1, { long_region, { 2, 8.5, 1.0 } });
    t.pick(0, 1, 1);
    auto const a = t.split().first;
    auto const drawn = t.drawn(1);
    expect_lane(
      t.lane_of(a, 1), { { 1, 4.0, 2.0, 1.0, 0.5, 0.75 }, { 2, 8.5, 1.0 } }, drawn, "own");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 0.25, 3.0, 0.0, 0.25 } }, drawn, "next");
}

TEST(split_by_sections, a_region_listed_in_two_overhangs_of_its_item_gets_one_rest)
{
    // Item 0's tail still sounds when the same section starts again.
    tails t{ { 1, 1, 2 } };
    t.put(1, { long_region });
    t.pick(1, 1, 1);
    ASSERT_EQ(t.e.timeline.items[1].overhangs.size(), 2u);
    auto const a = t.split().first;
    auto const drawn = t.drawn(1);
    expect_lane(t.lane_of(a, 1), { { 1, 4.0, 2.0, 1.0, 0.5, 0.0 } }, drawn, "own");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } }, drawn, "next");
    EXPECT_EQ(a.generator, test::advanced(t.d.a.generator, 1));
}

TEST(split_by_sections, a_lane_gone_since_the_timeline_was_drawn_gets_the_cut_region)
{
    tails t{ { 1, 2 } };
    t.put(1, { long_region });
    t.pick(0, 1, 1);
    t.d.a.sections = t.d.a.sections.update(document::sec(1), [&](section s) {
        s.regions = s.regions.erase(t.d.tracks[0]);
        return s;
    });
    auto const a = t.split().first;
    auto const drawn = t.drawn(1);
    expect_lane(t.lane_of(a, 1), { { 1, 4.0, 2.0, 1.0, 0.5, 0.0 } }, drawn, "own");
    expect_lane(t.lane_of(a, 2), { { -1, 0.0, 3.0, 3.0, 0.0, 1.0 } }, drawn, "next");
}

TEST(split_by_sections, an_item_past_the_arranged_list_fails)
{
    tails t{ { 1, 2 } };
    t.put(2, { long_region });
    t.pick(1, 2, 1);
    t.e.timeline = expand_timeline(t.d.a, t.e.timeline, document::sec(3));
    ASSERT_EQ(t.e.timeline.items.size(), 3u);
    test::expect_error_text<std::out_of_range>([&] { t.split(); }, "index out of range");

    t.pick(7, 2, 1);
    test::expect_error_text<std::out_of_range>([&] { t.split(); }, "index out of range");
}

} // namespace
} // namespace zan::model
