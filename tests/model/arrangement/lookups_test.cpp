/*
 * Covers the lookups on an arrangement and the helpers that add or copy its tracks and audio files
 * and name its items. A shared fixture builds three tracks and two sections, and each test gets a
 * fresh one, so tests may change it freely. The helpers return a changed arrangement and leave
 * their argument alone, which lets a test call several of them on the same starting point. New ids
 * come from the generator stored in the arrangement, so comparing whole arrangements also shows
 * whether an id was drawn.
 */
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/names.hpp"
#include "model/naming.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

// Changes the arrangement passed in and returns a copy of the section. Table and order must both
// be updated, since one holds the sections and the other their sequence. Later updates of the
// table do not reach the returned copy.
section add_section(arrangement& a, std::string name)
{
    auto s = section{};
    s.id = section_id::generate(a.generator);
    s.name = std::move(name);
    s.duration = 16.0;
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    return s;
}

// Draws three ids from the arrangement's generator but does not store the region; the caller puts
// it into a lane. The audio and linked ids are filled so that a copy which lost or renewed them
// would be noticed.
region generated_region(arrangement& a, double start)
{
    auto r = region{};
    r.id = region_id::generate(a.generator);
    r.audio_id = audio_file_id::generate(a.generator);
    r.linked_region_id = region_id::generate(a.generator);
    r.start_time = start;
    r.duration_raw = 1.0;
    r.probability = 50.0f;
    return r;
}

// Three tracks 001 to 003 and two sections.
class three_tracks : public ::testing::Test
{
  protected:
    three_tracks()
    {
        a.bpm = 120.0;
        // Each call appends one track, so positions 0, 1 and 2 carry the names 001, 002 and 003.
        for (int i = 0; i < 3; ++i)
            a = add_track(a);
        first = a.track_order[0];
        second = a.track_order[1];
        third = a.track_order[2];
        intro = add_section(a, "intro");
        verse = add_section(a, "verse");
    }

    arrangement a;
    track_id first, second, third;
    section intro, verse;
    // A fixed id that is not drawn from the generator and belongs to none of the three tracks.
    track_id unknown{ util::uuid{ { 42, 42 } } };
};

TEST_F(three_tracks, tempo_and_signature_of_a_section_fall_back_to_the_arrangement)
{
    // This copy is never put back into the arrangement: the lookup reads the section it is given
    // and turns to the arrangement just for values the section lacks.
    auto own = intro;
    own.bpm = 90.0;
    own.signature = signature{ 3, 4 };
    EXPECT_EQ(get_bpm(a, own), 90.0);
    EXPECT_EQ(get_bpm(a, intro), 120.0);
    EXPECT_EQ(get_signature(a, own), (signature{ 3, 4 }));
    EXPECT_EQ(get_signature(a, intro), (signature{ 4, 4 }));

    // The fallback is resolved at each call, so a section without its own tempo follows the change
    // at once.
    a.bpm = 100.0;
    EXPECT_EQ(get_bpm(a, own), 90.0);
    EXPECT_EQ(get_bpm(a, intro), 100.0);
}

TEST_F(three_tracks, track_positions)
{
    using ids = persist::set<track_id>;
    EXPECT_EQ(find_track(a, first), 0);
    EXPECT_EQ(find_track(a, third), 2);
    EXPECT_EQ(find_track(a, unknown), -1);

    EXPECT_EQ(find_first_track(a, ids{ second, third }), 1);
    // An unknown id counts as position -1, and the smallest position wins, so one stale id hides
    // the known tracks in the set.
    EXPECT_EQ(find_first_track(a, ids{ third, unknown }), -1);
    EXPECT_EQ(find_first_track(a, ids{ unknown }), -1);
    EXPECT_EQ(find_first_track(a, ids{}), -1);

    EXPECT_EQ(find_last_track(a, ids{ first, third }), 2);
    EXPECT_EQ(find_last_track(a, ids{ second, unknown }), 1);
    // The largest position wins here, but with no known id the result is 0, while an empty set
    // gives -1. A result of 0 therefore does not prove that the first track is in the set.
    EXPECT_EQ(find_last_track(a, ids{ unknown }), 0);
    EXPECT_EQ(find_last_track(a, ids{}), -1);
}

TEST_F(three_tracks, added_tracks_are_numbered_and_placed)
{
    EXPECT_EQ(a.tracks.at(first).name, "001");
    EXPECT_EQ(a.tracks.at(third).name, "003");
    EXPECT_EQ(a.tracks.at(first), (track{ .id = first, .name = "001" }));

    auto front = add_track(a, 0);
    EXPECT_EQ(front.track_order.size(), 4u);
    EXPECT_EQ(front.tracks.at(front.track_order[0]).name, "004");
    EXPECT_EQ(front.track_order[1], first);

    // An index beyond the end appends. The fixture itself still has three tracks, so the new one
    // is again 004.
    auto past_end = add_track(a, 99);
    EXPECT_EQ(past_end.tracks.at(past_end.track_order[3]).name, "004");
    EXPECT_EQ(past_end.track_order[0], first);
    // A negative index must not place the new track at the front.
    auto negative = add_track(a, -1);
    EXPECT_EQ(negative.track_order[0], first);
    EXPECT_EQ(negative.track_order.size(), 4u);

    // The number follows the highest name, not the count or the gaps.
    a.tracks = a.tracks.erase(second);
    a.track_order = a.track_order.erase(1);
    EXPECT_EQ(find_new_track_name(a), "004");
}

TEST_F(three_tracks, get_or_add_track_adds_tracks_up_to_the_index)
{
    // A negative index means no track: nothing is added and the id is nil.
    auto const [unchanged, nil] = get_or_add_track(a, -1);
    EXPECT_EQ(unchanged, a);
    EXPECT_TRUE(nil.is_nil());

    auto const [same, existing] = get_or_add_track(a, 1);
    EXPECT_EQ(same, a);
    EXPECT_EQ(existing, second);

    // Three tracks exist, so index 4 needs two more: 004 at position 3 and 005 at position 4. The
    // id returned is that of the last one.
    auto const [grown, added] = get_or_add_track(a, 4);
    ASSERT_EQ(grown.track_order.size(), 5u);
    EXPECT_EQ(grown.track_order[4], added);
    EXPECT_EQ(grown.tracks.at(grown.track_order[3]).name, "004");
    EXPECT_EQ(grown.tracks.at(added).name, "005");
    EXPECT_EQ(grown.tracks.size(), 5u);

    // Indexes come from stored picks and peers: past what a document holds,
    // nothing is added.
    for (auto const index : { max_track_count, std::numeric_limits<std::int64_t>::max() }) {
        try {
            (void)get_or_add_track(a, index);
            // Records the failure without leaving the loop, so the second index is tried as well.
            ADD_FAILURE() << index << " accepted";
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string{ e.what() }, "out of range");
        }
    }
}

TEST_F(three_tracks, get_or_add_audio_reuses_an_equal_path_without_drawing)
{
    auto const path = audio_file_path::from_string("/music/kick.wav");
    auto const [once, id] = get_or_add_audio(a, path);
    EXPECT_EQ(once.audio_files.size(), 1u);
    EXPECT_EQ(once.audio_file_order.size(), 1u);
    EXPECT_NE(once.generator, a.generator);

    // The path is built anew, so it has to be matched by value. Equality of the whole arrangements
    // covers the generator too, hence no id may be drawn for a known file.
    auto const [twice, same_id] =
      get_or_add_audio(once, audio_file_path::from_string("/music/kick.wav"));
    EXPECT_EQ(same_id, id);
    EXPECT_EQ(twice, once);

    auto const [other, other_id] =
      get_or_add_audio(once, audio_file_path::from_string("/music/snare.wav"));
    EXPECT_NE(other_id, id);
    EXPECT_EQ(other.audio_file_order.size(), 2u);
    EXPECT_EQ(other.audio_file_order[1], other_id);
}

TEST_F(three_tracks, duplicated_track_gets_numbered_name_and_fresh_region_ids)
{
    a.tracks = a.tracks.update(second, [](track t) {
        t.name = "take";
        t.gain = 0.5f;
        t.audio_inputs = channel_list{ 3 };
        return t;
    });
    // Built before the update so that the copied lane can be compared with it region by region.
    auto const lane_of_second =
      lane{ generated_region(a, 0.0), generated_region(a, 2.0), generated_region(a, 5.0) };
    a.sections = a.sections.update(intro.id, [&](section s) {
        s.regions =
          s.regions.set(second, lane_of_second).set(first, lane{ generated_region(a, 1.0) });
        return s;
    });
    a.sections = a.sections.update(verse.id, [&](section s) {
        s.regions = s.regions.set(first, lane{ generated_region(a, 3.0) });
        return s;
    });
    auto const copy_id = track_id::generate(a.generator);

    // The id of the copy is chosen by the caller, and the new track goes into the table but not
    // into track_order; giving it a position is left to the caller.
    auto const result = duplicate_track(a, second, copy_id);

    auto const& copy = result.tracks.at(copy_id);
    EXPECT_EQ(copy.name, "take 2");
    EXPECT_EQ(copy.gain, 0.5f);
    EXPECT_EQ(copy.audio_inputs, channel_list{ 3 });
    EXPECT_EQ(result.track_order, a.track_order);

    // Replays the generator: one region id per region in lane order, with every other field kept,
    // including the audio and linked ids. The verse has no lane for this track, so it stays equal
    // and uses no draws.
    auto engine = a.generator;
    auto const& copied_lane = result.sections.at(intro.id).regions.at(copy_id);
    ASSERT_EQ(copied_lane.size(), lane_of_second.size());
    for (std::size_t i = 0; i < copied_lane.size(); ++i) {
        auto expected = lane_of_second[i];
        expected.id = region_id::generate(engine);
        EXPECT_EQ(copied_lane[i], expected);
    }
    EXPECT_EQ(result.generator, engine);
    EXPECT_EQ(result.sections.at(verse.id), a.sections.at(verse.id));

    // The name "take" has no number, so counting starts at 2; "take 2" is taken by the first copy
    // and the second becomes "take 3".
    auto const again = duplicate_track(result, second, track_id::generate(engine));
    EXPECT_EQ(again.tracks.size(), 5u);
    EXPECT_TRUE(is_name_available(result.tracks, "take 3"));
    EXPECT_FALSE(is_name_available(again.tracks, "take 3"));
}

TEST_F(three_tracks, duplicating_an_unknown_track_throws_key_not_found)
{
    try {
        duplicate_track(a, unknown, track_id::generate(a.generator));
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        // The text is checked as well because get_or_add_track throws the same exception type with
        // another message.
        EXPECT_STREQ(e.what(), "key not found");
    }
}

TEST_F(three_tracks, combined_section_names_are_numbered_when_taken)
{
    using ids = persist::flex_vector<section_id>;
    EXPECT_EQ(combine_sections_names(a, ids{ intro.id, verse.id }), "intro + verse");
    // A single section joins to its own name, which is taken by that very section, so it is
    // numbered.
    EXPECT_EQ(combine_sections_names(a, ids{ verse.id }), "verse (2)");
    // One id that is not found empties the whole name instead of being skipped.
    EXPECT_EQ(combine_sections_names(a, ids{ intro.id, section_id{} }), "");
    EXPECT_EQ(combine_sections_names(a, ids{}), "");

    add_section(a, "intro + verse");
    add_section(a, "intro + verse (2)");
    EXPECT_EQ(combine_sections_names(a, ids{ intro.id, verse.id }), "intro + verse (3)");
    add_section(a, "");
    // The empty name goes through the same check as the others: once a section bears it, the
    // suffix is added to nothing and the leading blank remains.
    EXPECT_EQ(combine_sections_names(a, ids{}), " (2)");
}

TEST_F(three_tracks, new_and_copied_items_get_unique_names)
{
    EXPECT_EQ(find_new_form_name(a), "form 001");
    EXPECT_EQ(find_new_section_name(a), "section 001");
    add_section(a, "section 999");
    // Numbers are padded to three digits but not cut, so 999 is followed by 1000.
    EXPECT_EQ(find_new_section_name(a), "section 1000");
    EXPECT_EQ(assign_number_to_name(a.sections, "intro"), "intro 2");
    EXPECT_EQ(assign_number_to_name(a.sections, "section 999"), "section 1000");

    auto f = form{};
    f.id = form_id::generate(a.generator);
    f.name = "form 001";
    a.forms = a.forms.insert(f);
    EXPECT_EQ(find_new_form_name(a), "form 002");
    EXPECT_EQ(assign_number_to_name(a.forms, "form 001"), "form 002");
    // Counting starts at the copied name's own number and passes the taken 002 and 003.
    EXPECT_EQ(assign_number_to_name(a.tracks, "001"), "004");
}

} // namespace
} // namespace zan::model
