/*
 * Runs the edits that delete, duplicate and change tracks on a small known arrangement, and checks
 * both halves of each result: the new arrangement and the new editor. An edit goes through
 * update() and hands back changed copies, so the starting state stays at hand as the value to
 * compare with. The tests put a selection into the fixture's editor first, because the edits of
 * selected tracks take their tracks from it. Tracks are then recognised by name and order, regions
 * by the numbers their ids were made from.
 */
#include "model/edit/edit_tracks.hpp"

#include "model/editor/selection_queries.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Tracks A to E; sections 1 and 2 on the list, each with a region on every
// track: at beat 2 of section 1 and beat 4 of section 2, 1 s long.
struct five
{
    document d{ 5, 2 };
    editor e;

    five()
    {
        // The iterator hides the type of the same name, so the lambda has to write model::track.
        // Names follow the track order: index 0 is A, index 4 is E.
        auto track = d.a.track_order.begin();
        for (char name = 'A'; name <= 'E'; ++name, ++track)
            d.a.tracks = d.a.tracks.update(*track, [&](model::track t) {
                t.name = std::string(1, name);
                return t;
            });
        // Ids 10 to 14 go to section 1 and 20 to 24 to section 2, so B's region in section 1 has
        // id 11, which the duplication test relies on.
        for (int t = 0; t < 5; ++t) {
            d.add_region(1, t, 2.0, 1.0, 10 + static_cast<std::uint64_t>(t));
            d.add_region(2, t, 4.0, 1.0, 20 + static_cast<std::uint64_t>(t));
        }
        // The list comes before the editor's timeline, because picks() looks its items up in that
        // timeline.
        d.set_timeline({ 1, 2 });
        e.timeline = d.timeline();
    }

    // The region of each listed track in item `item`.
    region_selection picks(std::uint64_t item, std::vector<std::int64_t> const& tracks) const
    {
        // Region index 0 is enough, as each lane here holds one region. insert() returns a new
        // set, so its result has to be assigned back.
        region_selection s;
        for (auto t : tracks)
            s.regions = s.regions.insert(pick_timeline(d.a, e.timeline.items, item, t, 0));
        return s;
    }

    std::pair<arrangement, editor> run(edit_tracks_action action) const
    {
        return update(d.a, e, std::move(action));
    }

    std::vector<std::string> names(arrangement const& a) const
    {
        std::vector<std::string> out;
        for (auto const& id : a.track_order)
            out.push_back(a.tracks.at(id).name);
        return out;
    }
};

TEST(edit_tracks, deleting_tracks_removes_them_and_takes_them_out_of_the_selection)
{
    five f;
    auto const gone = f.d.track_ids({ 0 });
    struct row
    {
        char const* what;
        selection before;
        selection after;
    };
    // The cursor, the time range and the picks on two tracks lose only A's share and keep their
    // positions. Where A's region was the whole selection, a cursor without tracks takes over at
    // the start of that region: beat 4 of section 2, which is item 1.
    std::vector<row> const rows{
        { "cursor",
          cursor{ f.d.track_ids({ 0, 1 }), at(1, 0, 3.0), 1 },
          cursor{ f.d.track_ids({ 1 }), at(1, 0, 3.0), 1 } },
        { "time",
          time_selection{ f.d.track_ids({ 0, 2 }), at(1, 0, 1.0), at(2, 1, 2.0), at(2, 1, 2.0), 2 },
          time_selection{ f.d.track_ids({ 2 }), at(1, 0, 1.0), at(2, 1, 2.0), at(2, 1, 2.0), 2 } },
        { "regions on two tracks", f.picks(1, { 0, 3 }), f.picks(1, { 3 }) },
        { "regions on the deleted track only", f.picks(1, { 0 }), cursor{ {}, at(2, 1, 4.0), 0 } },
        { "no regions", region_selection{}, cursor{} },
    };
    for (auto const& r : rows) {
        // run() leaves the fixture as it is, so each row starts again from A to E and only the
        // selection differs.
        f.e.selection = r.before;
        auto const [a, e] = f.run(delete_tracks_action{ gone });
        EXPECT_EQ(e.selection, r.after) << r.what;
        EXPECT_EQ(f.names(a), (std::vector<std::string>{ "B", "C", "D", "E" }));
        EXPECT_FALSE(a.tracks.count(f.d.tracks[0]));
        for (auto const& s : a.sections)
            EXPECT_FALSE(s.regions.count(f.d.tracks[0]));
        EXPECT_EQ(e.timeline, f.e.timeline); // the router's resync follows it
    }

    // B and C are selected through their regions. Both regions go with the tracks, so the cursor
    // lands where they began, at beat 2 of section 1.
    f.e.selection = f.picks(0, { 1, 2 });
    auto const [a, e] = f.run(delete_selected_tracks_action{});
    EXPECT_EQ(f.names(a), (std::vector<std::string>{ "A", "D", "E" }));
    EXPECT_EQ(e.selection, (selection{ cursor{ {}, at(1, 0, 2.0), 0 } }));
}

TEST(edit_tracks, duplicates_follow_the_last_selected_track_and_become_the_selection)
{
    five f;
    f.e.selection =
      time_selection{ f.d.track_ids({ 3, 1 }), at(1, 0, 1.0), at(1, 0, 3.0), at(1, 0, 1.0), 1 };
    auto const [a, e] = f.run(duplicate_selected_tracks_action{});
    // The copies go in below D, the last selected track at index 3, and push E to index 6. They
    // keep the track order although the selection names D first.
    EXPECT_EQ(f.names(a), (std::vector<std::string>{ "A", "B", "C", "D", "B 2", "D 2", "E" }));
    auto const copies = track_set{}.insert(a.track_order[4]).insert(a.track_order[5]);
    EXPECT_EQ(track_selection(e.selection), copies);
    auto const* range = std::get_if<time_selection>(&e.selection);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->start, at(1, 0, 1.0));
    // The anchor was 1, the index of B; it moves to 4, the index of B's copy.
    EXPECT_EQ(range->track_anchor, 4);
    // The copy of B carries B's regions under new ids.
    auto const& lane = a.sections.at(document::sec(1)).regions[a.track_order[4]];
    ASSERT_EQ(lane.size(), 1u);
    EXPECT_NE(lane[0].id, test::id<region_id>(11));
    EXPECT_EQ(lane[0].start_time, 2.0);
}

TEST(edit_tracks, duplicating_without_a_track_to_follow_changes_nothing)
{
    five f;
    auto const stray = test::id<track_id>(999);
    // The tracks are none, an unknown one, and C beside the unknown one. The last shows that one
    // existing track in the selection is not enough here.
    for (auto const& s : { selection{ cursor{ {}, at(1, 0, 1.0), 0 } },
                           selection{ cursor{ track_set{}.insert(stray), at(1, 0, 1.0), 0 } },
                           selection{ cursor{ f.d.track_ids({ 2 }).insert(stray), {}, 0 } } }) {
        f.e.selection = s;
        auto const [a, e] = f.run(duplicate_selected_tracks_action{});
        EXPECT_EQ(a, f.d.a);
        EXPECT_EQ(e, f.e);
    }
}

TEST(edit_tracks, changes_apply_to_the_selected_tracks_or_to_all)
{
    five f;
    f.e.selection = f.picks(0, { 1, 3 });
    auto gains = [&](arrangement const& a) {
        std::vector<float> out;
        for (auto const& id : a.track_order)
            out.push_back(a.tracks.at(id).gain);
        return out;
    };
    auto const [some, e1] = f.run(change_selected_tracks_action{ {}, change_gain_action{ 0.5f } });
    EXPECT_EQ(gains(some), (std::vector<float>{ 1.0f, 0.5f, 1.0f, 0.5f, 1.0f }));
    EXPECT_EQ(e1, f.e);
    // Starts from the fixture's arrangement again and not from `some`, so the gains of the first
    // change play no part.
    auto const [all, e2] = f.run(change_all_tracks_action{ {}, change_gain_action{ 0.25f } });
    EXPECT_EQ(gains(all), std::vector<float>(5, 0.25f));
    EXPECT_EQ(e2, f.e);
}

TEST(edit_tracks, undo_texts)
{
    // An empty arrangement will do: these texts depend on the action alone, and for a change also
    // on whether it goes to the selection or to all tracks.
    arrangement const a;
    struct row
    {
        edit_tracks_action action;
        std::string text;
    };
    for (auto const& r :
         std::vector<row>{ { delete_tracks_action{}, "Delete tracks" },
                           { delete_selected_tracks_action{}, "Delete selected tracks" },
                           { duplicate_selected_tracks_action{}, "Duplicate selected tracks" },
                           { change_selected_tracks_action{ {}, change_panning_action{ 0.5f } },
                             "Change panning for track selection" },
                           { change_all_tracks_action{ {}, change_gain_action{ 0.5f } },
                             "Change track gain for all tracks" },
                           { change_all_tracks_action{ {}, change_audio_inputs_action{} },
                             "Change track audio inputs for all tracks" },
                           { change_selected_tracks_action{ {}, change_name_action{ "X" } },
                             "Change track name to X for track selection" } })
        EXPECT_EQ(describe(r.action, a), r.text);
}

} // namespace
} // namespace zan::model
