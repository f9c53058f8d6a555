/*
 * Checks how slide_region_audio_action moves buffer_start, the point in the file where a selected
 * region begins to play. Left raises it and right lowers it, by the region's duration or by one
 * grid step, and the result stays between 0 and the audio's length minus the region's duration.
 * The fixture selects one region with loaded audio, and slides() applies an action several times
 * and records each result. It writes every result back into d.a, so later expectations in a test
 * go on from where earlier ones stopped.
 */
#include "model/edit/edit_regions.hpp"

#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zan::model {
namespace {

// Section 1 plays in items 0 and 2 at 120 bpm in 4/4. On track 0 it holds
// r1 at beat 0: 3 s of a 10 s file from 2 s on.
struct sliding : test::region_family
{
    sliding()
    {
        d.add_region(1, 0, 0.0, 3.0, 1);
        d.set_timeline({ 1, 2, 1 });
        change(1, 0, 0, [](region r) {
            r.buffer_start = 2.0;
            return r;
        });
        load(1, 10.0);
        e.selection = picked({ pick(0, 0, 0) });
    }

    // buffer_start after each slide in turn.
    std::vector<double> slides(slide_region_audio_action const& action, int times)
    {
        std::vector<double> starts;
        for (int i = 0; i < times; ++i) {
            // Only the arrangement is kept; the returned editor is dropped, so each step works
            // from the same selection in e.
            d.a = apply(action).first;
            starts.push_back(only(d.a, 1, 0).buffer_start);
        }
        return starts;
    }

    static slide_region_audio_action by_duration(slide_direction direction)
    {
        return { direction, slide_unit::region_duration };
    }
    static slide_region_audio_action by_grid(slide_direction direction)
    {
        return { direction, slide_unit::grid_length };
    }
};

TEST_F(sliding, by_region_duration_stays_within_the_audio)
{
    auto const start = d.a;
    // 2 - 3 lies below 0, so the slide stops at the start of the file.
    EXPECT_EQ(slides(by_duration(slide_direction::right), 1), (std::vector<double>{ 0.0 }));
    d.a = start;
    // 2 + 3 = 5; then 8 is cut to 7, the last start that leaves 3 s of a 10 s file, and further
    // slides stay there.
    EXPECT_EQ(slides(by_duration(slide_direction::left), 3),
              (std::vector<double>{ 5.0, 7.0, 7.0 }));
    EXPECT_EQ(slides(by_duration(slide_direction::right), 3),
              (std::vector<double>{ 4.0, 1.0, 0.0 }));
    EXPECT_EQ(slides(by_duration(slide_direction{ 2 }), 1), (std::vector<double>{ 0.0 }));
}

TEST_F(sliding, any_direction_but_left_slides_right_and_another_unit_does_nothing)
{
    change(1, 0, 0, [](region r) {
        r.buffer_start = 6.0;
        return r;
    });
    // From 6 s, 6 - 3 = 3 and then 3 - 3 = 0: values on both sides of the valid directions act as
    // right.
    EXPECT_EQ(slides(by_duration(slide_direction{ 2 }), 1), (std::vector<double>{ 3.0 }));
    EXPECT_EQ(slides(by_duration(slide_direction{ -1 }), 1), (std::vector<double>{ 0.0 }));
    auto const [a, after] =
      apply(slide_region_audio_action{ slide_direction::left, slide_unit{ 2 } });
    EXPECT_TRUE(a == d.a);
    EXPECT_EQ(after, e);
}

TEST_F(sliding, by_grid_length_takes_one_grid_step_at_the_section_tempo)
{
    e.view.grid_division = grid{ 4, {} }; // one beat in 4/4: 0.5 s at 120 bpm
    EXPECT_EQ(slides(by_grid(slide_direction::left), 2), (std::vector<double>{ 2.5, 3.0 }));
    EXPECT_EQ(slides(by_grid(slide_direction::right), 1), (std::vector<double>{ 2.5 }));

    // An eighth: half a beat of 4/4 at 120 bpm, but one beat of 6/8 at 60.
    e.view.grid_division = grid{ 8, {} };
    // Goes on from 2.5 and adds 0.25 s; after the tempo change below, the same grid adds 1 s, from
    // 2.75 to 3.75.
    EXPECT_EQ(slides(by_grid(slide_direction::left), 1), (std::vector<double>{ 2.75 }));
    d.a.sections = d.a.sections.update(test::document::sec(1), [](section s) {
        s.bpm = 60.0;
        s.signature = signature{ 6, 8 };
        return s;
    });
    refresh();
    EXPECT_EQ(slides(by_grid(slide_direction::left), 1), (std::vector<double>{ 3.75 }));
}

TEST_F(sliding, a_region_picked_in_two_items_slides_once)
{
    // Both picks stand for r1, since items 0 and 2 play the same section. One slide per pick would
    // end at 7, not 5.
    e.selection = picked({ pick(0, 0, 0), pick(2, 0, 0) });
    EXPECT_EQ(slides(by_duration(slide_direction::left), 1), (std::vector<double>{ 5.0 }));
}

TEST_F(sliding, a_region_longer_than_its_audio_goes_to_its_start)
{
    change(1, 0, 0, [](region r) {
        r.duration_raw = 12.0;
        return r;
    });
    // 10 - 12 leaves no room to slide, so even a step to the left ends at 0 instead of 2.5.
    EXPECT_EQ(slides(by_grid(slide_direction::left), 1), (std::vector<double>{ 0.0 }));
}

TEST_F(sliding, audio_not_loaded_and_stale_picks_leave_the_region)
{
    cache.entries = cache.entries.set(
      test::id<audio_file_id>(1),
      audio_cache_entry{ audio_file_path::from_string("/a/1.wav"), audio_data_loading{} });
    EXPECT_EQ(slides(by_duration(slide_direction::left), 1), (std::vector<double>{ 2.0 }));

    // With the audio back, only the stale picks can be what keeps r1 in place.
    load(1, 10.0);
    auto gone = pick(0, 0, 0);
    gone.section_id = test::document::sec(9);
    auto past = pick(0, 0, 0);
    past.region_index = 4;
    // Each stale pick gets its own item index, so that the three remain distinct picks.
    past.item_index = 1;
    auto other_track = pick(0, 0, 0);
    other_track.track_id = track(3);
    other_track.item_index = 2;
    e.selection = picked({ gone, past, other_track });
    auto const [a, after] = apply(by_duration(slide_direction::left));
    EXPECT_TRUE(a == d.a);
}

} // namespace
} // namespace zan::model
