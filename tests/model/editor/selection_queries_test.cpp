/*
 * Tests the selection values (cursor, time range and picked regions) and the functions that read
 * or repair them against a timeline. A position holds a section, an item index and beats, and
 * these can drift apart when the arrangement changes; the fix functions restore the match and drop
 * picks whose region is gone. The queries turn a selection into ordered times, tracks, items,
 * tempo or signature. Most tests edit a document, take its timeline afterwards and compare against
 * positions computed by hand.
 */
#include "model/editor/selection_queries.hpp"

#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zan::model {
namespace {

using test::at;
using test::document;

TEST(selection_values, equality_covers_kind_and_every_field)
{
    document d;
    cursor c{ d.track_ids({ 1 }), at(1, 0, 2.0), 1 };
    auto other_anchor = c;
    other_anchor.track_anchor = 2;
    EXPECT_NE(selection{ c }, selection{ other_anchor });

    // All three times equal the cursor's time, so the two values differ in kind and not in where
    // they point.
    time_selection t{ d.track_ids({ 1 }), c.time, c.time, c.time, 1 };
    EXPECT_NE(selection{ c }, selection{ t });
    auto moved_anchor = t;
    moved_anchor.time_anchor.beats = 1.0;
    EXPECT_NE(selection{ t }, selection{ moved_anchor });
    EXPECT_EQ(empty_selection(), selection{ cursor{} });
}

TEST(selection_values, region_table_keeps_one_entry_per_occurrence)
{
    timeline_pick p;
    // The table key is the region id with the item index, so one region picked in items 0 and 2
    // makes two entries.
    p.region_id = test::id<region_id>(7);
    p.item_index = 0;
    auto second = p;
    second.item_index = 2;
    pick_table picks{ p, second };
    EXPECT_EQ(picks.size(), 2u);
    p.region_index = 3;
    // The region index is not part of the key, so the insert replaces the entry. It returns a new
    // table and leaves picks as it was, which is why the next line inserts again.
    EXPECT_EQ(picks.insert(p).size(), 2u);
    EXPECT_EQ(picks.insert(p).at({ p.region_id, 0 }).region_index, 3u);
}

struct reattach_case
{
    std::initializer_list<int> timeline;
    // Read only when found is true; otherwise the position falls back to a default time_pos.
    std::uint64_t expected_index;
    bool found;
};

TEST(selection_queries, fix_selection_moves_positions_to_the_nearest_item_of_their_section)
{
    reattach_case const cases[] = {
        { { 1, 1, 1, 2, 1, 1, 1, 2, 1 }, 7, true }, // distance 2 up before 2 down
        { { 1, 1, 1, 2, 1, 1, 1, 1 }, 3, true },
        { { 1, 1, 1, 1, 1, 2 }, 5, true },
        { { 1, 2 }, 1, true }, // index past the end: the last one
        { { 1, 1, 1 }, 0, false },
    };
    for (auto const& c : cases) {
        document d;
        d.set_timeline(c.timeline);
        auto const state = d.timeline();
        // Each row looks for section 2 starting from index 5. In the first row it sits at 3 and at
        // 7, both 2 away, and the later one wins.
        auto const stored = at(2, 5, 1.5);
        auto const expected = c.found ? at(2, c.expected_index, 1.5) : time_pos{};

        auto fixed = fix_selection(d.a, state, cursor{ d.track_ids({ 1 }), stored, 1 });
        EXPECT_EQ(fixed, (selection{ cursor{ d.track_ids({ 1 }), expected, 1 } }));

        auto range =
          fix_selection(d.a, state, time_selection{ {}, stored, at(1, 0, 0.0), stored, 0 });
        auto const& t = std::get<time_selection>(range);
        EXPECT_EQ(t.start, expected);
        EXPECT_EQ(t.time_anchor, expected);
        // Every row starts with section 1, so this end already matches item 0 and must not move.
        EXPECT_EQ(t.end, at(1, 0, 0.0));
    }
}

struct picked_document : ::testing::Test
{
    document d;
    // The start is in beats and the length in seconds: at 2 beats per second the second region
    // starts 2 s into its item and lasts 1 s.
    region_id first = d.add_region(1, 2, 0.0, 1.0, 1);
    region_id second = d.add_region(1, 2, 4.0, 1.0, 2);
    region_id other = d.add_region(2, 5, 2.0, 0.5, 3);

    // Section 1 appears as items 0 and 2, so each of its regions can be picked twice. Items last 4
    // s, which puts the last one at 8 s.
    picked_document() { d.set_timeline({ 1, 2, 1 }); }

    timeline_pick pick(std::uint64_t item, std::int64_t track, std::uint64_t index) const
    {
        // Builds the timeline anew on each call, so a pick matches the document as it is at that
        // moment and goes stale after a later edit.
        return pick_timeline(d.a, d.timeline().items, item, track, index);
    }
};

TEST_F(picked_document, fix_region_selection_drops_stale_picks_and_refreshes_moved_ones)
{
    auto const gone = pick(0, 2, 0);
    auto const moved = pick(0, 2, 1);
    auto const kept = pick(2, 2, 1);
    region_selection before{ pick_table{ gone, moved, kept } };

    // The first region is removed: the second moves to index 0 of its lane.
    d.a.sections = d.a.sections.update(document::sec(1), [&](section s) {
        // The lists are persistent: erase and set return new values, so the result has to be
        // assigned back to s.regions.
        s.regions = s.regions.set(d.tracks[2], s.regions[d.tracks[2]].erase(0));
        return s;
    });
    auto const state = d.timeline();
    auto fixed = std::get<region_selection>(fix_selection(d.a, state, before));

    ASSERT_EQ(fixed.regions.size(), 2u);
    EXPECT_EQ(fixed.regions.count({ first, 0 }), 0u);
    // Both surviving picks held region index 1 and now read 0; the lookup goes by region id, not
    // by the stored index.
    EXPECT_EQ(fixed.regions.at({ second, 0 }).region_index, 0u);
    EXPECT_EQ(fixed.regions.at({ second, 2 }).region_index, 0u);
}

TEST_F(picked_document, fix_region_selection_moves_a_pick_found_in_another_item_to_its_key)
{
    auto const moved = pick(2, 2, 1); // the second region in the last item, 10 s to 11 s
    auto const kept = pick(0, 2, 1);
    region_selection before{ pick_table{ moved, kept } };

    // Section 3 loses its length and goes before the last item: item 2 now
    // shows it, and the region sounds at the same time in item 3.
    d.a.sections = d.a.sections.update(document::sec(3), [](section s) {
        s.duration = 0.0;
        return s;
    });
    d.set_timeline({ 1, 2, 3, 1 });
    auto const items = d.timeline().items;
    auto fixed = fix_region_selection(d.a, items, before);

    // The old key names nothing in item 2 any more: an edit reading it
    // would fail "key not found".
    ASSERT_EQ(fixed.regions.size(), 2u);
    EXPECT_EQ(fixed.regions.count({ second, 2 }), 0u);
    EXPECT_EQ(fixed.regions.at({ second, 0 }), kept);
    auto const& found = fixed.regions.at({ second, 3 });
    EXPECT_EQ(found.section_id, document::sec(1));
    EXPECT_EQ(found.region_index, 1u);
    // Items 0 and 1 take 8 s and the empty item 2 adds nothing, so the region 2 s into item 3
    // still starts at 10 s.
    EXPECT_EQ(found.range(items), (std::pair{ 10.0, 11.0 }));
}

TEST_F(picked_document, fix_region_selection_tracks_follows_the_track_order)
{
    auto const on_2 = pick(0, 2, 0);
    auto const on_5 = pick(1, 5, 0);
    auto const on_2_later = pick(2, 2, 1);
    region_selection before{ pick_table{ on_2, on_5, on_2_later } };

    auto order = d.a.track_order;
    // order keeps its old content, because set returns a new list. The second set therefore reads
    // the original track 2 and the two entries really swap.
    d.a.track_order = order.set(2, order[5]).set(5, order[2]);
    auto swapped = fix_region_selection_tracks(d.a, before);
    EXPECT_EQ(swapped.regions.at(pick_key{}(on_2)).track_index, 5);
    EXPECT_EQ(swapped.regions.at(pick_key{}(on_2_later)).track_index, 5);
    EXPECT_EQ(swapped.regions.at(pick_key{}(on_5)).track_index, 2);

    // Erasing position 5 leaves the lower positions alone, so the picks on track 2 stay at index 2
    // and only the pick on the erased track goes.
    d.a.track_order = order.erase(5);
    auto removed = fix_region_selection_tracks(d.a, before);
    EXPECT_EQ(removed.regions.size(), 2u);
    EXPECT_EQ(removed.regions.count(pick_key{}(on_5)), 0u);
    EXPECT_EQ(removed.regions.at(pick_key{}(on_2)), on_2);
}

TEST_F(picked_document, time_pos_range_spans_the_picks)
{
    auto const items = d.timeline().items;
    region_selection picks{ pick_table{ pick(0, 2, 1), pick(1, 5, 0), pick(2, 2, 0) } };
    auto [first, last] = time_pos_range(items, picks);
    // The earliest start is the second region in item 0, at beat 4 or 2 s. The latest end is the
    // first region in item 2: 8 s plus its length of 1 s is 9 s, which is beat 2 of that item.
    EXPECT_EQ(first, at(1, 0, 4.0));
    EXPECT_EQ(last, at(1, 2, 2.0));
    EXPECT_EQ(time_range(items, picks), (std::pair{ 2.0, 9.0 }));

    // Without picks there is no first or last one, and both ends are default positions.
    EXPECT_EQ(time_pos_range(items, region_selection{}), (std::pair{ time_pos{}, time_pos{} }));
}

TEST(selection_queries, time_range_reads_a_reversed_range_forwards)
{
    document d;
    d.set_timeline({ 1, 2 });
    auto const items = d.timeline().items;
    // Start is at 4 + 2 = 6 s and end at 1 s. The queries swap them, so the length is 5 s; a
    // negative length would make the selection impossible to render.
    time_selection reversed{ {}, at(2, 1, 4.0), at(1, 0, 2.0), at(2, 1, 4.0), 0 };
    EXPECT_EQ(time_pos_range(items, reversed), (std::pair{ at(1, 0, 2.0), at(2, 1, 4.0) }));
    EXPECT_EQ(time_range(items, reversed), (std::pair{ 1.0, 6.0 }));
    EXPECT_TRUE(can_render_selection(items, reversed));
}

TEST(selection_queries, can_render_needs_a_millisecond)
{
    document d;
    d.set_timeline({ 1 });
    auto const items = d.timeline().items;
    auto range = [](double from_beats, double to_beats) {
        return time_selection{ {}, at(1, 0, from_beats), at(1, 0, to_beats), {}, 0 };
    };
    // 2 beats per second at 120 bpm.
    EXPECT_FALSE(can_render_selection(items, cursor{ {}, at(1, 0, 2.0), 0 }));
    // 0.001 beats last 0.5 ms, which is too short, while 0.004 beats last 2 ms.
    EXPECT_FALSE(can_render_selection(items, range(2.0, 2.001)));
    EXPECT_TRUE(can_render_selection(items, range(2.0, 2.004)));
    // A length that is not a number fails no comparison: it renders.
    EXPECT_TRUE(can_render_selection(items, range(2.0, std::nan(""))));
}

TEST(selection_queries, init_selection_takes_the_section_of_the_stored_index)
{
    document d;
    d.set_timeline({ 1, 2, 3 });
    auto const state = d.timeline();
    // Here the index is believed and the section corrected, the reverse of fix_selection: item 2
    // shows section 3, so the stored section 1 is replaced.
    auto c = std::get<cursor>(init_selection(state, cursor{ {}, at(1, 2, 3.0), 0 }));
    EXPECT_EQ(c.time, at(3, 2, 3.0));
    auto t = std::get<time_selection>(
      init_selection(state, time_selection{ {}, at(3, 1, 1.0), at(1, 7, 1.0), {}, 0 }));
    EXPECT_EQ(t.start, at(2, 1, 1.0));
    // Index 7 lies past the three items, so the position becomes the default one.
    EXPECT_EQ(t.end, time_pos{});
    // The anchor was given as a default position, whose index 0 picks up section 1 like any other
    // valid index.
    EXPECT_EQ(t.time_anchor, at(1, 0, 0.0));
}

TEST(selection_queries, track_order_queries)
{
    document d(4);
    auto const stranger_a = test::id<track_id>(900);
    auto const stranger_b = test::id<track_id>(901);
    cursor c{ d.track_ids({ 3, 1 }).insert(stranger_a).insert(stranger_b), {}, 0 };

    auto sorted = sorted_track_selection(c, d.a.track_order);
    // Four ids go in and three come out: the two that the track order lacks share one place at the
    // end, and the test leaves open which of them fills it.
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], d.tracks[1]);
    EXPECT_EQ(sorted[1], d.tracks[3]);
    EXPECT_TRUE(sorted[2] == stranger_a || sorted[2] == stranger_b);

    // Both ends are inclusive positions in the track order, and ids missing from it do not count.
    EXPECT_EQ(track_selection_range(d.a.track_order, c),
              (std::pair<std::int64_t, std::int64_t>{ 1, 3 }));
    // A selection with no known track gives { 0, 0 }, the same answer as track 0 alone, so the
    // result cannot tell the two apart.
    EXPECT_EQ(track_selection_range(d.a.track_order, track_set{ stranger_a }),
              (std::pair<std::int64_t, std::int64_t>{ 0, 0 }));
    EXPECT_EQ(track_selection_range(d.a.track_order, d.track_ids({ 0 })),
              (std::pair<std::int64_t, std::int64_t>{ 0, 0 }));
}

TEST_F(picked_document, track_selection_of_picks_is_their_tracks)
{
    region_selection picks{ pick_table{ pick(0, 2, 0), pick(2, 2, 1), pick(1, 5, 0) } };
    // Two picks lie on track 2, and the set holds that track once.
    EXPECT_EQ(track_selection(picks), d.track_ids({ 2, 5 }));
}

TEST(selection_queries, section_selection_clamps_to_the_timeline)
{
    document d;
    d.set_timeline({ 1, 2, 3 });
    auto const state = d.timeline();
    auto indexes = [&](selection const& s) {
        // Copied into a vector so that the order of the indexes is compared along with their
        // values.
        auto v = sorted_section_selection(s, state);
        return std::vector<std::uint64_t>(v.begin(), v.end());
    };
    using list = std::vector<std::uint64_t>;
    EXPECT_EQ(indexes(cursor{ {}, at(2, 1, 0.0), 0 }), list{ 1 });
    // With three items the last index is 2, so a cursor at 3 selects none, while a range reaching
    // to 9 is cut to end at 2.
    EXPECT_EQ(indexes(cursor{ {}, at(2, 3, 0.0), 0 }), list{});
    EXPECT_EQ(indexes(time_selection{ {}, at(2, 1, 0.0), at(3, 9, 0.0), {}, 0 }), (list{ 1, 2 }));
    EXPECT_EQ(indexes(time_selection{ {}, at(3, 2, 0.0), at(1, 0, 1.0), {}, 0 }),
              (list{ 0, 1, 2 }));
    timeline_pick far;
    far.item_index = 8;
    // Picked regions report their item index unchecked, so 8 comes through on a timeline of three
    // items. Callers that index items with it need their own bounds check.
    EXPECT_EQ(indexes(region_selection{ pick_table{ far } }), list{ 8 });

    document empty;
    EXPECT_EQ(sorted_section_selection(time_selection{}, empty.timeline()).size(), 0u);
}

struct tempo_case
{
    // An empty value means that the section has no tempo of its own and takes the 120 of the
    // document.
    std::optional<double> first;
    std::optional<double> second;
    double value;
    bool locked;
    bool uniform;
};

TEST(selection_queries, selection_bpm_reports_locked_and_uniform)
{
    // Value and locked come from the first selected section, so { none, 100 } reports an unlocked
    // 120. Uniform says whether the selected sections agree, which holds when neither has its own
    // tempo.
    tempo_case const cases[] = {
        { 100.0, std::nullopt, 100.0, true, false },
        { std::nullopt, 100.0, 120.0, false, false },
        { 90.0, 90.0, 90.0, true, true },
        { std::nullopt, std::nullopt, 120.0, false, true },
    };
    for (auto const& c : cases) {
        document d;
        d.a.sections = d.a.sections.update(document::sec(1), [&](section s) {
            s.bpm = c.first;
            return s;
        });
        d.a.sections = d.a.sections.update(document::sec(2), [&](section s) {
            s.bpm = c.second;
            return s;
        });
        d.set_timeline({ 1, 2 });
        auto const state = d.timeline();
        time_selection both{ {}, at(1, 0, 0.0), at(2, 1, 1.0), {}, 0 };
        EXPECT_EQ(selection_bpm(d.a, state, both),
                  (selection_value<double>{ c.value, c.locked, c.uniform }));
    }
}

TEST(selection_queries, selection_signature_falls_back_to_the_arrangement)
{
    document d;
    d.a.signature = { 3, 4 };
    d.a.sections = d.a.sections.update(document::sec(2), [&](section s) {
        s.signature = signature{ 7, 8 };
        return s;
    });
    d.set_timeline({ 1, 2 });
    auto const state = d.timeline();
    EXPECT_EQ(selection_signature(d.a, state, cursor{ {}, at(2, 1, 0.0), 0 }),
              (selection_value<signature>{ { 7, 8 }, true, true }));
    // Section 1 has no signature, so the arrangement's 3/4 is reported, and locked is false
    // because the value is not the section's own.
    EXPECT_EQ(selection_signature(d.a, state, cursor{ {}, at(1, 0, 0.0), 0 }),
              (selection_value<signature>{ { 3, 4 }, false, true }));
    // An item past the arrangement's own timeline, and no item at all.
    timeline_pick beyond;
    beyond.item_index = 5;
    // Index 5 is beyond the two items, so no section is found and the arrangement's signature
    // stands in instead of a failed lookup.
    EXPECT_EQ(selection_signature(d.a, state, region_selection{ pick_table{ beyond } }),
              (selection_value<signature>{ { 3, 4 }, false, true }));
    // With nothing selected the answer is the document tempo, unlocked and uniform.
    EXPECT_EQ(selection_bpm(d.a, state, region_selection{}),
              (selection_value<double>{ 120.0, false, true }));
}

} // namespace
} // namespace zan::model
