/*
 * Checks the step from version 7, which stores times as beats from the start of the timeline, to
 * version 8, which stores a position as an item index plus beats within that item. The timeline's
 * section ids are first laid out as items in seconds, and cursors, selections and picks are then
 * placed on those items. The tests share one two-section document and vary its tempo, timeline or
 * selection.
 */
#include "format/v8/upgrade.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zan;
using namespace zan::format;
using test::id;

namespace {

auto const A = id<v2::section_id>(1);
auto const B = id<v2::section_id>(2);
auto const T = id<v3::track_id>(3);

// Sections A of 8 beats and B of 4 beats, played A then B.
v7::document two_sections(double bpm)
{
    v7::document d;
    d.version = { 7, 0, 0 };
    // At 120 bpm a beat lasts half a second, so A fills 0 to 4 s and B 4 to 6 s; the expected
    // values at this tempo follow from that.
    d.arrangement.bpm = bpm;
    d.arrangement.sections = { v7::section{ A, "A", 8.0, {} }, v7::section{ B, "B", 4.0, {} } };
    d.arrangement.timeline.ids = { A, B };
    d.arrangement.tracks = { v3::track{ T, "t", 0.5f, 0.0f, { 2 } } };
    return d;
}

v8::time_pos cursor_at(v7::document d, double beats)
{
    // The document is a copy, so the caller's own selection is left alone.
    d.editor.selection = v4::cursor{ {}, beats, 0 };
    return std::get<v8::cursor>(v8::upgrade(d, "").editor.selection).time;
}

v8::time_pos pos(std::uint64_t index, double beats)
{
    return { {}, index, beats };
}

} // namespace

TEST(upgrade_to_v8, items_follow_the_section_sequence_in_seconds)
{
    auto d = two_sections(120.0);
    using item = v8::detail::timeline_item;
    EXPECT_EQ(v8::detail::generate_timeline_items(d.arrangement),
              (persist::vector<item>{ { 0.0, 4.0, 120.0 }, { 4.0, 6.0, 120.0 } }));
    // A missing section counts 16 beats; a repeated one an item each time.
    d.arrangement.timeline.ids = { A, id<v2::section_id>(9), A };
    // A is 8 beats or 4 s, the missing section 16 beats or 8 s, and A again 4 s.
    EXPECT_EQ(
      v8::detail::generate_timeline_items(d.arrangement),
      (persist::vector<item>{ { 0.0, 4.0, 120.0 }, { 4.0, 12.0, 120.0 }, { 12.0, 16.0, 120.0 } }));
}

TEST(upgrade_to_v8, beat_times_become_positions_on_the_items)
{
    auto const d = two_sections(120.0);
    EXPECT_EQ(cursor_at(d, 0.0), pos(0, 0.0));
    EXPECT_EQ(cursor_at(d, 3.0), pos(0, 3.0));
    // Beat 10 lies at 5 s, inside the item from 4 to 6 s and 1 s, or 2 beats, after its start. A
    // time on a boundary, such as beat 8, belongs to the item that starts there. Beat 12 is the
    // end of the last item, lies in none, and falls back to the very beginning.
    EXPECT_EQ(cursor_at(d, 10.0), pos(1, 2.0));
    EXPECT_EQ(cursor_at(d, 8.0), pos(1, 0.0));
    EXPECT_EQ(cursor_at(d, 12.0), pos(0, 0.0));
    EXPECT_EQ(cursor_at(d, 50.0), pos(0, 0.0));

    auto t = d;
    // The three times are converted independently, so 13, past the end, becomes the beginning
    // although 2 stays at beat 2.
    t.editor.selection = v4::time_selection{ { T }, 2.0, 13.0, 9.0, 1 };
    EXPECT_EQ(std::get<v8::time_selection>(v8::upgrade(t, "").editor.selection),
              (v8::time_selection{ { T }, pos(0, 2.0), pos(0, 0.0), pos(1, 1.0), 1 }));

    auto empty = d;
    empty.arrangement.timeline.ids = {};
    EXPECT_EQ(cursor_at(empty, 0.0), pos(0, 0.0));
    EXPECT_EQ(cursor_at(empty, 3.0), pos(0, 0.0));
}

TEST(upgrade_to_v8, picks_count_beats_from_their_own_item)
{
    auto d = two_sections(120.0);
    auto const pick = [](std::uint64_t item, int region, double start, double end) {
        return v4::timeline_pick{ item, 1, 0, T, B, id<v2::region_id>(region), {}, start, end };
    };
    // Item 1 starts at beat 8, so 9 to 11 becomes 1 to 3, while 6 to 9 would start at -2 and is
    // raised to 0.
    d.editor.selection = v4::region_selection{
        { pick(1, 5, 9.0, 11.0), pick(1, 6, 6.0, 9.0), pick(2, 7, 9.0, 11.0), pick(0, 8, 1.0, 2.0) }
    };
    auto const picks = std::get<v8::region_selection>(v8::upgrade(d, "").editor.selection).regions;
    ASSERT_EQ(picks.size(), 4u);
    auto const at = [&](int region, std::uint64_t item) {
        // A pick that is not found yields -1, a value no expectation uses, so the comparison fails
        // instead of a null pointer being followed.
        auto const* p = picks.find({ id<v2::region_id>(region), item });
        return p ? std::pair{ p->start, p->end } : std::pair{ -1.0, -1.0 };
    };
    EXPECT_EQ(at(5, 1), (std::pair{ 1.0, 3.0 }));
    // Before its item's start: start 0.
    EXPECT_EQ(at(6, 1), (std::pair{ 0.0, 1.0 }));
    // The item index equals the number of items.
    EXPECT_EQ(at(7, 2), (std::pair{ 0.0, 0.0 }));
    EXPECT_EQ(at(8, 0), (std::pair{ 1.0, 2.0 }));
    EXPECT_EQ(picks.find({ id<v2::region_id>(5), 1 })->section_id, B);

    d.arrangement.timeline.ids = {};
    auto const none = std::get<v8::region_selection>(v8::upgrade(d, "").editor.selection).regions;
    for (auto const& p : none)
        EXPECT_EQ(std::pair(p.start, p.end), (std::pair{ 0.0, 0.0 }));
}

TEST(upgrade_to_v8, view_player_and_records_take_seconds_and_new_defaults)
{
    auto d = two_sections(120.0);
    d.editor.view.pixels_per_b = 80.0;
    d.editor.view.grid_division = { 8, { 2, 3 } };
    d.editor.view.edit_mode = v7::region_edit_mode::gain;
    d.editor.player.loop_duration = 4.0;
    d.editor.player.start_time = 6.0;
    d.editor.player.loop_start_time = 1.0;
    d.editor.player.repeat = true;
    auto const up = v8::upgrade(d, "");
    EXPECT_EQ(up.version, (version{ 7, 0, 0 }));
    // At 120 bpm 2 beats pass in a second: 80 pixels a beat become 160 a second, and the player's
    // beat counts are halved. Section durations stay in beats.
    EXPECT_EQ(up.editor.view.pixels_per_s, 160.0);
    EXPECT_EQ(up.editor.view.waveform_zoom, 1.0);
    EXPECT_EQ(up.editor.view.grid_division, d.editor.view.grid_division);
    EXPECT_EQ(up.editor.view.edit_mode, v7::region_edit_mode::gain);
    auto const& player = up.editor.player;
    EXPECT_EQ(player.loop_duration.count, 2.0);
    EXPECT_EQ(player.start_time.count, 3.0);
    EXPECT_EQ(player.loop_start_time.count, 0.5);
    EXPECT_TRUE(player.repeat);
    EXPECT_FALSE(player.repeat_on_end || player.random_form || player.certainty);
    auto const& track = up.arrangement.tracks.at(T);
    EXPECT_EQ(track.audio_inputs, (persist::vector<std::int32_t>{ 0, 1 }));
    EXPECT_EQ(track.audio_outputs, (persist::vector<std::int32_t>{ 2 }));
    EXPECT_EQ(track.gain, 0.5f);
    for (auto const& section : up.arrangement.sections) {
        EXPECT_EQ(section.bpm, std::nullopt);
        EXPECT_EQ(section.signature, std::nullopt);
    }
    EXPECT_EQ(up.arrangement.sections.at(B).duration, 4.0);
}

TEST(upgrade_to_v8, a_tempo_of_0_or_nan_converts_inside_the_items)
{
    // As plain arithmetic, 60 / bpm is infinite, NaN or -1 s a beat for these tempos, so item
    // bounds cannot be relied on to be ordered. The index must still name one of the five items.
    for (double bpm : { 0.0, std::numeric_limits<double>::quiet_NaN(), -60.0 }) {
        auto d = two_sections(bpm);
        d.arrangement.timeline.ids = { A, B, A, B, A };
        for (double beats : { 0.0, 5.0, -3.0 }) {
            auto const p = cursor_at(d, beats);
            EXPECT_LT(p.index, 5u) << bpm << " " << beats;
        }
        d.editor.selection = v4::region_selection{ { v4::timeline_pick{
          4, 0, 0, T, A, id<v2::region_id>(5), {}, 1.0, 2.0 } } };
        EXPECT_NO_THROW(v8::upgrade(d, ""));
    }
}
