/*
 * Checks the text that describe gives for arrangement actions, against one small named document.
 * Some texts need only the action, while others look up a section, track, region or form in the
 * document. A lookup that fails either gives a fixed phrase or throws, depending on the action.
 * Names are cut to a fixed number of characters before they enter a text.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using namespace model::test;

// One section "intro" with a region on track "bass"; forms "form 001"
// (current) and "form 002".
arrangement named_document()
{
    // The fixture names are numbered, so the entities whose names should stand out in a text are
    // renamed below. Form 2 keeps its fixture name, f2.
    auto a = make_arrangement(1, 1, 2);
    a.sections = a.sections.update(sid(1), [](section s) {
        s.name = "intro";
        // Assigns the whole map, so the section has exactly one lane, holding one region at index
        // 0.
        s.regions = { { tid(1), lane{ make_region(rid(1), aid(1)) } } };
        return s;
    });
    a.tracks = a.tracks.update(tid(1), [](track t) {
        t.name = "bass";
        return t;
    });
    a.forms = a.forms.update(fid(1), [](form f) {
        f.name = "form 001";
        return f;
    });
    return a;
}

TEST(undo_text, every_arrangement_action_has_its_text)
{
    auto const a = named_document();
    auto const wav = audio_file_path{ local_file_path{ "/music/kick.wav" } };
    // A bundled file has two parts, the archive and the entry inside it, and its text joins them
    // with colons after the word bundle.
    auto const bundled = audio_file_path{ bundled_file_path{ "/x/song.zip", "audio/kick.wav" } };
    struct row
    {
        arrangement_action action;
        std::string text;
    };
    // The rows must follow the order of the variant's alternatives. Numbers are rounded to two
    // decimals, so 99.999 prints as 100.00. Form 9 does not exist: selecting it prints a fixed
    // phrase, and a probability edit for missing section 9 prints "Invalid section ID".
    auto const rows = std::vector<row>{
        { change_bpm_action{ 99.999, { 0 } }, "Change bpm to: 100.00 bpm" },
        { change_signature_action{ signature{ 7, 8 }, {} }, "Change time signature to: 7/8" },
        { change_master_gain_action{ 1.0f }, "Change master gain to: 0.00 dB" },
        { change_master_panning_action{ -0.5f }, "Change master panning to: -0.50" },
        { change_artist_name_action{ "Ann" }, "Change artist name during export to: Ann" },
        { change_track_title_action{ "Tide" }, "Change track title during export to: Tide" },
        { change_bpm_lock_action{ false, {} }, "Unlock bpm for current section selection" },
        { change_signature_lock_action{ true, {} },
          "Lock time signature for current section selection" },
        { add_audio_action{ wav }, "Add audio file: /music/kick.wav" },
        { add_recorded_audio_action{ aid(2), bundled },
          "Add recorded audio file: bundle:/x/song.zip:audio/kick.wav" },
        { remove_audio_action{ aid(1) }, "Removed audio file" },
        { relink_audio_action{ aid(1), wav }, "Relinked audio file /music/kick.wav" },
        { relink_audio_files_action{ { { aid(1), { wav, local_file_path{ "/b.wav" } } } } },
          "Relinked 1 audio files" },
        { add_track_action{}, "Add new track" },
        { remove_track_action{ tid(1) }, "Remove track" },
        { remove_tracks_action{}, "Remove tracks" },
        { duplicate_tracks_action{}, "Duplicate tracks" },
        { move_track_action{ 2, 0 }, "Move track from position 2 to 0" },
        { add_section_action{}, "Add new section" },
        { delete_section_action{ sid(1) }, "Delete section" },
        { delete_sections_action{}, "Delete sections" },
        { timeline_action{ clear_timeline_action{} }, "Clear timeline" },
        { track_edit{ tid(1), change_panning_action{ 0.5f } },
          "Change track 'bass' panning to 0.50" },
        { arrangement_track_selection_action{ tid(1), {}, change_gain_action{} },
          "Change track gain for track selection" },
        { arrangement_track_all_action{ tid(1), change_panning_action{} },
          "Change panning for all tracks" },
        { section_edit{ sid(1), change_section_duration_action{ 12.5 } },
          "Change section 'intro' length to 12.50 beats" },
        { region_edit{ sid(1), tid(1), 0, change_region_mute_action{ true } }, "Mute region" },
        { add_form_action{}, "Add new form" },
        { delete_form_action{ fid(1) }, "Delete form" },
        { reorder_forms_action{}, "Reorder forms" },
        { select_form_action{ fid(9) }, "Select form Form not found" },
        { duplicate_current_form_action{}, "Duplicate form form 001" },
        { current_form_action{ change_section_start_probability_action{ sid(1), 0.5f } },
          "Change start probability of section 'intro' to 0.50" },
        { specific_form_action{ fid(9), change_section_probability_action{ sid(9), sid(1), 1.0f } },
          "Change probability from section 'Invalid section ID' to another section to 1.00" },
        { device::chain_action{ device::equaliser_action{
            device::set_equaliser_param_action{ device::eq_param_id::out_gain, -3.456 } } },
          "Set equaliser parameter 'out_gain' to -3.46" },
    };
    // The count and the index check in the loop work together: with equal sizes and row i holding
    // alternative i, no action can be left out or listed twice. A new alternative needs its row at
    // the same place.
    ASSERT_EQ(rows.size(), std::variant_size_v<arrangement_action>);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].action.index(), i);
        EXPECT_EQ(describe(rows[i].action, a), rows[i].text) << "alternative " << i;
    }
}

TEST(undo_text, edge_values_print_as_stated)
{
    auto const a = named_document();
    EXPECT_EQ(describe(change_bpm_action{ 120.0, {} }, a), "Change bpm to: 120.00 bpm");
    // A gain of 0 has no finite value in dB, so the text must cope with minus infinity.
    EXPECT_EQ(describe(change_master_gain_action{ 0.0f }, a), "Change master gain to: -inf dB");
    EXPECT_EQ(describe(change_bpm_lock_action{ true, {} }, a),
              "Lock bpm for current section selection");
    // The count is the number of entries in the action; the paths inside them can be empty.
    EXPECT_EQ(
      describe(relink_audio_files_action{ { { aid(1), {} }, { aid(2), {} }, { aid(3), {} } } }, a),
      "Relinked 3 audio files");
    EXPECT_EQ(describe(select_form_action{ fid(2) }, a), "Select form f2");

    // Works on a copy whose current form points to an id that is not in the form table. The text
    // then falls back to the same phrase as selecting a missing form.
    auto orphaned = a;
    orphaned.current_form = fid(9);
    EXPECT_EQ(describe(duplicate_current_form_action{}, orphaned), "Duplicate form Form not found");
}

TEST(undo_text, names_of_any_length_give_their_first_4096_characters)
{
    // A name a document or a peer gave, of a million two-byte characters;
    // a text holds its first 4,096 of them.
    std::string name;
    // Each character takes two bytes, so a limit counted in bytes would give a different result
    // from one counted in characters.
    for (int i = 0; i < 1'000'000; ++i)
        name += "\xc3\xa9";
    std::string shown;
    // 4096 characters are 8192 bytes here, and the cut has to fall between characters, never
    // inside one.
    for (int i = 0; i < 4096; ++i)
        shown += "\xc3\xa9";
    auto a = named_document();
    a.sections = a.sections.update(sid(1), [&](section s) {
        s.name = name;
        return s;
    });
    a.tracks = a.tracks.update(tid(1), [&](track t) {
        t.name = name;
        return t;
    });
    a.forms = a.forms.update(fid(1), [&](form f) {
        f.name = name;
        return f;
    });
    // The leading slash takes one of the 4096 places, so 4095 two-byte characters follow it. That
    // is why the expected path texts drop the first two bytes of shown.
    auto const path = audio_file_path{ local_file_path{ "/" + name } };
    struct row
    {
        arrangement_action action;
        std::string text;
    };
    // The long name comes in two ways: inside the action, as for a new name, and from the
    // document, as for a panning edit. Both have to be cut, and the words around the name stay
    // whole, so the limit applies to the name and not to the finished text.
    auto const rows = std::vector<row>{
        { change_artist_name_action{ name }, "Change artist name during export to: " + shown },
        { change_track_title_action{ name }, "Change track title during export to: " + shown },
        { add_audio_action{ path }, "Add audio file: /" + shown.substr(2) },
        { relink_audio_action{ aid(1), path }, "Relinked audio file /" + shown.substr(2) },
        { track_edit{ tid(1), change_name_action{ name } }, "Change track name to: " + shown },
        { track_edit{ tid(1), change_panning_action{ 0.5f } },
          "Change track '" + shown + "' panning to 0.50" },
        { arrangement_track_selection_action{ tid(1), {}, change_name_action{ name } },
          "Change track name to " + shown + " for track selection" },
        { section_edit{ sid(1), change_section_name_action{ name } },
          "Change section name to: " + shown },
        { section_edit{ sid(1), change_section_duration_action{ 4.0 } },
          "Change section '" + shown + "' length to 4.00 beats" },
        { select_form_action{ fid(1) }, "Select form " + shown },
        { duplicate_current_form_action{}, "Duplicate form " + shown },
        { current_form_action{ change_form_name_action{ name } }, "Change form name to: " + shown },
        { current_form_action{ change_section_start_probability_action{ sid(1), 0.5f } },
          "Change start probability of section '" + shown + "' to 0.50" },
    };
    // The failure message shows only the first 40 bytes of the expected text, enough to tell the
    // rows apart without printing it all again.
    for (auto const& r : rows)
        EXPECT_EQ(describe(r.action, a), r.text) << r.text.substr(0, 40);
}

// Edits aimed at one track, section or region need that entity for their text, so a missing one
// throws instead of giving a phrase.
TEST(undo_text, entity_edits_of_missing_entities_throw)
{
    auto const a = named_document();
    EXPECT_THROW(describe(track_edit{ tid(9), change_name_action{} }, a), std::out_of_range);
    EXPECT_THROW(describe(section_edit{ sid(9), change_section_name_action{} }, a),
                 std::out_of_range);
    // The section exists in both region cases. Here it has no lane for track 9; in the next check
    // the lane exists but holds one region, so index 1 is just past its end.
    EXPECT_THROW(describe(region_edit{ sid(1), tid(9), 0, change_region_mute_action{} }, a),
                 std::out_of_range);
    EXPECT_THROW(describe(region_edit{ sid(1), tid(1), 1, change_region_mute_action{} }, a),
                 std::out_of_range);
}

} // namespace
} // namespace zan::model
