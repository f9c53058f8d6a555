// Hand-written legacy texts and version 1 and 2 documents load through the
// whole chain into the model.

#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;

namespace {

// The two strings are joined at compile time, so ZAN_TEST_DATA must be defined as a string
// literal.
fs::path const legacy_folder = ZAN_TEST_DATA "/documents";

document_t load_fixture(char const* name)
{
    return load_document((legacy_folder / name).string(), document_location_none{});
}

// Follows section_order instead of iterating over the sections themselves, so comparing the result
// checks the song's order as well as the names.
std::vector<std::string> section_names(arrangement const& a)
{
    std::vector<std::string> names;
    for (auto const& id : a.section_order)
        names.push_back(a.sections.at(id).name);
    return names;
}

// Gives the starts in the order the lane stores them, without sorting, so a comparison also fails
// when regions are out of order.
std::vector<double> region_starts(arrangement const& a, section_id s, track_id t)
{
    std::vector<double> out;
    for (auto const& r : a.sections.at(s).regions.at(t))
        out.push_back(r.start_time);
    return out;
}

// Expected path of a sound that a fixture names relative to itself: the loader is held to
// resolving it against the fixture's folder.
audio_file_path fixture_path(char const* name)
{
    return audio_file_path{ local_file_path{ (legacy_folder / name).string() } };
}

// Writes n as 12 hexadecimal digits into the last group, so 0xb1 gives an id ending in
// 0000000000b1. This matches ids spelled out in a fixture, not ones the loader derives.
template<typename Id>
Id numbered_id(int n)
{
    return Id{ util::uuid::from_string(fmt::format("00000000-0000-4000-8000-{:012x}", n)) };
}

} // namespace

// The ids are made while loading, so the test takes them from the order lists and never spells
// them out.
TEST(legacy_documents, a_legacy_text_loads_as_version_1_with_its_tracks_and_form)
{
    auto const d = load_fixture("legacy.txt");
    EXPECT_EQ(d.version, (format::version{ 1, 0, 0 }));
    auto const& a = d.arrangement;
    EXPECT_EQ(a.meta.artist_name, "Unknown");
    EXPECT_EQ(a.meta.track_title, "Untitled");
    EXPECT_EQ(a.bpm, 120.0);
    EXPECT_THAT(section_names(a), ::testing::ElementsAre("Section 1", "Section 2", "Section 3"));
    auto const s1 = a.section_order[0];
    auto const s2 = a.section_order[1];
    auto const s3 = a.section_order[2];
    EXPECT_EQ(a.sections.at(s1).duration, 8.0);
    EXPECT_EQ(a.sections.at(s2).duration, 16.0);
    EXPECT_EQ(a.sections.at(s3).duration, 32.0);

    ASSERT_EQ(a.track_order.size(), 2u);
    auto const drums = a.track_order[0];
    auto const bass = a.track_order[1];
    EXPECT_EQ(a.tracks.at(drums).name, "drums loop");
    EXPECT_EQ(a.tracks.at(drums).panning, -0.5f);
    EXPECT_EQ(a.tracks.at(bass).name, "bass");
    ASSERT_EQ(a.audio_file_order.size(), 2u);
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[0]), fixture_path("drums loop.wav"));
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[1]), fixture_path("bass.wav"));

    // 2 s excerpts twice in sections 1 and 3; the file-relative one at 1.5 s.
    EXPECT_EQ(region_starts(a, s1, drums), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(region_starts(a, s3, drums), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(region_starts(a, s2, drums), (std::vector<double>{ 3.0 }));
    auto const& first = a.sections.at(s1).regions.at(drums);
    // The repeat at 4.0 links back to the region at 0.0 of the same lane.
    EXPECT_EQ(first[1].linked_region_id, first[0].id);
    EXPECT_EQ(first[0].duration_raw, 2.0);
    // The child track copies every region of its parent.
    EXPECT_EQ(region_starts(a, s1, bass), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(region_starts(a, s2, bass), (std::vector<double>{ 3.0 }));
    // Links cross tracks here: both bass regions, the one at 4.0 included, link to the first drums
    // region rather than to the drums region at their own start. Only the audio is the child's
    // own.
    for (auto const& r : a.sections.at(s1).regions.at(bass)) {
        EXPECT_EQ(r.linked_region_id, first[0].id);
        EXPECT_EQ(r.audio_id, a.audio_file_order[1]);
    }

    ASSERT_EQ(a.forms.size(), 1u);
    auto const& form = *a.forms.begin();
    EXPECT_EQ(form.start_probabilities.at(s1), 1.0f);
    // Weights stay as the text gives them and are not scaled to add up to 1: section 1 keeps 3 and
    // 1, not 0.75 and 0.25.
    EXPECT_EQ(
      form.transition_probabilities,
      (persist::map<section_transition, float>{
        { { s1, s2 }, 3.0f }, { { s1, s3 }, 1.0f }, { { s2, s3 }, 2.0f }, { { s3, s1 }, 1.0f } }));

    // The same bytes give the same identifiers.
    EXPECT_EQ(load_fixture("legacy.txt"), d);
}

// Two regions that cannot share a lane end up one on each of two tracks with the same name, so the
// tracks can only be told apart by their place in track_order.
TEST(legacy_documents, overlaps_move_to_an_extra_track_and_dead_ends_go)
{
    auto const a = load_fixture("legacy_overlaps.txt").arrangement;
    ASSERT_EQ(a.section_order.size(), 1u);
    auto const s1 = a.section_order[0];
    ASSERT_EQ(a.track_order.size(), 2u);
    // A quoted name keeps its escapes.
    for (auto const& t : a.track_order)
        EXPECT_EQ(a.tracks.at(t).name, R"(keys\"2)");
    // The raw string holds a backslash followed by a quote; both stay in the file name as well as
    // in the track name.
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[0]), fixture_path(R"(keys\"2.wav)"));
    EXPECT_EQ(a.sections.at(s1).regions.at(a.track_order[0]).size(), 1u);
    EXPECT_EQ(a.sections.at(s1).regions.at(a.track_order[1]).size(), 1u);
    auto const& form = *a.forms.begin();
    // The only transition left goes from the remaining section to the default id, which names no
    // section.
    EXPECT_EQ(form.transition_probabilities,
              (persist::map<section_transition, float>{ { { s1, section_id{} }, 1.0f } }));
}

// The wrapped text gives the same section names as the bare one, but here the timeline starts out
// holding the first section.
TEST(legacy_documents, a_version_1_document_reads_its_legacy_text_with_a_timeline)
{
    auto const d = load_fixture("v1.zancomposer");
    EXPECT_EQ(d.version, (format::version{ 1, 0, 0 }));
    auto const& a = d.arrangement;
    EXPECT_EQ(a.meta.artist_name, "Unknown");
    EXPECT_EQ(a.meta.track_title, "Untitled");
    EXPECT_THAT(section_names(a), ::testing::ElementsAre("Section 1", "Section 2", "Section 3"));
    EXPECT_EQ(a.timeline, (persist::flex_vector<section_id>{ a.section_order[0] }));
    // Its identifiers come from the wrapper's bytes, not the text's alone.
    EXPECT_NE(a.section_order, load_fixture("legacy.txt").arrangement.section_order);
    // Loading twice must give equal documents, so the derived ids may depend on the file's content
    // but not on chance or time.
    EXPECT_EQ(load_fixture("v1.zancomposer"), d);
}

// Unlike the older formats, this one carries its own ids, so the test can name the intro, the
// drums and a region by number and check that they are kept.
TEST(legacy_documents, a_version_2_document_loads_with_its_song_and_editor)
{
    auto const d = load_fixture("v2.zancomposer");
    EXPECT_EQ(d.version, (format::version{ 2, 0, 0 }));
    auto const& a = d.arrangement;
    auto const intro = numbered_id<section_id>(0xb1);
    auto const drums = numbered_id<track_id>(0xc1);
    EXPECT_THAT(section_names(a), ::testing::ElementsAre("Intro", "Outro"));
    EXPECT_EQ(a.section_order[0], intro);
    auto const outro = a.section_order[1];
    EXPECT_EQ(a.sections.at(intro).duration, 6.0);
    EXPECT_EQ(a.sections.at(outro).duration, 12.0);
    ASSERT_EQ(a.track_order.size(), 2u);
    EXPECT_EQ(a.track_order[0], drums);
    auto const bass = a.track_order[1];
    EXPECT_EQ(a.tracks.at(bass).name, "Bass");
    EXPECT_EQ(a.tracks.at(bass).audio_outputs, (channel_list{ 2, 3 }));
    // A relative path is resolved against the fixture's folder, while the web address below stays
    // a URL and is not turned into a local path.
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[0]), fixture_path("audio/one.wav"));
    EXPECT_EQ(a.audio_files.at(a.audio_file_order[1]),
              (audio_file_path{ url_file_path{ "https://example.org/two.wav" } }));
    EXPECT_EQ(region_starts(a, intro, drums), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(region_starts(a, outro, bass), (std::vector<double>{ 3.0 }));
    auto const& r1 = a.sections.at(intro).regions.at(drums)[0];
    EXPECT_EQ(r1.id, numbered_id<region_id>(0xd1));
    EXPECT_EQ(r1.buffer_start, 0.25);
    EXPECT_EQ(r1.duration_raw, 1.0);
    auto const& form = *a.forms.begin();
    EXPECT_EQ(form.start_probabilities.at(intro), 1.0f);
    // The intro can follow itself, and the outro leads to the default id, which names no section.
    EXPECT_EQ(form.transition_probabilities,
              (persist::map<section_transition, float>{ { { intro, intro }, 0.25f },
                                                        { { intro, outro }, 0.75f },
                                                        { { outro, section_id{} }, 1.0f } }));
    EXPECT_EQ(a.timeline, (persist::flex_vector<section_id>{ intro }));
    EXPECT_EQ(d.editor.view.offset_x, 10.0);
    EXPECT_EQ(d.editor.view.offset_y, 20.0);
    EXPECT_EQ(d.editor.player.loop_start_time, 1.0);
    EXPECT_EQ(d.editor.player.loop_duration, 2.0);
    EXPECT_TRUE(d.editor.player.loop_enabled);
    EXPECT_TRUE(d.editor.player.dynamic);
    EXPECT_EQ(load_fixture("v2.zancomposer"), d);
}

// The same text is loaded twice, with only the tempo changed, to show that the tempo alone causes
// the refusal.
TEST(legacy_documents, a_legacy_tempo_of_0_is_read_and_then_refused_on_the_way_up)
{
    auto const text = std::string{ "0, sections 1;\n1, tempo 0;\n2, arraylength 3;\n3, 0 1;\n"
                                   "4, 1 1;\n5, St 1;\n6, exits 2;\n7, 0 4 8 16 24 32 1 2 64 Pot;\n"
                                   "8, 1 0 0 0 0 0 1 0 0 0;\n" };
    // Only a std::runtime_error is accepted; another exception type leaves the test body and fails
    // it. A load that returns is reported by ADD_FAILURE.
    try {
        load_document_text(text);
        ADD_FAILURE() << "loaded";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "invalid tempo: 0");
    }
    // Swaps "tempo 0" for "tempo 60"; the 7 is the length of the text replaced, so the copy
    // resumes at the semicolon after it.
    auto const playable =
      text.substr(0, text.find("tempo 0")) + "tempo 60" + text.substr(text.find("tempo 0") + 7);
    auto const loaded = load_document_text(playable);
    EXPECT_EQ(loaded.version, (format::version{ 1, 0, 0 }));
}
