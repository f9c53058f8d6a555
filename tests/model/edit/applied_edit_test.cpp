#include "model/edit/applied_edit.hpp"

#include "model/timeline/time_pos.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace zan::model {
namespace {

using test::document;

// Track 0 of section 1 (item 0, 0 to 4 s; a beat is 0.5 s and the grid
// snaps to beats): r1 from 2 s to 3 s, playing its audio from 3 s; audio 1
// lasts 10 s. Track 1 of section 2 (item 1): r2 from 5 s to 6 s, playing
// its audio from 1 s. The undo text of each drag tells the change it made.
struct applied_texts : test::region_ops
{
    region_id r1 = d.add_region(1, 0, 4.0, 1.0, 1);
    region_id r2 = d.add_region(2, 1, 2.0, 1.0, 2);
    audio_cache cache = test::cache_of({ { test::id<audio_file_id>(1), test::silence(10.0) } });

    applied_texts()
    {
        for (auto const& [section, track, start] :
             { std::tuple{ 1, 0, 3.0 }, std::tuple{ 2, 1, 1.0 } })
            change(section, track, 0, [start](region r) {
                r.buffer_start = start;
                return r;
            });
    }

    selection first() const { return picked({ pick(0, 0, 0) }); }

    std::string text(edit_action const& edit)
    {
        auto const after = update(d.a, e, edit, cache, {}).first;
        return describe(applied_edit(edit, d.a, e, after).value_or(edit), after);
    }
};

edit_action regions(edit_regions_action a)
{
    return edit_action{ std::move(a) };
}

TEST_F(applied_texts, each_drag_names_the_change_it_made)
{
    struct row
    {
        char const* label;
        edit_action edit;
        char const* text;
    };
    auto const s = first();
    auto const& r = std::get<region_selection>(s);
    std::vector<row> const rows{
        // The end at 3.3 s snaps to the beat at 3.5 s.
        { "end, 0.3 s snapped to the next beat",
          regions(drag_region_end_action{ 1.0, 1.3, false, s }),
          "Drag region end by 0.50s" },
        { "end, 0.9 s snapped to the section's end at 4 s",
          regions(drag_region_end_action{ 1.0, 1.9, false, s }),
          "Drag region end by 1.00s" },
        { "end, unsnapped",
          regions(drag_region_end_action{ 1.0, 1.3, true, s }),
          "Drag region end by 0.30s" },
        // 7 s of audio are left after the region's audio start.
        { "end, 8 s, stopped at the audio's end",
          regions(drag_region_end_action{ 1.0, 9.0, true, s }),
          "Drag region end by 6.00s" },
        // The start at 2.3 s snaps to 2.5 s.
        { "start, 0.3 s snapped",
          regions(drag_region_start_action{ 1.0, 1.3, false, s }),
          "Drag region start by 0.50s" },
        // Back 5 s: the audio would allow 3 s, the timeline's start 2 s.
        { "start, 5 s back, stopped at the timeline's start",
          regions(drag_region_start_action{ 6.0, 1.0, true, s }),
          "Drag region start by 2.00s" },
        { "r2, 2.5 s back, stopped at its audio's start",
          regions(drag_region_start_action{ 3.5, 1.0, true, picked({ pick(1, 1, 0) }) }),
          "Drag region start by 1.00s" },
        // The audio's start edge at 2 s, moved to 1.7 s, snaps to 1.5 s.
        { "audio, 0.3 s snapped",
          regions(drag_region_audio_action{ 1.0, 1.3, false, s }),
          "Drag region audio by 0.50s" },
        { "fade in, 2 s, as long as the region",
          regions(drag_region_fade_in_action{ 1.0, 3.0, false, s }),
          "Drag region fade in by 1.00s" },
        { "fade out, 2 s, as long as the region",
          regions(drag_region_fade_out_action{ 3.0, 1.0, false, s }),
          "Drag region fade out by 1.00s" },
        { "fade in reset: the pointer's way",
          regions(drag_region_fade_in_action{ 1.0, 1.7, true, s }),
          "Drag region fade in by 0.70s" },
        // The start at 3.8 s snaps to the beat at 4 s, where section 2 begins.
        { "regions moved 1.8 s, snapped",
          edit_action{
            edit_selection_action{ move_selection_action{ 1.0, 2.8, 0, 0, false, false, s } } },
          "Move selection by 2.00s" },
        { "regions moved 1.8 s, unsnapped",
          edit_action{
            edit_selection_action{ move_selection_action{ 1.0, 2.8, 0, 0, true, false, s } } },
          "Move selection by 1.80s" },
        // A time selection from 0.5 s to 1 s: its start at 1.2 s snaps to 1 s.
        { "a time range moved 0.7 s, snapped",
          edit_action{
            edit_selection_action{ move_selection_action{ 1.0,
                                                          1.7,
                                                          0,
                                                          0,
                                                          false,
                                                          false,
                                                          time_selection{ d.track_ids({ 0 }),
                                                                          test::at(1, 0, 1.0),
                                                                          test::at(1, 0, 2.0),
                                                                          test::at(1, 0, 1.0),
                                                                          0 } } } },
          "Move selection by 0.50s" },
    };
    ASSERT_EQ(r.regions.size(), 1u);
    for (auto const& row : rows)
        EXPECT_EQ(text(row.edit), row.text) << row.label;
}

TEST_F(applied_texts, at_another_tempo_the_change_is_still_in_seconds)
{
    // At 60 bpm r1 lies from 4 s to 5 s and a beat lasts 1 s: an end dragged
    // 0.3 s snaps back to where it was, and an unsnapped one moves 0.3 s.
    d.a.bpm = 60.0;
    refresh();
    auto const s = first();
    EXPECT_EQ(text(regions(drag_region_end_action{ 1.0, 1.3, false, s })),
              "Drag region end by 0.00s");
    EXPECT_EQ(text(regions(drag_region_end_action{ 1.0, 1.3, true, s })),
              "Drag region end by 0.30s");
    EXPECT_EQ(text(regions(drag_region_end_action{ 1.0, 1.8, false, s })),
              "Drag region end by 1.00s");
}

TEST_F(applied_texts, edits_without_a_movement_keep_their_own_text)
{
    auto const edit = regions(toggle_region_mute_selection_action{});
    auto const after = update(d.a, e, edit, cache, {}).first;
    EXPECT_FALSE(applied_edit(edit, d.a, e, after));
    // A drag whose region is gone keeps the pointer's way.
    auto gone = first();
    std::get<region_selection>(gone).regions = {};
    auto const drag = regions(drag_region_end_action{ 1.0, 1.3, false, gone });
    EXPECT_FALSE(applied_edit(drag, d.a, e, after));
}

} // namespace
} // namespace zan::model
