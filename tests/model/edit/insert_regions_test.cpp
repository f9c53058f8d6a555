/*
 * Checks how audio files become regions: add_regions puts each file on a track of its own at one
 * time, add_regions_row lays them one after another on a single track. Times go in as seconds on
 * the timeline and come out as beats within a section, two beats per second at the fixture's
 * tempo. A file's length comes from the audio cache unless the drop brings measured lengths.
 * Expected ids are drawn in advance from a copy of the arrangement's generator, which works only
 * while the edits draw theirs in the same order.
 */
#include "model/edit/insert_regions.hpp"

#include "model/editor/selection_queries.hpp"
#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace zan::model {
namespace {

using test::document;

audio_file_id aid(std::uint64_t n)
{
    return test::id<audio_file_id>(n);
}

// Loaded: 1 lasts 2 s, 2 lasts 1 s, 4 has no frames; 3 is still loading.
struct inserting : test::region_ops
{
    audio_cache cache = test::cache_of({ { aid(1), test::silence(2.0) },
                                         { aid(2), test::silence(1.0) },
                                         { aid(3), audio_data_loading{} },
                                         { aid(4), test::silence(0.0) } });

    // With both defaults a region begins at the start of its audio and has no cap on its length; a
    // max_duration of 0 means no limit.
    std::pair<arrangement, editor> add(std::int64_t track,
                                       audio_ids const& ids,
                                       double time,
                                       double buffer_start = 0.0,
                                       double max_duration = 0.0) const
    {
        return add_regions(d.a, e, track, ids, time, cache, buffer_start, max_duration);
    }

    std::pair<arrangement, editor> row(std::int64_t track, audio_ids const& ids, double time) const
    {
        return add_regions_row(d.a, e, track, ids, time, cache);
    }
};

TEST_F(inserting, one_file_per_track_makes_regions_with_their_picks_and_selects_them)
{
    // drawn_ids takes the engine by value, so looking ahead does not advance the generator that
    // add() then draws from.
    auto const ids = test::drawn_ids(d.a.generator, 2);
    auto const [a, after] = add(1, { aid(1), aid(2) }, 5.0);
    auto const l1 = lane_of(a, 2, 1);
    ASSERT_EQ(l1.size(), 1u);
    // The whole region is compared, so the fields not set here must come out with their default
    // values.
    auto expected = region{};
    expected.id = ids[0];
    expected.audio_id = aid(1);
    // 5 s is 1 s into item 1, which starts at 4 s, and that is beat 2 at 120 bpm.
    expected.start_time = 2.0;
    expected.duration_raw = 2.0;
    EXPECT_EQ(l1[0], expected);
    ASSERT_EQ(lane_of(a, 2, 2).size(), 1u);
    EXPECT_EQ(lane_of(a, 2, 2)[0].id, ids[1]);

    timeline_pick p;
    p.item_index = 1;
    p.track_index = 1;
    p.region_index = 0;
    p.track_id = track(1);
    p.section_id = document::sec(2);
    p.region_id = ids[0];
    p.audio_id = aid(1);
    p.start = 2.0;
    // The audio lasts 2 s or 4 beats, so a start at beat 2 gives an end at beat 6.
    p.end = 6.0;
    auto const& selected = std::get<region_selection>(after.selection).regions;
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected.at({ ids[0], 1 }), p);
}

TEST_F(inserting, past_the_timeline_nothing_is_made_but_a_row_adds_its_track)
{
    auto const [a, after] = add(4, { aid(1) }, 12.0);
    EXPECT_EQ(a, d.a);
    EXPECT_EQ(after, e);
    // The same time and track given to a row still append the track at index 4, but no section
    // changes and the selection stays.
    auto const [b, row_after] = row(4, { aid(1) }, 12.0);
    EXPECT_EQ(b.track_order.size(), 5u);
    EXPECT_EQ(b.sections, d.a.sections);
    EXPECT_EQ(row_after.selection, e.selection);
}

TEST_F(inserting, past_the_last_track_each_file_gets_a_new_track_made_even_without_audio)
{
    // One past the end, far past it and a negative index have the same result: three files give
    // three tracks after the four existing ones.
    for (std::int64_t index : { 4, 9, -1 }) {
        auto const [a, after] = add(index, { aid(3), aid(1), aid(2) }, 1.0);
        ASSERT_EQ(a.track_order.size(), 7u) << index;
        // File 3 is still loading, so its track is made but stays empty; the other files keep
        // their places below it.
        EXPECT_TRUE(lane_of(a, 1, 4).empty());
        EXPECT_EQ(lane_of(a, 1, 5).at(0).audio_id, aid(1));
        EXPECT_EQ(lane_of(a, 1, 6).at(0).audio_id, aid(2));
    }
}

TEST_F(inserting, lengths_follow_the_audio_the_buffer_start_and_the_cap)
{
    auto length = [&](double buffer_start, double max_duration) {
        auto const [a, after] = add(0, { aid(1) }, 0.0, buffer_start, max_duration);
        auto const l = lane_of(a, 1, 0);
        // -1 stands for no region, which a length of 0 could not tell from a region of no length.
        return l.empty() ? -1.0 : l[0].duration_raw;
    };
    EXPECT_EQ(length(0.0, 0.0), 2.0);
    // The audio lasts 2 s and the region skips its first 0.5 s, which leaves 1.5 s.
    EXPECT_EQ(length(0.5, 0.0), 1.5);
    EXPECT_EQ(length(0.0, 0.5), 0.5);
    // 0.01 beat at 120 bpm is 0.005 s: not made; a little more is.
    EXPECT_EQ(length(0.0, 0.01 * 0.5), -1.0);
    EXPECT_EQ(length(0.0, 0.0051), 0.0051);
    // Starting 2.5 s into 2 s of audio leaves nothing to play.
    EXPECT_EQ(length(2.5, 0.0), -1.0);
}

TEST_F(inserting, a_row_follows_on_into_the_next_items_and_skips_files_without_audio)
{
    // Two past the last track: three tracks are appended, the last filled.
    // From 3 s: file 1 in item 0 (3..5 s), file 2 in item 1 (5..6 s); the
    // loading and the empty file are passed over without moving on.
    auto const [a, after] = row(6, { aid(3), aid(1), aid(4), aid(2) }, 3.0);
    ASSERT_EQ(a.track_order.size(), 7u);
    auto const first = lane_of(a, 1, 6);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].audio_id, aid(1));
    // 3 s is beat 6 of item 0. The region keeps its full 2 s although the item ends at 4 s.
    EXPECT_EQ(first[0].start_time, 6.0);
    EXPECT_EQ(first[0].duration_raw, 2.0);
    auto const second = lane_of(a, 2, 6);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].audio_id, aid(2));
    // File 1 ends at 5 s, which is 1 s into item 1 and so beat 2 there.
    EXPECT_EQ(second[0].start_time, 2.0);
    EXPECT_EQ(std::get<region_selection>(after.selection).regions.size(), 2u);
}

TEST_F(inserting, existing_regions_under_the_new_one_are_split_around_it)
{
    auto const old = d.add_region(1, 0, 0.0, 4.0, 9);
    refresh();
    // The new region takes the first id drawn; the piece split off to its right needs another one,
    // which must come later.
    auto const made = test::drawn_ids(d.a.generator, 1)[0];
    auto const [a, after] = add(0, { aid(2) }, 1.0);
    auto const l = lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].id, old);
    // The old region covered 0 to 4 s and the new one takes 1 to 2 s. The left piece keeps the old
    // id and 1 s, the right one starts at beat 4 with the last 2 s and skips 2 s of audio, so what
    // it plays stays in time.
    EXPECT_EQ(l[0].duration_raw, 1.0);
    EXPECT_EQ(l[1].id, made);
    EXPECT_EQ(l[1].start_time, 2.0);
    EXPECT_EQ(l[2].start_time, 4.0);
    EXPECT_EQ(l[2].duration_raw, 2.0);
    EXPECT_EQ(l[2].buffer_start, 2.0);
    // The pick has to count the left piece before the new region, so its index is taken from the
    // lane after the split.
    EXPECT_EQ(std::get<region_selection>(after.selection).regions.at({ made, 0 }).region_index, 1u);
}

TEST_F(inserting, an_insertion_that_makes_nothing_keeps_the_selection)
{
    e.selection = cursor{ d.track_ids({ 2 }), test::at(1, 0, 1.0), 2 };
    auto const [a, after] = add(0, { aid(3) }, 1.0);
    EXPECT_EQ(after.selection, e.selection);
    auto const [b, row_after] = row(0, { aid(4) }, 1.0);
    EXPECT_EQ(row_after.selection, e.selection);
}

TEST_F(inserting, a_new_track_goes_below_the_selected_ones)
{
    test::region_doc five{ 5 };
    // With no track selected the new one goes to the end, at index 5.
    auto const [appended, none_selected] = add_track_after_selection(five.d.a, five.e);
    ASSERT_EQ(appended.track_order.size(), 6u);
    EXPECT_EQ(track_selection(none_selected.selection), track_set{ appended.track_order[5] });

    five.e.selection = cursor{ five.d.track_ids({ 1, 2 }), {}, 1 };
    auto const [a, after] = add_track_after_selection(five.d.a, five.e);
    ASSERT_EQ(a.track_order.size(), 6u);
    // Tracks 1 and 2 are selected, so the new one belongs at index 3. That its id is missing from
    // the old arrangement shows it is not the track which stood there before.
    auto const added = a.track_order[3];
    EXPECT_FALSE(five.d.a.tracks.count(added));
    EXPECT_EQ(track_selection(after.selection), track_set{ added });
}

TEST_F(inserting, every_step_of_a_drop_draws_the_same_audio_file_ids)
{
    auto const paths = audio_paths{ audio_file_path::from_string("/drop/new.wav"),
                                    audio_file_path::from_string("/a/1.wav") };
    // The second path is already known as file 1 and must get that id back; only the first path
    // needs a new one.
    d.a.audio_files = d.a.audio_files.set(aid(1), paths[1]);
    auto const [first, ids] = get_or_add_audios(d.a, paths);
    // Both calls start from the same arrangement and so from the same generator state. Without
    // equal ids, audio loaded under the id from one step would not be found in the next.
    auto const [again, same] = get_or_add_audios(d.a, paths);
    EXPECT_EQ(ids, same);
    EXPECT_EQ(first, again);
    EXPECT_EQ(ids[1], aid(1));
    EXPECT_EQ(first.audio_files.at(ids[0]), paths[0]);

    // Once the cache has loaded the new file, the next step makes its region.
    auto const loaded = test::cache_of({ { ids[0], test::silence(1.0) } });
    auto const [a, after] = add_regions(first, e, 0, ids, 0.0, loaded, 0.0, 0.0);
    EXPECT_EQ(lane_of(a, 1, 0).at(0).audio_id, ids[0]);
}

TEST_F(inserting, lengths_measured_with_a_drop_size_its_regions_whatever_the_cache_holds)
{
    // File 3 is still loading, file 1 decoded at 2 s: the drop's lengths
    // stand for both. A length of 0 or an endless one makes no region, and a
    // list that does not give one length per file is not read at all.
    auto const sized = [&](audio_lengths const& lengths, bool as_row) {
        auto const [a, after] =
          as_row ? add_regions_row(d.a, e, 0, { aid(3), aid(1) }, 0.0, cache, lengths)
                 : add_regions(d.a, e, 0, { aid(3), aid(1) }, 0.0, cache, 0.0, 0.0, lengths);
        std::vector<std::pair<audio_file_id, double>> made;
        // The row puts both files on track 0, the other form uses tracks 0 and 1. Reading both
        // lanes in order gives the same list either way.
        for (auto const track : { 0u, 1u })
            for (auto const& r : lane_of(a, 1, track))
                made.emplace_back(r.audio_id, r.duration_raw);
        return made;
    };
    using made_t = std::vector<std::pair<audio_file_id, double>>;
    auto const endless = std::numeric_limits<double>::infinity();
    for (auto const as_row : { false, true }) {
        EXPECT_EQ(sized({ 1.5, 0.5 }, as_row), (made_t{ { aid(3), 1.5 }, { aid(1), 0.5 } }))
          << as_row;
        EXPECT_EQ(sized({ 0.0, 0.5 }, as_row), (made_t{ { aid(1), 0.5 } })) << as_row;
        EXPECT_EQ(sized({ endless, 0.5 }, as_row), (made_t{ { aid(1), 0.5 } })) << as_row;
        // One length for two files is ignored and the cache decides: file 3 is loading and gives
        // nothing, file 1 gives its 2 s.
        EXPECT_EQ(sized({ 1.5 }, as_row), (made_t{ { aid(1), 2.0 } })) << as_row;
    }
    // In a row the next file follows the measured length.
    auto const [a, after] =
      add_regions_row(d.a, e, 0, { aid(3), aid(2) }, 0.0, cache, { 1.5, 1.0 });
    auto const l = lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 2u);
    // The first region takes the measured 1.5 s, so the second starts at beat 3.
    EXPECT_EQ(l[1].start_time, 3.0);
}

TEST_F(inserting, a_drop_before_the_timeline_lands_at_its_start)
{
    for (auto const& [a, after] : { add(0, { aid(2) }, -1.0), row(0, { aid(2) }, -1.0) }) {
        auto const l = lane_of(a, 1, 0);
        ASSERT_EQ(l.size(), 1u);
        // The start moves to 0 and the region stays whole; the second before the timeline is not
        // cut off its 1 s.
        EXPECT_EQ(l[0].start_time, 0.0);
        EXPECT_EQ(l[0].duration_raw, 1.0);
    }
}

} // namespace
} // namespace zan::model
