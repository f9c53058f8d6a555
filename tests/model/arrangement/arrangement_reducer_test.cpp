/*
 * Checks the reducer of the arrangement document, which takes a document and an action and returns
 * the changed document. The tests build small documents with numbered ids, apply actions and
 * compare the parts that should and should not change. Where an action makes new ids, a test
 * copies the document's random generator first and draws from the copy in the order the reducer
 * must use, which gives the expected ids. Documents are values, so one starting document serves
 * several separate edits, and it must still be intact after an edit that throws.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/move_selected_items.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using namespace model::test;

// Passes for E or a type derived from it, and the text must match in full. An exception of another
// type leaves the function and fails the test through the framework.
template<typename E>
void expect_throws_with(arrangement const& a,
                        arrangement_action const& action,
                        std::string const& text)
{
    try {
        (void)update(a, action);
        ADD_FAILURE() << "expected " << text;
    } catch (E const& e) {
        EXPECT_EQ(std::string{ e.what() }, text);
    }
}

// Sections 1..3 on the timeline; section 1 has its own tempo and signature.
arrangement settings_document()
{
    // The arguments count sections, tracks and forms. Ids start at 1 and timeline positions at 0,
    // so position 0 holds section 1.
    auto a = make_arrangement(3, 0, 1);
    a.bpm = 120.0;
    // The map is persistent: update() returns a new one, and without the assignment the change
    // would be lost.
    a.sections = a.sections.update(sid(1), [](section s) {
        s.bpm = 90.0;
        s.signature = signature{ 7, 8 };
        return s;
    });
    return a;
}

class document_settings : public ::testing::Test
{
  protected:
    arrangement a = settings_document();
};

TEST_F(document_settings, tempo_goes_to_locked_sections_and_through_unlocked_ones)
{
    // No positions selected: the document's tempo changes, and section 1 keeps its own 90.
    auto const global = update(a, change_bpm_action{ 100.0, {} });
    EXPECT_EQ(global.bpm, 100.0);
    EXPECT_EQ(global.sections, a.sections);

    // Position 0 has a tempo of its own and takes the 100. Position 1 has none, so it stays
    // without one and the value goes through to the document.
    auto const mixed = update(a, change_bpm_action{ 100.0, { 0, 1 } });
    EXPECT_EQ(mixed.sections.at(sid(1)).bpm, 100.0);
    EXPECT_FALSE(mixed.sections.at(sid(2)).bpm);
    EXPECT_EQ(mixed.bpm, 100.0);

    // With nothing but locked sections selected, the document's tempo stays at 120.
    auto const locked_only = update(a, change_bpm_action{ 100.0, { 0 } });
    EXPECT_EQ(locked_only.sections.at(sid(1)).bpm, 100.0);
    EXPECT_EQ(locked_only.bpm, 120.0);

    auto const sig = update(a, change_signature_action{ signature{ 3, 4 }, { 0 } });
    EXPECT_EQ(sig.sections.at(sid(1)).signature, (signature{ 3, 4 }));
    EXPECT_EQ(sig.signature, (signature{ 4, 4 }));
    // Position 2 is section 3, which has no signature of its own, so the document takes the 3/4.
    EXPECT_EQ(update(a, change_signature_action{ signature{ 3, 4 }, { 2 } }).signature,
              (signature{ 3, 4 }));
}

TEST_F(document_settings, tempos_outside_the_offered_range_are_refused)
{
    auto const inf = std::numeric_limits<double>::infinity();
    struct row
    {
        double bpm;
        char const* text;
    };
    // The accepted range is 1 to 999 with both ends. NaN fails every ordered comparison, so a
    // check for "below 1 or above 999" would let it through; the check has to ask whether the
    // value lies inside.
    for (auto const& r : { row{ 0.0, "invalid bpm: 0" },
                           row{ -1.0, "invalid bpm: -1" },
                           row{ 0.999, "invalid bpm: 0.999" },
                           row{ 999.001, "invalid bpm: 999.001" },
                           row{ 1e5, "invalid bpm: 100000" },
                           row{ 1e308, "invalid bpm: 1e+308" },
                           row{ inf, "invalid bpm: inf" },
                           row{ std::nan(""), "invalid bpm: nan" } }) {
        SCOPED_TRACE(r.text);
        expect_throws_with<std::invalid_argument>(a, change_bpm_action{ r.bpm, {} }, r.text);
        // The same refusal on the other path, where the value would go to section 1 and not to the
        // document.
        expect_throws_with<std::invalid_argument>(a, change_bpm_action{ r.bpm, { 0 } }, r.text);
    }
    // The ends of the range are offered.
    EXPECT_EQ(update(a, change_bpm_action{ 1.0, {} }).bpm, 1.0);
    EXPECT_EQ(update(a, change_bpm_action{ 999.0, { 0 } }).sections.at(sid(1)).bpm, 999.0);
}

TEST_F(document_settings, locks_give_or_take_a_sections_own_value)
{
    // Locking fills in the document's 120 where a section has no tempo, and leaves the 90 of
    // section 1 alone.
    auto const locked = update(a, change_bpm_lock_action{ true, { 0, 1 } });
    EXPECT_EQ(locked.sections.at(sid(1)).bpm, 90.0); // keeps its own
    EXPECT_EQ(locked.sections.at(sid(2)).bpm, 120.0);
    EXPECT_EQ(locked.bpm, 120.0);

    // Unlocking drops the section's value, so its 90 is gone and a later lock would take the
    // document's tempo.
    auto const unlocked = update(locked, change_bpm_lock_action{ false, { 0 } });
    EXPECT_FALSE(unlocked.sections.at(sid(1)).bpm);
    EXPECT_EQ(unlocked.sections.at(sid(2)).bpm, 120.0);

    auto const sig = update(a, change_signature_lock_action{ true, { 2 } });
    EXPECT_EQ(sig.sections.at(sid(3)).signature, (signature{ 4, 4 }));
    EXPECT_FALSE(
      update(a, change_signature_lock_action{ false, { 0 } }).sections.at(sid(1)).signature);
}

TEST_F(document_settings, positions_past_the_timeline_throw)
{
    // Position 0 is valid and 3 is one past the last of three sections, so each action fails after
    // it has met a good position.
    auto const past = timeline_positions{ 0, 3 };
    for (auto const& action : std::vector<arrangement_action>{
           change_bpm_action{ 100.0, past },
           change_signature_action{ signature{ 3, 4 }, past },
           change_bpm_lock_action{ true, past },
           change_signature_lock_action{ true, past },
           delete_sections_action{ past },
         }) {
        expect_throws_with<std::out_of_range>(a, action, "out of range");
    }
    // The first position was applied before the failure; none of it may reach
    // storage that the caller's value shares.
    EXPECT_EQ(a, settings_document());
}

TEST_F(document_settings, master_and_meta_values_are_stored)
{
    // Each step starts from the result of the one before, so the checks also show that no action
    // resets what another stored.
    auto b = update(a, change_master_gain_action{ 0.5f });
    b = update(b, change_master_panning_action{ -0.25f });
    b = update(b, change_artist_name_action{ "Ann" });
    b = update(b, change_track_title_action{ "Tide" });
    EXPECT_EQ(b.master_gain, 0.5f);
    EXPECT_EQ(b.master_panning, -0.25f);
    EXPECT_EQ(b.meta, (meta{ "Ann", "Tide" }));
}

TEST(arrangement_reducer, audio_files_keep_their_order_complete)
{
    auto a = make_arrangement(1, 1, 1);
    auto const p = audio_file_path{ local_file_path{ "/a.wav" } };
    auto const q = audio_file_path{ local_file_path{ "/b.wav" } };

    // A copy, so that drawing the expected id here leaves the document's generator where it was.
    auto engine = a.generator;
    auto const first = audio_file_id::generate(engine);
    a = update(a, add_audio_action{ p });
    auto const after_first = a.generator;
    a = update(a, add_audio_action{ p });
    // Adding a path that is already listed draws no id, and the file is not listed twice.
    EXPECT_EQ(a.generator, after_first);
    EXPECT_EQ(a.audio_files, (persist::map<audio_file_id, audio_file_path>{ { first, p } }));
    EXPECT_EQ(a.audio_file_order, list_of<audio_file_id>({ first }));

    a = update(a, add_recorded_audio_action{ aid(5), q });
    // A recorded file brings its own id. Using the id again replaces the path and keeps its place
    // in the order, even though `p` is already listed under `first`: here the id decides, not the
    // path.
    a = update(a, add_recorded_audio_action{ aid(5), p });
    EXPECT_EQ(a.audio_files.at(aid(5)), p);
    EXPECT_EQ(a.audio_file_order, list_of<audio_file_id>({ first, aid(5) }));

    // A relink of an id the document lacks writes it and lists it.
    a = update(a, relink_audio_action{ aid(7), q });
    EXPECT_EQ(a.audio_files.at(aid(7)), q);
    EXPECT_EQ(a.audio_file_order, list_of<audio_file_id>({ first, aid(5), aid(7) }));
    a = update(a, relink_audio_action{ first, q });
    EXPECT_EQ(a.audio_file_order, list_of<audio_file_id>({ first, aid(5), aid(7) }));

    // Each id comes with a pair of paths, and the second is the one stored.
    a = update(a, relink_audio_files_action{ { { aid(5), { p, local_file_path{ "/c.wav" } } } } });
    EXPECT_EQ(a.audio_files.at(aid(5)), audio_file_path{ local_file_path{ "/c.wav" } });
    EXPECT_EQ(a.audio_file_order, list_of<audio_file_id>({ first, aid(5), aid(7) }));

    // So does a relink of several files naming one the document lacks.
    auto const relinked =
      update(a,
             relink_audio_files_action{ { { aid(8), { p, local_file_path{ "/d.wav" } } },
                                          { aid(7), { q, local_file_path{ "/e.wav" } } } } });
    EXPECT_EQ(relinked.audio_files.at(aid(8)), audio_file_path{ local_file_path{ "/d.wav" } });
    EXPECT_EQ(relinked.audio_files.at(aid(7)), audio_file_path{ local_file_path{ "/e.wav" } });
    // The unknown id 8 joins at the end, while 7 keeps its place although the action names it too.
    EXPECT_EQ(relinked.audio_file_order, list_of<audio_file_id>({ first, aid(5), aid(7), aid(8) }));

    // Gives section 1 a region that plays file 5, to see what removing the file does to it.
    a.sections = a.sections.update(sid(1), [](section s) {
        s.regions = { { tid(1), lane{ make_region(rid(1), aid(5)) } } };
        return s;
    });
    auto const removed = update(a, remove_audio_action{ aid(5) });
    EXPECT_FALSE(removed.audio_files.count(aid(5)));
    EXPECT_EQ(removed.audio_file_order, list_of<audio_file_id>({ first, aid(7) }));
    // The region still names the removed file; removal does not search the sections.
    EXPECT_EQ(removed.sections, a.sections);
    EXPECT_EQ(update(removed, remove_audio_action{ aid(5) }), removed);
}

TEST(arrangement_reducer, tracks_are_added_removed_and_moved)
{
    auto a = make_arrangement(2, 3, 0);
    // Track 2 has a lane with a region and track 3 an empty lane, so that removal is seen to work
    // by track and not by content.
    a.sections = a.sections.update(sid(1), [](section s) {
        s.regions = { { tid(2), lane{ make_region(rid(1), aid(1)) } }, { tid(3), lane{} } };
        return s;
    });

    auto engine = a.generator;
    auto const added = track_id::generate(engine);
    auto const with_new = update(a, add_track_action{ 0 });
    EXPECT_EQ(with_new.track_order, list_of<track_id>({ added, tid(1), tid(2), tid(3) }));
    EXPECT_EQ(with_new.tracks.at(added).name, "001");

    auto const removed = update(a, remove_track_action{ tid(2) });
    EXPECT_EQ(removed.track_order, list_of<track_id>({ tid(1), tid(3) }));
    EXPECT_FALSE(removed.tracks.count(tid(2)));
    // The lane of the removed track goes with it, and the empty lane of track 3 stays.
    EXPECT_EQ(removed.sections.at(sid(1)).regions, (lanes{ { tid(3), lane{} } }));
    EXPECT_EQ(update(a, remove_track_action{ tid(9) }), a);

    // The unknown track 9 is passed over, and the two known ones are still removed.
    auto const both = update(a, remove_tracks_action{ { tid(2), tid(3), tid(9) } });
    EXPECT_EQ(both.track_order, list_of<track_id>({ tid(1) }));
    EXPECT_TRUE(both.sections.at(sid(1)).regions.empty());

    struct move_row
    {
        std::uint64_t from, to;
        std::vector<track_id> order;
    };
    // `to` names a gap in the list as it was before the move. From 0 to 2 puts track 1 in front of
    // track 3, giving 2, 1, 3. A track dropped at the gap on either side of itself stays put, as
    // in 1 to 1 and 0 to 1, and a gap past the end, such as 4, means the end.
    for (auto const& r : std::vector<move_row>{ { 0, 2, { tid(2), tid(1), tid(3) } },
                                                { 0, 3, { tid(2), tid(3), tid(1) } },
                                                { 2, 0, { tid(3), tid(1), tid(2) } },
                                                { 0, 4, { tid(2), tid(3), tid(1) } },
                                                { 1, 1, { tid(1), tid(2), tid(3) } },
                                                { 0, 1, { tid(1), tid(2), tid(3) } } }) {
        EXPECT_EQ(update(a, move_track_action{ r.from, r.to }).track_order, list_of(r.order))
          << r.from << " -> " << r.to;
    }
    // A source past the end is an error, unlike a target past the end.
    expect_throws_with<std::out_of_range>(a, move_track_action{ 3, 0 }, "out of range");
}

TEST(arrangement_reducer, duplicated_tracks_follow_the_index_in_list_order)
{
    auto a = make_arrangement(2, 4, 0);
    // Section 2 alone has regions on track 1, so copying that track draws one track id and two
    // region ids.
    a.sections = a.sections.update(sid(2), [](section s) {
        s.regions = { { tid(1),
                        lane{ make_region(rid(1), aid(1), 0), make_region(rid(2), aid(1), 4) } } };
        return s;
    });

    // Draws: the copy of track 1, its two regions, then the copy of track 3.
    auto engine = a.generator;
    // The order of these draws is part of the check: another order in the reducer would hand out
    // the same ids to different things.
    auto const t1_copy = track_id::generate(engine);
    auto const r1_copy = region_id::generate(engine);
    auto const r2_copy = region_id::generate(engine);
    auto const t3_copy = track_id::generate(engine);

    auto const result =
      update(a, duplicate_tracks_action{ list_of<track_id>({ tid(1), tid(3) }), 2 });
    // The copies stand together behind the track at index 2, in the order in which they were
    // listed.
    EXPECT_EQ(result.track_order,
              list_of<track_id>({ tid(1), tid(2), tid(3), t1_copy, t3_copy, tid(4) }));
    EXPECT_EQ(result.tracks.at(t1_copy).name, "t5"); // t1 counts on past t2 to t4
    // Counting on from t3, t4 is taken and t5 has just gone to the first copy.
    EXPECT_EQ(result.tracks.at(t3_copy).name, "t6");
    // Equal generators mean exactly the four draws above and no others.
    EXPECT_EQ(result.generator, engine);
    auto const& copied = result.sections.at(sid(2)).regions.at(t1_copy);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].id, r1_copy);
    EXPECT_EQ(copied[1].id, r2_copy);

    // An unknown track makes the whole action fail here, where removing tracks passes over it.
    expect_throws_with<std::out_of_range>(
      a, duplicate_tracks_action{ list_of<track_id>({ tid(1), tid(9) }), 0 }, "key not found");
}

TEST(arrangement_reducer, first_section_gets_start_weight_100)
{
    auto a = make_arrangement(0, 0, 2);
    auto engine = a.generator;
    auto const first = section_id::generate(engine);
    auto const second = section_id::generate(engine);

    a = update(a, add_section_action{});
    EXPECT_EQ(a.section_order, list_of<section_id>({ first }));
    EXPECT_EQ(a.sections.at(first), make_section(first, "section 001", 16.0));
    // The weight goes to the current form, which is form 1; form 2 stays without one.
    EXPECT_EQ(a.forms.at(fid(1)).start_probabilities,
              (persist::map<section_id, float>{ { first, 100.0f } }));
    EXPECT_TRUE(a.forms.at(fid(2)).start_probabilities.empty());

    auto const forms_before = a.forms;
    a = update(a, add_section_action{ 0 });
    EXPECT_EQ(a.section_order, list_of<section_id>({ second, first }));
    EXPECT_EQ(a.sections.at(second).name, "section 002");
    // The second section gets no start weight, even when it is put in front of the first.
    EXPECT_EQ(a.forms, forms_before);

    // With the current form missing, no form is made to carry the weight.
    auto orphan = make_arrangement(0, 0, 2);
    orphan.current_form = fid(9);
    auto const added = update(orphan, add_section_action{});
    EXPECT_EQ(added.forms, orphan.forms);
    // The section itself is still added.
    EXPECT_EQ(added.section_order.size(), 1u);
}

TEST(arrangement_reducer, deleting_a_section_cleans_timeline_order_and_forms)
{
    auto a = make_arrangement(3, 0, 1);
    // Section 2 is on the timeline twice, to show that deleting it clears both places.
    a.timeline = list_of<section_id>({ sid(2), sid(1), sid(2), sid(3) });
    a.forms = a.forms.update(fid(1), [](form f) {
        f.start_probabilities = { { sid(2), 1.0f }, { sid(1), 1.0f } };
        f.transition_probabilities = { { { sid(1), sid(2) }, 1.0f }, { { sid(1), sid(3) }, 1.0f } };
        return f;
    });

    auto const one = update(a, delete_section_action{ sid(2) });
    EXPECT_EQ(one.timeline, list_of<section_id>({ sid(1), sid(3) }));
    EXPECT_EQ(one.section_order, list_of<section_id>({ sid(1), sid(3) }));
    EXPECT_FALSE(one.sections.count(sid(2)));
    EXPECT_EQ(one.forms.at(fid(1)).start_probabilities,
              (persist::map<section_id, float>{ { sid(1), 1.0f } }));
    // A transition goes when the section is at either end of it. Here 1 to 2 is dropped and 1 to 3
    // kept.
    EXPECT_EQ(one.forms.at(fid(1)).transition_probabilities,
              (persist::map<section_transition, float>{ { { sid(1), sid(3) }, 1.0f } }));
    EXPECT_EQ(update(a, delete_section_action{ sid(9) }), a);

    // Positions 0 and 2 both hold section 2; it is deleted once.
    auto const many = update(a, delete_sections_action{ { 0, 2, 3 } });
    EXPECT_EQ(many.timeline, list_of<section_id>({ sid(1) }));
    EXPECT_EQ(many.section_order, list_of<section_id>({ sid(1) }));
}

TEST(arrangement_reducer, deleting_a_section_that_is_not_there_changes_nothing)
{
    // The nil id ends a form: its transitions into nil and a start weight
    // under nil must survive a delete of the nil id.
    auto a = make_arrangement(2, 0, 1);
    // Position 1 holds the nil id, which names no section of the document.
    a.timeline = list_of<section_id>({ sid(1), section_id{}, sid(2) });
    a.forms = a.forms.update(fid(1), [](form f) {
        f.start_probabilities = { { section_id{}, 2.0f }, { sid(1), 1.0f } };
        f.transition_probabilities = { { { sid(1), section_id{} }, 1.0f },
                                       { { sid(2), section_id{} }, 3.0f },
                                       { { sid(1), sid(2) }, 1.0f } };
        return f;
    });

    EXPECT_EQ(update(a, delete_section_action{ section_id{} }), a);
    EXPECT_EQ(update(a, delete_section_action{ sid(7) }), a);
    // Position 1 resolves to the nil id, so this is the delete of the nil id by way of the
    // timeline.
    EXPECT_EQ(update(a, delete_sections_action{ { 1 } }), a);

    // Beside a real deletion, the nil position still takes nothing else away.
    auto const both = update(a, delete_sections_action{ { 1, 2 } });
    EXPECT_EQ(both.section_order, list_of<section_id>({ sid(1) }));
    EXPECT_EQ(both.forms.at(fid(1)).start_probabilities,
              (persist::map<section_id, float>{ { section_id{}, 2.0f }, { sid(1), 1.0f } }));
    // The transition from section 2 into nil goes because of section 2, and the one from 1 to 2
    // likewise. The transition from section 1 into nil has lost neither end.
    EXPECT_EQ(both.forms.at(fid(1)).transition_probabilities,
              (persist::map<section_transition, float>{ { { sid(1), section_id{} }, 1.0f } }));
}

TEST(arrangement_reducer, timeline_is_cleaned_only_when_the_section_order_changes)
{
    auto a = make_arrangement(2, 0, 1);
    // Id 9 has no section. It marks whether the clean-up ran, since that is what takes it out.
    a.timeline = list_of<section_id>({ sid(1), sid(9), sid(2) });
    EXPECT_EQ(update(a, change_master_gain_action{ 0.5f }).timeline, a.timeline);
    // do_update() applies the action without the clean-up; update() adds it, as the next line
    // shows with the same action.
    EXPECT_EQ(do_update(a, add_section_action{}).timeline, a.timeline);
    EXPECT_EQ(update(a, add_section_action{}).timeline, list_of<section_id>({ sid(1), sid(2) }));

    // Rearranging the timeline leaves the section order as it was, so id 9 survives and just moves
    // along.
    auto const moved = update(a, move_timeline_item_action{ 2, 0 });
    EXPECT_EQ(moved.timeline, list_of<section_id>({ sid(2), sid(1), sid(9) }));
}

TEST(arrangement_reducer, routed_edits_change_only_existing_entities)
{
    auto a = make_arrangement(1, 1, 1);
    a.sections = a.sections.update(sid(1), [](section s) {
        s.regions = { { tid(1), lane{ make_region(rid(1), aid(1)) } } };
        return s;
    });

    auto const renamed = update(a, track_edit{ tid(1), change_name_action{ "bass" } });
    EXPECT_EQ(renamed.tracks.at(tid(1)).name, "bass");
    EXPECT_EQ(update(a, track_edit{ tid(9), change_name_action{ "bass" } }), a);

    auto const longer = update(a, section_edit{ sid(1), change_section_duration_action{ 32.0 } });
    EXPECT_EQ(longer.sections.at(sid(1)).duration, 32.0);
    EXPECT_EQ(update(a, section_edit{ sid(9), change_section_duration_action{ 32.0 } }), a);

    // Finds the region by section, track and index within that track's lane.
    auto const muted =
      update(a, region_edit{ sid(1), tid(1), 0, change_region_mute_action{ true } });
    EXPECT_TRUE(muted.sections.at(sid(1)).regions.at(tid(1))[0].mute);
    EXPECT_EQ(update(a, region_edit{ sid(1), tid(9), 0, change_region_mute_action{ true } }), a);
    EXPECT_EQ(update(a, region_edit{ sid(9), tid(1), 0, change_region_mute_action{ true } }), a);
    // An unknown section or track is ignored above, but an index past the end of a lane that
    // exists throws.
    expect_throws_with<std::out_of_range>(
      a, region_edit{ sid(1), tid(1), 1, change_region_mute_action{ true } }, "out of range");

    auto const panned =
      update(a, arrangement_track_all_action{ tid(1), change_panning_action{ 0.5f } });
    EXPECT_EQ(panned.tracks.at(tid(1)).panning, 0.5f);
    // The edit reaches the selected track 1 although track 9, named first, does not exist.
    auto const selected = update(
      a, arrangement_track_selection_action{ tid(9), { tid(1) }, change_gain_action{ 0.5f } });
    EXPECT_EQ(selected.tracks.at(tid(1)).gain, 0.5f);

    auto const bypassed =
      update(a,
             device::chain_action{ device::limiter_action{
               device::set_limiter_param_action{ device::limiter_param_id::lookahead, 2.0 } } });
    EXPECT_EQ(bypassed.master_chain.limiter.values.at(device::limiter_param_id::lookahead), 2.0);
}

TEST(arrangement_reducer, forms_are_added_selected_and_reordered)
{
    auto a = make_arrangement(0, 0, 0);
    auto engine = a.generator;
    auto const first = form_id::generate(engine);
    auto const second = form_id::generate(engine);

    a = update(a, add_form_action{});
    EXPECT_EQ(a.forms.at(first), make_form(first, "form 001"));
    // Selected by hand, since the next check is that adding a form does not change the selection.
    a = update(a, select_form_action{ first });
    a = update(a, add_form_action{ 0 });
    EXPECT_EQ(a.form_order, list_of<form_id>({ second, first }));
    EXPECT_EQ(a.forms.at(second).name, "form 002");
    EXPECT_EQ(a.current_form, first);

    auto const three = make_arrangement(0, 0, 3);
    struct row
    {
        std::uint64_t from, to;
        std::vector<form_id> order;
    };
    // As with tracks, `to` is a gap in the list before the move: 0 to 2 gives 2, 1, 3. Bad indexes
    // are handled differently: a source of 3 or a target of 4 leaves the order unchanged, where
    // moving a track throws for the one and uses the end for the other.
    for (auto const& r : std::vector<row>{ { 0, 2, { fid(2), fid(1), fid(3) } },
                                           { 0, 3, { fid(2), fid(3), fid(1) } },
                                           { 2, 0, { fid(3), fid(1), fid(2) } },
                                           { 3, 0, { fid(1), fid(2), fid(3) } },
                                           { 0, 4, { fid(1), fid(2), fid(3) } } }) {
        EXPECT_EQ(update(three, reorder_forms_action{ r.from, r.to }).form_order, list_of(r.order))
          << r.from << " -> " << r.to;
    }

    // Selecting is not checked.
    EXPECT_EQ(update(three, select_form_action{ fid(9) }).current_form, fid(9));
}

TEST(arrangement_reducer, deleting_the_current_form_selects_its_neighbour)
{
    auto const three = make_arrangement(0, 0, 3);
    auto with_current = [&](form_id id) {
        auto a = three;
        a.current_form = id;
        return a;
    };

    // The last form has none after it, so the one before becomes current.
    auto const last = update(with_current(fid(3)), delete_form_action{ fid(3) });
    EXPECT_EQ(last.current_form, fid(2));
    EXPECT_EQ(last.form_order, list_of<form_id>({ fid(1), fid(2) }));
    EXPECT_FALSE(last.forms.count(fid(3)));

    // Otherwise the form that followed moves up and becomes current.
    auto const first = update(with_current(fid(1)), delete_form_action{ fid(1) });
    EXPECT_EQ(first.current_form, fid(2));

    auto const other = update(with_current(fid(1)), delete_form_action{ fid(2) });
    EXPECT_EQ(other.current_form, fid(1));
    EXPECT_EQ(other.form_order, list_of<form_id>({ fid(1), fid(3) }));

    auto const single = make_arrangement(0, 0, 1);
    // A document's single form cannot be deleted; the action is ignored and does not throw.
    EXPECT_EQ(update(single, delete_form_action{ fid(1) }), single);
    EXPECT_EQ(update(three, delete_form_action{ fid(9) }), three);
}

TEST(arrangement_reducer, deleting_the_only_listed_form_beside_unlisted_ones_fails_cleanly)
{
    // An edit of an unknown form id makes that form without listing it.
    auto a = make_arrangement(0, 0, 1);
    a = update(a, specific_form_action{ fid(7), change_form_name_action{ "stray" } });
    // Two forms are stored and one is listed, which is the state the rest of this test depends on.
    ASSERT_EQ(a.forms.size(), 2u);
    ASSERT_EQ(a.form_order, list_of<form_id>({ fid(1) }));
    EXPECT_EQ(a.forms.at(fid(7)).name, "stray");

    // Unlike the delete of a single form, this one throws: a second form is stored, but the order
    // has no neighbour to select.
    expect_throws_with<std::out_of_range>(a, delete_form_action{ fid(1) }, "out of range");
    // The unlisted form itself is not in the order, so nothing happens.
    EXPECT_EQ(update(a, delete_form_action{ fid(7) }), a);

    // The same after selecting an unknown id and editing the current form.
    auto b = make_arrangement(0, 0, 1);
    b = update(b, select_form_action{ fid(8) });
    b = update(b, current_form_action{ change_section_start_probability_action{ sid(1), 5.0f } });
    EXPECT_EQ(b.forms.at(fid(8)).start_probabilities.at(sid(1)), 5.0f);
    // Form 1 has to be current again, so that deleting it calls for a neighbour.
    b = update(b, select_form_action{ fid(1) });
    expect_throws_with<std::out_of_range>(b, delete_form_action{ fid(1) }, "out of range");
}

TEST(arrangement_reducer, duplicating_the_current_form_selects_the_copy)
{
    auto a = make_arrangement(2, 0, 3);
    a.current_form = fid(2);
    a.forms = a.forms.update(fid(2), [](form f) {
        // The copy's name counts on from this one, giving "form 003".
        f.name = "form 002";
        f.start_probabilities = { { sid(1), 100.0f } };
        f.transition_probabilities = { { { sid(1), sid(2) }, 50.0f } };
        return f;
    });
    auto engine = a.generator;
    auto const copy_id = form_id::generate(engine);

    auto const result = update(a, duplicate_current_form_action{});
    // The copy stands directly behind its original, not at the end.
    EXPECT_EQ(result.form_order, list_of<form_id>({ fid(1), fid(2), copy_id, fid(3) }));
    EXPECT_EQ(result.current_form, copy_id);
    auto const& copy = result.forms.at(copy_id);
    EXPECT_EQ(copy.name, "form 003");
    EXPECT_EQ(copy.start_probabilities, a.forms.at(fid(2)).start_probabilities);
    EXPECT_EQ(copy.transition_probabilities, a.forms.at(fid(2)).transition_probabilities);

    a.current_form = fid(9);
    // With no current form to copy the action throws, whereas adding a section in that state
    // leaves the forms alone.
    expect_throws_with<std::out_of_range>(a, duplicate_current_form_action{}, "key not found");
}

TEST(arrangement_reducer, selected_items_move_as_one_block_to_the_named_gap)
{
    auto const items = list_of<section_id>({ sid(1), sid(2), sid(3), sid(4), sid(5) });
    struct row
    {
        std::vector<section_id> selected;
        std::uint64_t position;
        std::vector<section_id> result;
    };
    // The position is a gap in the list before the move. Position 4 lies in front of item 5, so
    // moving 2 and 4 there gives 1, 3, 2, 4, 5. A position past the end, such as 9, means the end,
    // and an id that is not listed moves nothing.
    for (auto const& r : std::vector<row>{
           { { sid(2), sid(4) }, 4, { sid(1), sid(3), sid(2), sid(4), sid(5) } },
           { { sid(4), sid(2) }, 0, { sid(2), sid(4), sid(1), sid(3), sid(5) } },
           { { sid(1), sid(5) }, 9, { sid(2), sid(3), sid(4), sid(1), sid(5) } },
           { { sid(9) }, 1, { sid(1), sid(2), sid(3), sid(4), sid(5) } },
         }) {
        // The set forgets the order of selection, so the block keeps the order of the list:
        // selecting 4 and then 2 still gives 2, 4.
        auto const selected = persist::set<section_id>{ r.selected.begin(), r.selected.end() };
        EXPECT_EQ(move_selected_items_to_position(selected, r.position, items), list_of(r.result));
    }
}

TEST(arrangement_reducer, equal_generators_and_actions_give_equal_documents)
{
    // Each of these makes something new in the document, so ids of several kinds come from one
    // generator. A step that drew from elsewhere would make two runs differ.
    auto const actions =
      std::vector<arrangement_action>{ add_section_action{},
                                       add_track_action{},
                                       add_form_action{},
                                       add_audio_action{ local_file_path{ "/a.wav" } },
                                       duplicate_current_form_action{},
                                       duplicate_tracks_action{ list_of<track_id>({ tid(1) }),
                                                                0 } };
    auto run = [&](util::random_engine engine) {
        auto a = make_arrangement(1, 1, 1);
        a.generator = engine;
        for (auto const& action : actions)
            a = update(std::move(a), action);
        return a;
    };
    EXPECT_EQ(run(util::random_engine{ 42 }), run(util::random_engine{ 42 }));
    // Another seed has to give another id for the added section; without this, ids that ignore the
    // generator would pass the check above.
    EXPECT_NE(run(util::random_engine{ 42 }).section_order,
              run(util::random_engine{ 43 }).section_order);
}

} // namespace
} // namespace zan::model
