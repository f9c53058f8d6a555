/*
 * Checks the undo history as a function from one value to the next: a test hands `update` a
 * history and an action and inspects what comes back, so an earlier history can serve as the start
 * of several branches. The fixture begins with one loaded document at time 0, and the tests add
 * records at times they choose, because time decides whether an edit joins the last entry or opens
 * a new one. Entries refer to one another by index through `undo` and `redo`, and an entry that
 * points at itself has nowhere to go. The selection lives in the editor beside the entries, and
 * some entries keep the pair from before and after.
 */
#include "model/app/history.hpp"

#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;

// Times are counted in microseconds because the merge limit is tested to the last one: 999'999
// still merges and 1'000'000 does not.
history_time at_us(std::int64_t us)
{
    return history_time{ std::chrono::microseconds{ us } };
}

// The plain edit of these tests. It touches the arrangement but records no selection, and its
// value tells later which entry is current.
edit_action bpm(double value)
{
    return arrangement_action{ change_bpm_action{ value, {} } };
}

// A history over a document of three tracks and three sections (timeline
// 1 2 3 of 4 s items) with r11 on track 0 at 0 s to 0.5 s; entry 0 is
// the loaded document "a.zan" at time 0.
struct history_fixture : ::testing::Test
{
    test::region_doc doc{ 3, 3, { 1, 2, 3 } };
    // Declared after `doc`, since its initializer adds the region to that document and members are
    // initialized in order of declaration.
    region_id r11 = doc.d.add_region(1, 0, 0.0, 0.5, 11);
    audio_cache cache;
    history h;

    history_fixture()
    {
        doc.refresh();
        // Entry 0 holds a copy of the document as it is at this moment, so the region has to be
        // added and the document refreshed first.
        h = apply(h, record_action{ loaded_action{ "a.zan", document() }, at_us(0) });
    }

    // Builds a new value from the current state of `doc`. A test that changes `doc.e` afterwards
    // must record a load again before `h` knows of it.
    document_t document() const { return { {}, doc.d.a, doc.e, "" }; }

    history apply(history from, history_action const& action) const
    {
        // Only the new history is kept of the pair that `update` returns. The clock stands still
        // at 123 us and stamps actions that bring no time of their own; those wrapped in a
        // `record_action` keep theirs.
        return update(std::move(from), action, cache, [] { return at_us(123); }).first;
    }

    history edit(history from, edit_action const& e, std::int64_t us) const
    {
        return apply(std::move(from), record_action{ e, at_us(us) });
    }

    // Sets the selection directly, past `update`, so that no entry is made and the next action
    // finds exactly this selection in the editor.
    static history with_selection(history x, selection s)
    {
        x.editor.selection = std::move(s);
        return x;
    }

    // One line for each entry, oldest first. A suffix such as [1] counts the records merged in
    // after the first, so two edits in one entry read as the later edit's text and [1].
    static std::vector<std::string> texts(history const& x)
    {
        std::vector<std::string> out;
        for (auto const& s : x.snapshots)
            out.push_back(describe(s));
        return out;
    }
};

TEST_F(history_fixture, queries_of_an_empty_history_and_of_a_single_root)
{
    history const empty;
    EXPECT_EQ(current_file_path(empty), "");
    EXPECT_EQ(current_arrangement(empty), arrangement{});
    EXPECT_FALSE(can_undo(empty));
    EXPECT_FALSE(can_redo(empty));

    EXPECT_EQ(current_file_path(h), "a.zan");
    EXPECT_EQ(current_arrangement(h), doc.d.a);
    EXPECT_FALSE(can_undo(h));
    EXPECT_FALSE(can_redo(h));

    // A bare record without a time is accepted as well, and takes the fixture's clock.
    auto const fresh = apply(empty, history_record{ clear_action{ util::random_engine{ 7 } } });
    EXPECT_EQ(texts(fresh), std::vector<std::string>{ "New document" });
    EXPECT_EQ(fresh.snapshots[0].time, at_us(123));
}

TEST_F(history_fixture, record_texts)
{
    // An empty path drops the colon and the name from the restored text, and a gesture step reads
    // like the edit it carries.
    std::vector<std::pair<history_record, std::string>> const cases{
        { clear_action{}, "New document" },
        { loaded_action{ "x.zan", {} }, "File loaded: x.zan" },
        { saved_action{ "y.zan", {}, {} }, "File saved as: y.zan" },
        { restored_action{ "", {}, {} }, "Document restored" },
        { restored_action{ "z.zan", {}, {} }, "Document restored: z.zan" },
        { gesture_action{ {}, bpm(90), 0 }, "Change bpm to: 90.00 bpm" },
    };
    for (auto const& [record, text] : cases)
        EXPECT_EQ(describe(record, doc.d.a), text);
}

TEST_F(history_fixture, edits_merge_within_a_second_of_the_last_record)
{
    // Two edits 0.5 s apart after the load: one entry of two records.
    auto x = edit(edit(h, bpm(100), 5'000'000), bpm(110), 5'500'000);
    EXPECT_EQ(texts(x),
              (std::vector<std::string>{ "File loaded: a.zan", "Change bpm to: 110.00 bpm [1]" }));

    struct row
    {
        // The gap runs from the first edit to the second, and `entries` counts what the two edits
        // add beside the loaded root.
        std::int64_t gap;
        std::size_t entries;
    };
    // The limit itself is excluded: 999'999 us leaves 2 snapshots and 1'000'000 us leaves 3. A
    // record 5 s earlier than the last one, as after a clock set back, merges too.
    for (auto const& r : { row{ 999'999, 1 }, row{ 1'000'000, 2 }, row{ -5'000'000, 1 } }) {
        auto const start = edit(h, bpm(100), 2'000'000);
        auto const next = edit(start, bpm(110), 2'000'000 + r.gap);
        EXPECT_EQ(next.snapshots.size(), 1u + r.entries) << r.gap;
    }

    // Edits every 0.6 s go on merging.
    auto chain = edit(h, bpm(100), 2'000'000);
    // The limit is measured from the last record, not from the first of the entry. The 20 edits
    // span 12 s, yet each comes 0.6 s after its predecessor, so all 21 records share one entry,
    // which carries the time of the newest: 2 s + 12 s = 14 s.
    for (int i = 1; i <= 20; ++i)
        chain = edit(chain, bpm(100 + i), 2'000'000 + 600'000 * i);
    EXPECT_EQ(chain.snapshots.size(), 2u);
    EXPECT_EQ(chain.snapshots[1].records.size(), 21u);
    EXPECT_EQ(chain.snapshots[1].time, at_us(14'000'000));

    // A step with a nil gesture id merges by time like a plain edit.
    auto const nil_step =
      apply(edit(h, bpm(80), 2'000'000),
            record_action{ gesture_action{ {}, bpm(90), 0 }, at_us(2'300'000) });
    EXPECT_EQ(texts(nil_step),
              (std::vector<std::string>{ "File loaded: a.zan", "Change bpm to: 90.00 bpm [1]" }));
}

TEST_F(history_fixture, a_first_edit_never_merges_into_a_document_entry)
{
    auto changed = document();
    // A tempo other than the 99 of the edit before the save, so the saved document differs from
    // the current entry.
    changed.arrangement.bpm = 77.0;
    auto const saved =
      apply(edit(h, bpm(99), 2'000'000),
            record_action{ saved_action{ "b.zan", changed, {} }, at_us(3'000'000) });
    auto const fresh =
      apply(h, record_action{ clear_action{ util::random_engine{ 7 } }, at_us(0) });
    auto const restored =
      apply(h, record_action{ restored_action{ "r.zan", changed, document() }, at_us(0) });
    struct row
    {
        const char* name;
        history start;
        history_time at;
    };
    // Every `at` is the time of the start's last record. The edit below comes 0.4 s later, well
    // within the merge limit, so time alone would have merged it.
    for (auto const& r : { row{ "loaded", h, at_us(0) },
                           row{ "saved elsewhere", saved, at_us(3'000'000) },
                           row{ "new", fresh, at_us(0) },
                           row{ "restored", restored, at_us(0) } }) {
        SCOPED_TRACE(r.name);
        auto const opened = current_arrangement(r.start);
        auto const x =
          apply(r.start, record_action{ bpm(55), r.at + std::chrono::milliseconds{ 400 } });
        ASSERT_EQ(x.snapshots.size(), r.start.snapshots.size() + 1);
        EXPECT_EQ(x.snapshots.back().records.size(), 1u);
        // This is what the separate entry is for: had the edit joined the document's entry, undo
        // could not bring back the document as it was opened.
        auto const back = apply(x, undo_action{});
        EXPECT_EQ(current_arrangement(back), opened);
        // The next edit merges as before.
        auto const next =
          apply(x, record_action{ bpm(56), r.at + std::chrono::milliseconds{ 800 } });
        // The second edit is 0.4 s after the first, and the entry it meets now holds an edit
        // rather than a document, so the usual merging applies.
        EXPECT_EQ(next.snapshots.size(), x.snapshots.size());
    }
}

TEST_F(history_fixture, an_edit_that_keeps_the_arrangement_adds_nothing_but_moves_the_editor)
{
    // A cursor at 1 s gives the selection something to stretch back from. The fixture's `h` was
    // recorded with the editor as it was before, hence the second load.
    doc.e.selection = test::cursor_at(doc.d.track_ids({ 0 }), at(1, 0, 1.0), 0);
    h = apply(h, record_action{ loaded_action{ "a.zan", document() }, at_us(0) });
    auto const x = edit(h, edit_selection_action{ select_to_timeline_start_action{} }, 5'000'000);
    // At 5 s the edit is too late to merge, so an unchanged list shows that an edit without effect
    // on the arrangement is not recorded at all, while its new selection still reaches the editor.
    EXPECT_EQ(x.snapshots, h.snapshots);
    EXPECT_TRUE(std::holds_alternative<time_selection>(x.editor.selection));
}

TEST_F(history_fixture, edits_of_families_other_than_the_arrangement_record_selections)
{
    auto const plain = edit(h, bpm(100), 5'000'000);
    EXPECT_FALSE(plain.snapshots[1].selections);

    auto const before =
      test::range_of(doc.d.track_ids({ 0 }), at(1, 0, 0.0), at(1, 0, 1.0), at(1, 0, 0.0), 0);
    auto start = with_selection(h, before);
    // The range from 0 s to 1 s covers r11, so the deletion changes the arrangement and makes an
    // entry. The range stays selected, which is why both halves of the stored pair are equal.
    auto const deleted = edit(start, edit_selection_action{ delete_selection_action{} }, 5'000'000);
    ASSERT_TRUE(deleted.snapshots[1].selections);
    EXPECT_EQ(deleted.snapshots[1].selections->first, before);
    EXPECT_EQ(deleted.snapshots[1].selections->second, before);

    // A tempo change merging into that entry records no selection and keeps
    // the entry's.
    auto const merged = edit(deleted, bpm(133), 5'500'000);
    ASSERT_EQ(merged.snapshots.size(), 2u);
    EXPECT_EQ(merged.snapshots[1].records.size(), 2u);
    EXPECT_EQ(merged.snapshots[1].selections, deleted.snapshots[1].selections);
}

TEST_F(history_fixture, undo_redo_and_jump_over_the_tree)
{
    // Entries 1 and 2; undo to 1; a new edit is entry 3 with undo 1.
    auto x = edit(edit(h, bpm(101), 2'000'000), bpm(102), 4'000'000);
    // From entry 1 the next edit opens a second branch. Entry 2 is not cut off; the new entry is
    // appended behind it and linked back to 1.
    x = apply(x, undo_action{});
    x = edit(x, bpm(103), 6'000'000);
    ASSERT_EQ(x.snapshots.size(), 4u);
    EXPECT_EQ(x.snapshots[3].undo, 1u);

    auto const back = apply(x, undo_action{});
    EXPECT_EQ(back.index, 1u);
    // Redo follows the branch used last: entry 1 now points at 3 and no longer at 2.
    EXPECT_EQ(back.snapshots[1].redo, 3u);
    EXPECT_EQ(current_arrangement(back).bpm, 101.0);
    EXPECT_EQ(apply(back, redo_action{}).index, 3u);

    // After undoing 3 -> 1 and a new edit: entry 4, entries 2 and 3 kept.
    auto const branch = edit(back, bpm(104), 8'000'000);
    ASSERT_EQ(branch.snapshots.size(), 5u);
    EXPECT_EQ(branch.snapshots[4].undo, 1u);
    EXPECT_EQ(branch.snapshots[1].redo, 4u);
    // Jumps go by index and not along the links, so they also reach entries that undo and redo
    // have left behind.
    EXPECT_EQ(current_arrangement(apply(branch, jump_action{ 3 })).bpm, 103.0);
    EXPECT_EQ(current_arrangement(apply(branch, jump_action{ 2 })).bpm, 102.0);

    // Ignored: a jump to the current entry or past the end, undo and redo
    // of an empty history.
    EXPECT_EQ(apply(branch, jump_action{ 4 }), branch);
    // The branch has 5 entries, so 4 is the last index and the current one, and 5 is the first
    // beyond the end.
    EXPECT_EQ(apply(branch, jump_action{ 5 }), branch);
    EXPECT_EQ(apply(history{}, undo_action{}), history{});
    EXPECT_EQ(apply(history{}, redo_action{}), history{});
}

TEST_F(history_fixture, a_relinked_take_keeps_its_new_place_through_undo_and_redo)
{
    auto const take = test::id<audio_file_id>(77);
    auto const old_path = audio_file_path{ local_file_path{ "/doc/recordings/Voice.wav" } };
    auto const new_path = audio_file_path{ local_file_path{ "/tmp/zantor/recordings/Voice.wav" } };
    auto const path_in = [&](history const& x, std::size_t entry) -> audio_file_path const* {
        // Gives a pointer into the entry's own map, null when the entry lacks the take. It must
        // not outlive the history passed in.
        return x.snapshots[entry].arrangement.audio_files.find(take);
    };
    // The take enters with entry 1 and is carried on into entry 2, while the root at 0 never had
    // it. The records are 2 s apart so that they stay separate entries.
    auto x = edit(h, arrangement_action{ add_recorded_audio_action{ take, old_path } }, 2'000'000);
    x = edit(x, bpm(101), 4'000'000);
    ASSERT_EQ(x.snapshots.size(), 3u);

    auto const relinked = apply(x, relink_recorded_audio_action{ take, new_path });
    // Recorded nowhere: the same entries, the same one current.
    ASSERT_EQ(relinked.snapshots.size(), 3u);
    EXPECT_EQ(relinked.index, 2u);
    // Relinking rewrites the path inside the stored entries instead of recording an edit. An edit
    // would change the current entry alone, and undo would bring the old path back.
    EXPECT_EQ(texts(relinked), texts(x));
    EXPECT_EQ(path_in(relinked, 0), nullptr);
    for (std::size_t entry : { 1u, 2u }) {
        ASSERT_NE(path_in(relinked, entry), nullptr);
        EXPECT_EQ(*path_in(relinked, entry), new_path) << entry;
    }
    auto const undone = apply(relinked, undo_action{});
    EXPECT_EQ(current_arrangement(undone).audio_files[take], new_path);
    EXPECT_EQ(current_arrangement(apply(undone, redo_action{})).audio_files[take], new_path);

    // An id no entry names changes nothing.
    EXPECT_EQ(apply(x, relink_recorded_audio_action{ test::id<audio_file_id>(78), new_path }), x);
}

TEST_F(history_fixture, redo_at_the_end_of_a_branch_applies_its_selection_again)
{
    auto const before =
      test::range_of(doc.d.track_ids({ 0 }), at(1, 0, 0.0), at(1, 0, 1.0), at(1, 0, 0.0), 0);
    auto x = with_selection(h, before);
    x = edit(x, edit_selection_action{ delete_selection_action{} }, 5'000'000);
    // The cleared selection stands for a user who has clicked elsewhere since. There is no later
    // entry to go to, so redo stays where it is and takes the second selection stored with the
    // entry.
    x = with_selection(x, empty_selection());
    auto const again = apply(x, redo_action{});
    EXPECT_EQ(again.index, x.index);
    EXPECT_EQ(again.editor.selection, before);
}

TEST_F(history_fixture, an_absolute_gesture_collects_in_one_entry_and_cancels_whole)
{
    auto const before =
      test::range_of(doc.d.track_ids({ 0 }), at(1, 0, 0.0), at(1, 0, 1.0), at(1, 0, 0.0), 0);
    auto start = with_selection(h, before);
    // An ordinary entry before the gesture, so that cancelling has an entry 1 to fall back to.
    start = edit(start, arrangement_action{ change_master_gain_action{ 0.5f } }, 5'000'000);
    auto const g = gesture_id{ util::uuid{ { 5, 5 } } };

    // Step k drags the range k/2 s later: absolute steps do not add up.
    auto x = start;
    // The steps are recorded at 15, 20, 25, 30 and 35 s. That is far beyond the merge limit, so it
    // is the shared gesture id that keeps them in one entry.
    for (int k = 1; k <= 5; ++k)
        x = apply(x,
                  record_action{ gesture_action{ g,
                                                 edit_selection_action{ move_selection_action{
                                                   0.0, 0.5 * k, 0, 0, true, false, before } },
                                                 0 },
                                 at_us(10'000'000 + 5'000'000 * k) });
    ASSERT_EQ(x.snapshots.size(), 3u);
    auto const& entry = x.snapshots[2];
    EXPECT_EQ(entry.records.size(), 5u);
    EXPECT_EQ(entry.gesture, g);
    auto const lane = doc.lane_of(entry.arrangement, 1, 0);
    ASSERT_EQ(lane.size(), 1u);
    // Each step is applied to the state before the gesture, so only the last offset counts: 2.5 s
    // at two beats a second is beat 5. Steps applied on top of one another would sum to 0.5 + 1 +
    // 1.5 + 2 + 2.5 = 7.5 s.
    EXPECT_DOUBLE_EQ(lane[0].start_time, 5.0); // 2.5 s, not 7.5 s
    ASSERT_TRUE(entry.selections);
    // The pair spans the whole gesture: the selection before its first step and the one after its
    // last.
    EXPECT_EQ(entry.selections->first, before);
    EXPECT_EQ(entry.selections->second, x.editor.selection);

    // A nil id never matches: the lookup gives the current state.
    EXPECT_EQ(current_arrangement_and_editor_for_gesture_absolute(x, {}, x.index, x.index).first,
              entry.arrangement);

    // Cancelling another gesture changes nothing; this one drops the entry.
    EXPECT_EQ(apply(x, cancel_gesture_action{ gesture_id{ util::uuid{ { 6, 6 } } } }), x);
    auto const cancelled = apply(x, cancel_gesture_action{ g });
    EXPECT_EQ(cancelled.snapshots.size(), 2u);
    EXPECT_EQ(cancelled.index, 1u);
    // Entry 1 must stop pointing at the dropped entry 2. It points at itself again, so nothing is
    // left to redo, and the editor gets back the selection from before the gesture.
    EXPECT_EQ(cancelled.snapshots[1].redo, 1u);
    EXPECT_EQ(cancelled.editor.selection, before);
}

TEST_F(history_fixture, a_drag_entry_names_the_movement_made_not_the_pointers)
{
    // r11 (0 to 0.5 s) dragged 0.4 s then 0.9 s: its start snaps to the
    // beats at 0.5 s and 1 s.
    auto const picked = selection{ doc.picked({ doc.pick(0, 0, 0) }) };
    auto const g = gesture_id{ util::uuid{ { 7, 7 } } };
    auto x = h;
    // The pointer ends at 0.9 s but the region lands on the beat at 1 s, and the entry's text has
    // to tell the latter. Both steps bring no time, so both get the fixture's clock.
    for (double to : { 0.4, 0.9 })
        x = apply(x,
                  gesture_action{ g,
                                  edit_selection_action{
                                    move_selection_action{ 0.0, to, 0, 0, false, false, picked } },
                                  0 });
    ASSERT_EQ(x.snapshots.size(), 2u);
    EXPECT_EQ(describe(x.snapshots[1]), "Move selection by 1.00s [1]");
    // Counted in beats: 1 s is two beats.
    EXPECT_DOUBLE_EQ(doc.lane_of(x.snapshots[1].arrangement, 1, 0).at(0).start_time, 2.0);
}

TEST_F(history_fixture, restoring_saving_and_loading)
{
    auto changed = document();
    changed.arrangement.bpm = 77.0;
    auto const restored =
      apply(history{}, record_action{ restored_action{ "r.zan", changed, document() }, at_us(9) });
    // The difference between the recovered document and the stored one is folded into the root as
    // a further record, so there is still a single entry.
    EXPECT_EQ(texts(restored), std::vector<std::string>{ "Document restored: r.zan [1]" });

    auto same = document();
    // Only the editor differs here. With equal arrangements the restoration reads like an ordinary
    // load, though the editor is still taken over.
    same.editor.selection = test::cursor_at(doc.d.track_ids({ 2 }), at(1, 0, 2.0), 2);
    auto const kept =
      apply(history{}, record_action{ restored_action{ "r.zan", same, document() }, at_us(9) });
    EXPECT_EQ(texts(kept), std::vector<std::string>{ "File loaded: r.zan" });
    EXPECT_EQ(kept.editor, same.editor);

    auto const saved_here =
      apply(h, record_action{ saved_action{ "a.zan", same, {} }, at_us(9'000'000) });
    // Saving under the current path with an unchanged arrangement leaves no trace in the entries,
    // but the editor saved with the document becomes the current one.
    EXPECT_EQ(saved_here.snapshots, h.snapshots);
    EXPECT_EQ(saved_here.editor, same.editor);
    auto const saved_elsewhere =
      apply(edit(h, bpm(99), 5'000'000),
            record_action{ saved_action{ "b.zan", changed, {} }, at_us(9'000'000) });
    ASSERT_EQ(saved_elsewhere.snapshots.size(), 3u);
    // An entry for a saved document is a root of its own: both links name the entry itself, so
    // undo stops there although entries 0 and 1 are still in the list.
    EXPECT_EQ(saved_elsewhere.snapshots[2].undo, 2u);
    EXPECT_EQ(saved_elsewhere.snapshots[2].redo, 2u);
    EXPECT_FALSE(can_undo(saved_elsewhere));

    // Loading over a history with edits leaves the loaded document alone.
    auto const reloaded =
      apply(saved_elsewhere, record_action{ loaded_action{ "c.zan", changed }, at_us(9'500'000) });
    ASSERT_EQ(reloaded.snapshots.size(), 1u);
    EXPECT_EQ(reloaded.index, 0u);
    // The old current entry linked to index 2. In a list of one entry the links have to be set to
    // 0, or they would lead past its end.
    EXPECT_EQ(reloaded.snapshots[0].undo, 0u);
    EXPECT_EQ(reloaded.snapshots[0].redo, 0u);
    EXPECT_EQ(texts(reloaded), std::vector<std::string>{ "File loaded: c.zan" });
    EXPECT_FALSE(can_undo(reloaded));
}

TEST_F(history_fixture, clearing_keeps_the_current_entry_alone)
{
    // Leaves entry 1 current, with an entry on either side, so that clearing has both an undo and
    // a redo to drop.
    auto x = apply(edit(edit(h, bpm(101), 2'000'000), bpm(102), 4'000'000), undo_action{});
    auto const cleared = apply(x, clear_history_action{});
    ASSERT_EQ(cleared.snapshots.size(), 1u);
    EXPECT_EQ(cleared.index, 0u);
    EXPECT_EQ(cleared.snapshots[0].undo, 0u);
    EXPECT_EQ(cleared.snapshots[0].redo, 0u);
    EXPECT_EQ(cleared.snapshots[0].arrangement, x.snapshots[1].arrangement);
    EXPECT_FALSE(can_undo(cleared));
    EXPECT_FALSE(can_redo(cleared));
    EXPECT_EQ(apply(history{}, clear_history_action{}), history{});

    // Cleared at the third entry, whose undo pointed at the second.
    auto const deep = edit(edit(h, bpm(101), 2'000'000), bpm(102), 4'000'000);
    // Makes sure the case is the intended one: a link of 1 kept unchanged would point outside the
    // list of one entry that clearing leaves.
    ASSERT_EQ(deep.snapshots[2].undo, 1u);
    auto const cleared_deep = apply(deep, clear_history_action{});
    ASSERT_EQ(cleared_deep.snapshots.size(), 1u);
    EXPECT_EQ(cleared_deep.snapshots[0].undo, 0u);
    EXPECT_EQ(cleared_deep.snapshots[0].redo, 0u);
    EXPECT_EQ(current_arrangement(cleared_deep).bpm, 102.0);
}

} // namespace
} // namespace zan::model
