// Hand-written documents of versions 3 to 9, one per version, hold the same
// song: loaded, each gives the same version-10 values, up to what its
// version could not store.

#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;

namespace {

fs::path const folder = ZAN_TEST_DATA "/documents";

template<typename Id>
Id id(char const* tag)
{
    // `tag` must be two hexadecimal digits: they complete the last group of the identifier, which
    // needs twelve.
    return Id{ util::uuid::from_string(fmt::format("00000000-0000-4000-8000-0000000000{}", tag)) };
}

// These tags have to match the identifiers written in the documents, so neither can change alone.
auto const S1 = id<section_id>("b1");
auto const S2 = id<section_id>("b2");
auto const T1 = id<track_id>("c1");
auto const T2 = id<track_id>("c2");
auto const R1 = id<region_id>("d1");
auto const R2 = id<region_id>("d2");
auto const R3 = id<region_id>("d3");
auto const A1 = id<audio_file_id>("a1");
auto const A2 = id<audio_file_id>("a2");

time_pos at(section_id s, std::uint64_t index, double beats)
{
    return { s, index, beats };
}

timeline_pick pick(std::uint64_t item, section_id s, region_id r, double start, double end)
{
    // The track and the audio file are fixed to T1 and A1, so this fits only regions that have
    // both.
    return { item, 0, 0, T1, s, r, A1, start, end };
}

struct case_t
{
    int version;
    // Differs from case to case, because the documents do not all store the same selection.
    model::selection selection;
    // Identifiers drawn from the stored engine on the way up (a form's, the
    // arrangement's), each four outputs.
    unsigned long long draws;
};

document_t load(int version)
{
    return load_document((folder / fmt::format("v{}.zancomposer", version)).string(),
                         document_location_none{});
}

} // namespace

class older_document : public ::testing::TestWithParam<case_t>
{};

TEST_P(older_document, loads_with_the_same_song_and_editor)
{
    auto const& c = GetParam();
    auto const d = load(c.version);
    // The loaded document keeps the version its file declares, although its values have been
    // brought up to the current form.
    EXPECT_EQ(d.version, (format::version{ c.version, 0, 0 }));
    EXPECT_EQ(d.saved_with_composer_version,
              fmt::format("written by hand as version {}", c.version));

    auto const& a = d.arrangement;
    EXPECT_EQ(a.meta.artist_name, "Zan Tester");
    EXPECT_EQ(a.meta.track_title, "Old Song");
    EXPECT_EQ(a.bpm, 120.0);
    EXPECT_EQ(a.signature, (model::signature{ 3, 4 }));
    EXPECT_EQ(a.master_gain, 0.8f);
    // The local file is expected under the folder of the documents, while the one below keeps its
    // URL as it is.
    EXPECT_EQ(a.audio_files.at(A1),
              (audio_file_path{ local_file_path{ (folder / "audio/one.wav").string() } }));
    EXPECT_EQ(a.audio_files.at(A2),
              (audio_file_path{ url_file_path{ "https://example.org/two.wav" } }));
    // This order and that of the sections run against the identifiers, so a load that sorted them
    // would be noticed.
    EXPECT_EQ(a.audio_file_order, (persist::flex_vector<audio_file_id>{ A2, A1 }));
    EXPECT_EQ(a.track_order, (persist::flex_vector<track_id>{ T1, T2 }));
    EXPECT_EQ(a.section_order, (persist::flex_vector<section_id>{ S2, S1 }));
    EXPECT_EQ(a.timeline, (persist::flex_vector<section_id>{ S1, S2, S1 }));

    auto const& drums = a.tracks.at(T1);
    EXPECT_EQ(drums.name, "Drums");
    EXPECT_EQ(drums.audio_outputs, (channel_list{ 0, 1 }));
    auto const& bass = a.tracks.at(T2);
    EXPECT_EQ(bass.gain, 0.5f);
    EXPECT_EQ(bass.audio_outputs, (channel_list{ 2, 3 }));
    // The documents before version 8 give the input channels 0 and 1; from version 8 on the track
    // has its own.
    EXPECT_EQ(bass.audio_inputs, (c.version >= 8 ? channel_list{ 1 } : channel_list{ 0, 1 }));

    auto const& intro = a.sections.at(S1);
    EXPECT_EQ(intro.name, "Intro");
    EXPECT_EQ(intro.duration, 16.0);
    // Without a tempo of its own the section must stay empty here, not receive a copy of the
    // document's 120.
    EXPECT_EQ(intro.bpm, std::nullopt);
    auto const& verse = a.sections.at(S2);
    EXPECT_EQ(verse.duration, 8.0);
    ASSERT_EQ(intro.regions.at(T1).size(), 1u);
    auto const& r1 = intro.regions.at(T1)[0];
    EXPECT_EQ(r1.id, R1);
    EXPECT_EQ(r1.start_time, 0.0);
    EXPECT_EQ(r1.duration_raw, 2.0);
    EXPECT_EQ(r1.group, (model::group_desc{ false, 0 }));
    auto const& r2 = intro.regions.at(T2)[0];
    EXPECT_EQ(r2.id, R2);
    EXPECT_EQ(r2.audio_id, A2);
    EXPECT_EQ(r2.start_time, 2.0);
    EXPECT_EQ(r2.probability, 50.0f);
    EXPECT_EQ(r2.group, (model::group_desc{ true, 3 }));
    EXPECT_EQ(r2.fade_in_duration, 0.25);
    auto const& r3 = verse.regions.at(T1)[0];
    EXPECT_EQ(r3.start_time, 4.0);
    EXPECT_EQ(r3.buffer_start, 0.5);
    EXPECT_EQ(r3.linked_region_id, R1);
    // Below version 7 a region has no stored gain or mute, so it loads at full gain and unmuted.
    EXPECT_EQ(r3.gain, c.version >= 7 ? 0.75f : 1.0f);
    EXPECT_EQ(r3.mute, c.version >= 7);

    ASSERT_EQ(a.forms.size(), 1u);
    // The form is taken from the table and not by a fixed identifier, because versions before 6
    // store none and one is drawn on loading.
    auto const& form = *a.forms.begin();
    EXPECT_EQ(form.name, c.version >= 6 ? "Main" : "form 001");
    EXPECT_EQ(a.form_order, (persist::flex_vector<form_id>{ form.id }));
    EXPECT_EQ(a.current_form, form.id);
    EXPECT_EQ(form.start_probabilities,
              (persist::map<section_id, float>{ { S1, 1.0f }, { S2, 0.0f } }));
    // The shares leaving S1 add up to 1: 0.25 to the default section identifier and 0.75 to S2.
    EXPECT_EQ(form.transition_probabilities,
              (persist::map<section_transition, float>{
                { { S1, section_id{} }, 0.25f }, { { S1, S2 }, 0.75f }, { { S2, S1 }, 1.0f } }));
    // The expected engine is a fresh one moved on by the draws. Versions 3 to 5 draw a form's and
    // the arrangement's identifier, 2 * 4 = 8 outputs; versions 6 to 8 draw only the
    // arrangement's, 4; version 9 stores both and draws none. One draw more or less makes the
    // engines differ.
    auto engine = util::random_engine{};
    engine.discard(c.draws);
    EXPECT_EQ(a.generator, engine);
    EXPECT_FALSE(a.id.is_nil());
    if (c.version == 9) {
        EXPECT_EQ(a.id, id<arrangement_id>("aa"));
    }
    // The bypass is the only setting in the map, for the equaliser and the limiter alike; no other
    // parameter is filled in with a default.
    EXPECT_EQ(
      a.master_chain.equaliser.values,
      (persist::map<device::eq_param_id, double>{ { device::eq_param_id::global_bypass, 1.0 } }));
    EXPECT_EQ(a.master_chain.limiter.values,
              (persist::map<device::limiter_param_id, double>{
                { device::limiter_param_id::global_bypass, 1.0 } }));

    auto const& view = d.editor.view;
    EXPECT_EQ(view.grid_division, (model::grid{ 4, { 2, 3 } }));
    EXPECT_EQ(view.offset_x, 10.0);
    EXPECT_EQ(view.pixels_per_s, 50.0);
    EXPECT_EQ(view.follow, follow_mode::head);
    EXPECT_EQ(view.edit_mode, region_edit_mode::probability);
    // Versions before 8 have no stored zoom and load with 1.0.
    EXPECT_EQ(view.waveform_zoom, c.version >= 8 ? 2.0 : 1.0);
    auto const& player = d.editor.player;
    EXPECT_EQ(player.loop_start_time, 1.0);
    EXPECT_EQ(player.loop_duration, 2.0);
    EXPECT_TRUE(player.dynamic);
    EXPECT_EQ(player.solo, (track_set{ T2 }));
    EXPECT_EQ(d.editor.selection, c.selection);
}

// The index given to `at` counts in the timeline S1, S2, S1, so 1 goes with S2, and 0 and 2 go
// with S1. An index that did not fit its section could not come from these documents.
INSTANTIATE_TEST_SUITE_P(
  versions,
  older_document,
  ::testing::Values(
    case_t{ 3, cursor{ { T1 }, at(S2, 1, 4.0), 0 }, 8 },
    case_t{ 4, time_selection{ { T1 }, at(S1, 0, 2.0), at(S2, 1, 4.0), at(S1, 0, 2.0), 0 }, 8 },
    case_t{ 5, region_selection{ { pick(1, S2, R3, 4.0, 6.0), pick(2, S1, R1, 0.0, 4.0) } }, 8 },
    case_t{ 6, cursor{ { T1, T2 }, at(S1, 2, 6.0), 1 }, 4 },
    case_t{ 7, time_selection{ { T2 }, at(S2, 1, 2.0), at(S1, 2, 2.0), at(S1, 2, 2.0), 1 }, 4 },
    case_t{ 8, region_selection{ { pick(1, S2, R3, 4.0, 5.0) } }, 4 },
    case_t{ 9, cursor{ {}, at(S1, 2, 6.0), 0 }, 0 }),
  [](auto const& info) { return fmt::format("v{}", info.param.version); });

TEST(older_documents, a_version_3_tempo_that_cannot_convert_fails_the_load)
{
    for (auto const& [tempo, error] : { std::pair{ "0", "invalid tempo: 0" },
                                        std::pair{ "-60", "invalid tempo: -60" },
                                        std::pair{ "NaN", "invalid tempo: nan" } }) {
        // Doubled braces are how fmt writes a single one. NaN goes in without quotes, so the text
        // reader has to accept it as a number for the conversion to see it.
        auto const text =
          fmt::format(R"({{"version": "3.0.0", "arrangement": {{"tempo": {}}}}})", tempo);
        try {
            load_document_text(text);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the next tempo.
            ADD_FAILURE() << tempo;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), error);
        }
    }
}

TEST(older_documents, a_version_7_tempo_of_0_or_nan_loads)
{
    for (auto const* bpm : { "0", "NaN" }) {
        // This version stores the cursor as a time, 20.0, which has to be turned into a timeline
        // item and beats, a step that depends on the tempo. {1} is used three times, so both
        // timeline items are the same section.
        auto const text = fmt::format(
          R"({{"version": "7.0.0", "arrangement": {{"bpm": {0},
              "sections": [{{"id": "{1}"}}], "timeline": {{"ids": ["{1}", "{1}"]}}}},
              "editor": {{"selection": {{"index": 0, "data": {{"time": 20.0}}}}}}}})",
          bpm,
          S1.value.to_string());
        document_t d;
        // Two steps: the text is read and brought up to the current stored record, which is then
        // converted to the model's document.
        ASSERT_NO_THROW(
          d = format::convert<document_t>(load_document_text(text), document_location_none{}))
          << bpm;
        // The timeline has two items, so the index must be 0 or 1. std::get throws if the
        // selection has become something other than a cursor.
        EXPECT_LT(std::get<cursor>(d.editor.selection).time.index, 2u);
    }
}
