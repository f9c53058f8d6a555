/*
 * Cuts selected regions at the onsets a detector reports, with a fake detector that answers from a
 * table and records each question. A test fills the table by audio length, runs the split on the
 * fixture's arrangement and editor, then reads the resulting lane, the selection and the recorded
 * calls. The split returns new values and leaves the fixture's own as they were, so one test can
 * split again and compare with the state before. The recorded calls pile up until a test clears
 * them.
 */
#include "model/edit/onset_split.hpp"

#include "model/edit/edit_regions.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

// What a fake detector was asked.
struct detection_call
{
    std::int64_t start = 0;
    std::int64_t length = 0;
    double sensitivity = 0.0;
};

// Section 1 plays in items 0 and 2 at 120 bpm; audio runs at 1000 frames a
// second, so a frame is 0.002 beat. On track 0, r1 starts at beat 4 and
// plays 2 s (4 beats) of a 10 s file from 1 s on.
struct splitting_by_onsets : test::region_family
{
    region_id r1 = d.add_region(1, 0, 4.0, 2.0, 1);
    // Onsets the fake finds, by the length of the audio in frames.
    std::map<std::int64_t, std::vector<std::int64_t>> onsets;
    std::vector<detection_call> calls;

    splitting_by_onsets()
    {
        d.set_timeline({ 1, 2, 1 });
        change(1, 0, 0, [](region r) {
            r.buffer_start = 1.0;
            return r;
        });
        load(1, 10.0);
        e.selection = picked({ pick(0, 0, 0) });
    }

    onset_detector fake()
    {
        // The lambda holds a pointer to this fixture, so it must not be called once the fixture is
        // gone.
        return [this](audio::stereo_buffer const& b,
                      audio::frames_t start,
                      audio::frames_t length,
                      double sensitivity) {
            calls.push_back({ start, length, sensitivity });
            std::vector<audio::frames_t> found;
            // Looking up a length without an entry inserts an empty list, so audio that a test
            // gave no onsets yields none.
            for (auto const f : onsets[b.frames()])
                found.push_back(f);
            return onset_frames(found.begin(), found.end());
        };
    }

    std::pair<arrangement, editor> split(double threshold = 0.3)
    {
        return split_by_onsets(d.a, e, threshold, cache, fake());
    }

    // Start, length in beats and buffer_start of each region of the lane.
    static std::vector<std::vector<double>> spans(lane const& l)
    {
        // duration_raw is in seconds and one second is 2 beats at 120 bpm, so the factor fits only
        // lanes played at that tempo.
        std::vector<std::vector<double>> s;
        for (auto const& r : l)
            s.push_back({ r.start_time, r.duration_raw * 2.0, r.buffer_start });
        return s;
    }

    static std::set<region_id> selected_ids(editor const& e)
    {
        // A region picked in two items counts once here. A selection of another kind makes
        // std::get throw, which fails the test.
        std::set<region_id> ids;
        for (auto const& p : std::get<region_selection>(e.selection).regions)
            ids.insert(p.region_id);
        return ids;
    }
};

TEST_F(splitting_by_onsets, each_onset_starts_a_piece_with_a_fresh_id)
{
    onsets[10000] = { 500, 1500 };
    // The ids are foretold from the generator before the split, so the pieces can be required to
    // take them in lane order.
    auto const drawn = test::drawn_ids(d.a.generator, 3);
    auto const [a, after] = split();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].start, 1000);
    EXPECT_EQ(calls[0].length, 2000);
    // The detector gets one minus the threshold: 1 - 0.3 = 0.7.
    EXPECT_DOUBLE_EQ(calls[0].sensitivity, 0.7);

    auto const l = lane_of(a, 1, 0);
    // Onsets count from the start of the analysed span, not of the file. Frame 500 is 0.5 s or 1
    // beat, so the second piece starts at beat 4 + 1 = 5 and reads from 1.0 + 0.5 = 1.5 s; frame
    // 1500 gives beat 7 and 2.5 s.
    EXPECT_EQ(spans(l),
              (std::vector<std::vector<double>>{
                { 4.0, 1.0, 1.0 }, { 5.0, 2.0, 1.5 }, { 7.0, 1.0, 2.5 } }));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ((std::vector{ l[0].id, l[1].id, l[2].id }), drawn);
    // Three draws for three pieces: the first piece takes a fresh id as well instead of keeping
    // that of r1.
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 3));
    EXPECT_EQ(selected_ids(after), (std::set<region_id>(drawn.begin(), drawn.end())));
    for (auto const& p : std::get<region_selection>(after.selection).regions) {
        EXPECT_EQ(p.item_index, 0u);
        EXPECT_EQ(p.track_id, track(0));
    }
}

TEST_F(splitting_by_onsets, one_onset_gives_two_pieces)
{
    onsets[10000] = { 1000 };
    auto const [a, after] = split(0.8);
    EXPECT_EQ(spans(lane_of(a, 1, 0)),
              (std::vector<std::vector<double>>{ { 4.0, 2.0, 1.0 }, { 6.0, 2.0, 2.0 } }));
    EXPECT_NEAR(calls.at(0).sensitivity, 0.2, 1e-12);
}

TEST_F(splitting_by_onsets, onsets_are_ordered_once_each_and_kept_only_inside_the_region)
{
    // 0: the region's start; 501 lies 0.002 beat after 500; 2000 is the end;
    // the 4th frame before the end is less than 0.01 beat inside it.
    onsets[10000] = { 1500, 0, 500, 1996, 500, 2000, 5000, -10, 501 };
    auto const [a, after] = split();
    EXPECT_EQ(spans(lane_of(a, 1, 0)),
              (std::vector<std::vector<double>>{
                { 4.0, 1.0, 1.0 }, { 5.0, 2.0, 1.5 }, { 7.0, 1.0, 2.5 } }));

    // These onsets lie at or beyond the ends of the 2000-frame span, so no cut is left and both
    // values come back equal.
    onsets[10000] = { 0, 2000, 2500 };
    auto const [unsplit, kept] = split();
    EXPECT_TRUE(unsplit == d.a);
    EXPECT_EQ(kept.selection, e.selection);
}

TEST_F(splitting_by_onsets, the_span_stays_inside_the_audio)
{
    // 3 s from 8 s on of a 10 s file: 2 s are there.
    change(1, 0, 0, [](region r) {
        r.buffer_start = 8.0;
        r.duration_raw = 3.0;
        return r;
    });
    onsets[10000] = { 1000 };
    auto const [a, after] = split();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].start, 8000);
    EXPECT_EQ(calls[0].length, 2000);
    // The cut is 1 s in, at beat 6. The last piece keeps the rest of the region's 3 s, so it lasts
    // 2 s or 4 beats and runs past the audio's end: a shortened request does not shorten the
    // region.
    EXPECT_EQ(spans(lane_of(a, 1, 0)),
              (std::vector<std::vector<double>>{ { 4.0, 2.0, 8.0 }, { 6.0, 4.0, 9.0 } }));

    // Starting past the audio's end there is nothing to analyse.
    change(1, 0, 0, [](region r) {
        r.buffer_start = 12.0;
        return r;
    });
    // The call of the first split has to go, or the check for no calls would see it.
    calls.clear();
    auto const [whole, ignored] = split();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(whole == d.a);
}

TEST_F(splitting_by_onsets,
       regions_without_audio_or_onsets_stay_whole_and_selected_beside_the_pieces)
{
    // r2 (audio 2, no onsets) and r3 (audio 3, loading) share section 1;
    // r4 follows r1 in its lane with onsets of its own.
    auto const r2 = d.add_region(1, 1, 0.0, 1.0, 2);
    auto const r3 = d.add_region(1, 2, 0.0, 1.0, 3);
    // Starting at beat 0, r4 comes before r1 at beat 4, so in the picks below index 0 is r4 and
    // index 1 is r1.
    auto const r4 = d.add_region(1, 0, 0.0, 1.0, 4);
    load(2, 5.0);
    load(4, 4.0);
    onsets[10000] = { 1000 };
    onsets[4000] = { 500 };
    cache.entries = cache.entries.set(
      test::id<audio_file_id>(3),
      audio_cache_entry{ audio_file_path::from_string("/a/3.wav"), audio_data_loading{} });
    e.selection = picked({ pick(0, 0, 0), pick(0, 0, 1), pick(0, 1, 0), pick(0, 2, 0) });
    auto const drawn = test::drawn_ids(d.a.generator, 4);

    auto const [a, after] = split();
    // Audio 1, 2 and 4 are analysed; audio 3 is still loading and never reaches the detector.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(spans(lane_of(a, 1, 0)),
              (std::vector<std::vector<double>>{
                { 0.0, 1.0, 0.0 }, { 1.0, 1.0, 0.5 }, { 4.0, 2.0, 1.0 }, { 6.0, 2.0, 2.0 } }));
    EXPECT_EQ(lane_of(a, 1, 1)[0].id, r2);
    EXPECT_EQ(lane_of(a, 1, 2)[0].id, r3);
    std::set<region_id> expected(drawn.begin(), drawn.end());
    expected.insert(r2);
    expected.insert(r3);
    EXPECT_EQ(selected_ids(after), expected);
    EXPECT_FALSE(selected_ids(after).count(r4));
}

TEST_F(splitting_by_onsets, a_region_picked_in_two_items_is_split_once)
{
    onsets[10000] = { 1000 };
    e.selection = picked({ pick(0, 0, 0), pick(2, 0, 0) });
    auto const [a, after] = split();
    // Both picks lead to the one region stored in section 1, so there is one analysis, two drawn
    // ids and one pick for each piece.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(lane_of(a, 1, 0).size(), 2u);
    EXPECT_EQ(a.generator, test::advanced(d.a.generator, 2));
    EXPECT_EQ(std::get<region_selection>(after.selection).regions.size(), 2u);
}

TEST_F(splitting_by_onsets, picks_of_regions_that_are_gone_fail)
{
    auto p = pick(0, 0, 0);
    p.region_id = test::id<region_id>(77);
    e.selection = picked({ p });
    // Section, track and index are valid here and only the id differs from the region found. The
    // second pick gets its valid id back, so that the missing section alone causes the other
    // error.
    test::expect_error_text<std::runtime_error>([&] { split(); }, "bad region pick!!!");
    p = pick(0, 0, 0);
    p.section_id = test::document::sec(9);
    e.selection = picked({ p });
    test::expect_error_text<std::out_of_range>([&] { split(); }, "key not found");
}

TEST_F(splitting_by_onsets, the_family_uses_the_installed_detector_and_none_finds_nothing)
{
    auto const action = split_regions_by_onsets{ 0.3 };
    auto const [whole, same] = apply(action);
    EXPECT_TRUE(whole == d.a);
    EXPECT_EQ(same, e);

    onsets[10000] = { 1000 };
    install_onset_detector(fake());
    auto const [a, after] = apply(action);
    // The installed detector is kept outside the fixture while its lambda points into it, so it is
    // removed before the test ends. The last check relies on this too: without a detector the
    // action changes nothing.
    install_onset_detector({});
    EXPECT_EQ(lane_of(a, 1, 0).size(), 2u);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(apply(action).first == d.a);
}

} // namespace
} // namespace zan::model
