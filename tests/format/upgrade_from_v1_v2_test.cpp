// Version 1 and 2 documents converted to version 3.

#include "format/json/read.hpp"
#include "format/stream_seed.hpp"
#include "format/v1/upgrade.hpp"
#include "format/v2/upgrade.hpp"
#include "tests/format/legacy_text_fixture.hpp"
#include "tests/format/older_versions_support.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace zan::format::v1_v2_upgrade_test {

using format::test::id;
using format::test::uuid_text;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The same text goes to the reader and to the upgrade, because the upgrade seeds its random engine
// from the raw text. Another string here would change the generated ids that the tests below
// predict with get_seed_for_text.
v3::document upgrade_v2(std::string const& text)
{
    return v2::upgrade(json::from_text<v2::document_t>(text), text);
}

// Catches errors from reading as well as from upgrading. Returning "no error" when nothing was
// thrown lets a failed comparison print a readable value.
std::string v2_error_of(std::string const& text)
{
    try {
        upgrade_v2(text);
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// A version-2 document around `arrangement` members.
std::string v2_text(std::string const& arrangement, std::string const& editor = "")
{
    // Doubled braces are literal, so the first placeholder lands inside one pair of braces. The
    // second takes the editor member with its own leading comma; without an editor it is empty and
    // the text stays valid JSON.
    return fmt::format(R"({{"version": "2.0.0", "arrangement": {{{}}}{}}})",
                       arrangement,
                       editor.empty() ? "" : ", \"editor\": " + editor);
}

// The argument more is pasted straight after the sectionProbabilities array, so it must be empty
// or begin with a comma. The second bar count, 99, carries no probability; the durations expected
// below show that the first entry decides the length.
std::string v2_section_text(std::string const& id,
                            std::string const& more,
                            double bars = 8,
                            std::string const& probabilities = "")
{
    return fmt::format(
      R"({{"id": "{}", "name": "S {}", "barCountProbabilities": [{{"count": {}, "probability": 1}}, {{"count": 99}}], "sectionProbabilities": [{}]{}}})",
      id,
      id,
      bars,
      probabilities,
      more);
}

} // namespace

TEST(upgrade_from_v2, sections_take_lengths_weights_and_endings)
{
    auto const s1 = uuid_text(0xb1);
    auto const s2 = uuid_text(0xb2);
    auto const text = v2_text(fmt::format(
      R"("tempo": 120, "beatsPerBar": 4, "sections": [{}, {}])",
      v2_section_text(
        s1,
        R"(, "probability": 2, "endingProbability": {"probability": 25})",
        8,
        fmt::format(
          R"({{"id": "{}", "probability": 3}}, {{"id": "{}", "probability": 4}}, {{"id": "gone", "probability": 5}})",
          s2,
          s1)),
      v2_section_text(s2, R"(, "endingProbability": {"probability": 0})", 2)));
    zan::test::log_capture log;
    auto const d = upgrade_v2(text);
    // The result has the version-3 layout but keeps the version number stored in the text.
    EXPECT_EQ(d.version, (format::version{ 2, 0, 0 }));
    EXPECT_EQ(d.saved_with_composer_version, "");
    auto const& a = d.arrangement;
    auto const S1 = id<v2::section_id>(0xb1);
    auto const S2 = id<v2::section_id>(0xb2);
    EXPECT_THAT(a.section_order, ElementsAre(S1, S2));
    auto const& first = a.sections.at(S1);
    EXPECT_EQ(first.name, "S " + s1);
    // 8 bars of 4 beats are 32 beats, and 32 × 60 / 120 gives 16 s. Taking the count of 99 would
    // have given 198 s.
    EXPECT_EQ(first.duration.count, 16.0);
    EXPECT_EQ(first.start_probability, 2.0f);
    // The ending probability is filed under the nil section id. ElementsAre checks the order too:
    // nil comes first and the others follow by id, although the text lists s2 before s1. The entry
    // for "gone" is dropped and logged.
    EXPECT_THAT(first.section_probabilities,
                ElementsAre(Pair(v2::section_id{}, 25.0f), Pair(S1, 4.0f), Pair(S2, 3.0f)));
    EXPECT_EQ(a.sections.at(S2).duration.count, 4.0);
    // An ending probability of 0 leaves no entry at all, not a nil one with weight 0. The section
    // has no probability of its own either, which gives it start weight 0.
    EXPECT_TRUE(a.sections.at(S2).section_probabilities.empty());
    EXPECT_EQ(a.sections.at(S2).start_probability, 0.0f);
    EXPECT_THAT(log.texts(), ElementsAre("probability for unexisting section: gone"));

    auto const slow = v2_text(fmt::format(R"("tempo": 90, "beatsPerBar": 3, "sections": [{}])",
                                          v2_section_text(s1, "", 4)));
    // 4 bars of 3 beats are 12 beats, and 12 × 60 / 90 gives 8 s.
    EXPECT_EQ(upgrade_v2(slow).arrangement.sections.at(S1).duration.count, 8.0);
    // A section without barCountProbabilities has no length to take, which is an error and not a
    // reason for a default duration.
    auto const no_bars = v2_text(fmt::format(R"("sections": [{{"id": "{}"}}])", s1));
    EXPECT_EQ(v2_error_of(no_bars), "out of range");
}

TEST(upgrade_from_v2, regions_land_in_lanes_by_section_and_track)
{
    auto const s1 = uuid_text(0xb1);
    auto const region = [&](int n, std::string const& more) {
        return fmt::format(R"({{"id": "{}", "sectionId": "{}", "trackId": "{}"{}}})",
                           uuid_text(n),
                           s1,
                           uuid_text(0xc1),
                           more);
    };
    // Starts of 1500, 500 and 1500 ms for d1, d2 and d3 make the order by time differ from the
    // order in the table. d4 names an unknown track and d5 an unknown section.
    auto const text = v2_text(fmt::format(
      R"("soundfileNames": ["a.wav", "b.wav"],
         "tracks": [{{"id": "{}", "name": "Drums", "gain": 0.5, "panning": -1, "audioOutputs": [2, 3]}}, {{"id": "{}"}}],
         "sections": [{}],
         "regions": [{}, {}, {}, {}, {}])",
      uuid_text(0xc1),
      uuid_text(0xc2),
      v2_section_text(s1, ""),
      region(
        0xd1,
        R"(, "startTimeMs": 1500, "durationMs": 250, "bufferStartTimeMs": 100, "fadeInDurationMs": 10, "fadeOutDurationMs": 20, "probability": 40, "hasGroup": false, "groupNum": 3, "soundfileName": "b.wav")"),
      region(0xd2,
             R"(, "startTimeMs": 500, "hasGroup": true, "groupNum": 3, "soundfileName": "c.wav")"),
      region(0xd3, R"(, "startTimeMs": 1500, "soundfileName": "a.wav")"),
      fmt::format(R"({{"id": "{}", "sectionId": "{}", "trackId": "nobody"}})", uuid_text(0xd4), s1),
      fmt::format(R"({{"id": "{}", "sectionId": "nowhere", "trackId": "{}"}})",
                  uuid_text(0xd5),
                  uuid_text(0xc1))));
    zan::test::log_capture log;
    auto const a = upgrade_v2(text).arrangement;
    EXPECT_THAT(log.texts(),
                ElementsAre("unlisted audio file: c.wav",
                            fmt::format("region for unexisting section or track (section: {}, "
                                        "track: nobody)",
                                        s1),
                            fmt::format("region for unexisting section or track (section: "
                                        "nowhere, track: {})",
                                        uuid_text(0xc1))));
    // Being used by a region does not add c.wav to the audio files. Their order is that of
    // soundfileNames, so index 1 is b.wav.
    ASSERT_EQ(a.audio_file_order.size(), 2u);
    auto const b_wav = a.audio_file_order[1];
    EXPECT_EQ(a.audio_files.at(b_wav), "b.wav");
    auto const T1 = id<v3::track_id>(0xc1);
    auto const T2 = id<v3::track_id>(0xc2);
    EXPECT_THAT(a.track_order, ElementsAre(T1, T2));
    EXPECT_EQ(a.tracks.at(T1), (v3::track{ T1, "Drums", 0.5f, -1.0f, { 2, 3 } }));
    EXPECT_THAT(a.tracks.at(T2).audio_outputs, ElementsAre(0, 1));

    auto const& lanes = a.sections.at(id<v2::section_id>(0xb1)).regions;
    // The second track has no regions, so it gets no lane instead of an empty one.
    ASSERT_EQ(lanes.size(), 1u);
    auto const& lane = lanes.at(T1);
    ASSERT_EQ(lane.size(), 3u);
    EXPECT_EQ(lane[0].id, id<v2::region_id>(0xd2));
    EXPECT_TRUE(lane[0].audio_id.is_nil());
    // groupNum counts only together with hasGroup: d2 has it true and keeps 3, while d1 has the
    // same number with hasGroup false and ends up in group 0.
    EXPECT_EQ(lane[0].group, 3);
    // Equal starts keep the table's order.
    EXPECT_EQ(lane[1].id, id<v2::region_id>(0xd1));
    EXPECT_EQ(lane[2].id, id<v2::region_id>(0xd3));
    auto const& r = lane[1];
    EXPECT_EQ(r.audio_id, b_wav);
    EXPECT_EQ(r.start_time.count, 1.5);
    EXPECT_EQ(r.duration.count, 0.25);
    EXPECT_EQ(r.buffer_start.count, 0.1);
    EXPECT_EQ(r.fade_in_duration.count, 0.01);
    EXPECT_EQ(r.fade_out_duration.count, 0.02);
    EXPECT_EQ(r.probability, 40.0f);
    EXPECT_EQ(r.group, 0);
    EXPECT_TRUE(r.linked_region_id.is_nil());

    // Neither region names a section or track, yet the shared id stops the whole conversion,
    // unlike a dangling reference, which is only logged.
    auto const twice = v2_text(
      fmt::format(R"("regions": [{{"id": "{}"}}, {{"id": "{}"}}])", uuid_text(1), uuid_text(1)));
    EXPECT_EQ(v2_error_of(twice), "duplicate ids?");
}

TEST(upgrade_from_v2, free_text_ids_are_drawn_from_the_documents_own_seed)
{
    auto const text = v2_text(
      fmt::format(R"("soundfileNames": ["a.wav"], "tracks": [{{"id": "drums"}}], "sections": [{}],
             "regions": [{{"id": "{}", "sectionId": "intro", "trackId": "drums", "soundfileName": "a.wav"}}])",
                  v2_section_text("intro", ""),
                  uuid_text(0xd1)));
    zan::test::log_capture log;
    auto const a = upgrade_v2(text).arrangement;
    // This engine repeats the upgrade's draws, so the next three lines must keep its order: audio
    // files, then tracks, then sections. The region's id is already a uuid, so it is kept and
    // takes no draw.
    util::random_engine engine{ static_cast<std::uint32_t>(get_seed_for_text(text)) };
    auto const audio = v3::audio_file_id::generate(engine);
    auto const track = v3::track_id::generate(engine);
    auto const section = v2::section_id::generate(engine);
    EXPECT_EQ(a.audio_file_order[0], audio);
    EXPECT_THAT(a.track_order, ElementsAre(track));
    EXPECT_THAT(a.section_order, ElementsAre(section));
    // Equal engines mean that these three ids were drawn and nothing else advanced the state.
    EXPECT_EQ(a.generator, engine);
    // The region names its section and track by their old texts, so it lands here only if those
    // are translated to the new ids.
    EXPECT_EQ(a.sections.at(section).regions.at(track).size(), 1u);
    // The audio file had only a name and no id to replace, so its draw is not logged.
    EXPECT_THAT(
      log.texts(),
      ElementsAre(fmt::format("regenerating id for 'drums' as '{}'", track.to_string()),
                  fmt::format("regenerating id for 'intro' as '{}'", section.to_string())));
    EXPECT_EQ(upgrade_v2(text).arrangement, a);
}

TEST(upgrade_from_v2, the_section_editor_becomes_the_editor)
{
    auto const defaults = upgrade_v2(v2_text("")).editor;
    EXPECT_EQ(defaults.view.grid_division, 1);
    EXPECT_EQ(defaults.view.track_height_em, 12.0);
    EXPECT_EQ(defaults.view.pixels_per_s, 128.0);
    EXPECT_EQ(defaults.view.offset_x, 0.0);
    EXPECT_EQ(defaults.player.loop_duration.count, 4.0);
    EXPECT_FALSE(defaults.player.loop_enabled);
    EXPECT_FALSE(defaults.player.dynamic);
    // Without a current section the timeline still holds one item, the nil section id.
    EXPECT_THAT(defaults.timeline.ids, ElementsAre(v2::section_id{}));

    auto const editor = [](std::string const& section_editor) {
        return upgrade_v2(v2_text("", fmt::format(R"({{"sectionEditor": {}}})", section_editor)))
          .editor;
    };
    auto const e = editor(fmt::format(
      R"({{"currentSectionId": "{}", "gridDivision": 3, "loopIsEnabled": true, "loopStartTimeS": 2.5,
          "loopDurationS": 6, "playbackMode": "dynamic",
          "transform": {{"viewportWidth": 100, "widthMs": 2000, "trackHeight": 96, "scroll": {{"x": 7, "y": -2}}}}}})",
      uuid_text(0xb2)));
    EXPECT_THAT(e.timeline.ids, ElementsAre(id<v2::section_id>(0xb2)));
    EXPECT_EQ(e.view.grid_division, 3);
    // 100 px over 2000 ms is 50 px per second.
    EXPECT_EQ(e.view.pixels_per_s, 50.0);
    EXPECT_EQ(e.view.track_height_em, 6.0);
    EXPECT_EQ(e.view.offset_x, 7.0);
    EXPECT_EQ(e.view.offset_y, -2.0);
    // The play position takes the loop start because the loop is enabled. The same loop start
    // without loopIsEnabled leaves it at 0 below.
    EXPECT_EQ(e.player.start_time.count, 2.5);
    EXPECT_EQ(e.player.loop_start_time.count, 2.5);
    EXPECT_EQ(e.player.loop_duration.count, 6.0);
    EXPECT_TRUE(e.player.loop_enabled);
    EXPECT_TRUE(e.player.dynamic);
    EXPECT_EQ(
      editor(R"({"loopStartTimeS": 2.5, "playbackMode": "Dynamic"})").player.start_time.count, 0.0);
    // The mode is compared with its case, so "Dynamic" does not count as "dynamic".
    EXPECT_FALSE(editor(R"({"playbackMode": "Dynamic"})").player.dynamic);
    // No width, or an endless zoom, is the least zoom; so is a tiny one.
    for (auto const* transform : { R"({"viewportWidth": 0, "widthMs": 0})",
                                   R"({"viewportWidth": 100, "widthMs": 0})",
                                   R"({"viewportWidth": 1, "widthMs": 8000})" })
        EXPECT_EQ(editor(fmt::format(R"({{"transform": {}}})", transform)).view.pixels_per_s, 0.5)
          << transform;
    auto const seed = get_seed_for_text(v2_text(""));
    EXPECT_EQ(defaults.timeline.generator, util::random_engine{ static_cast<std::uint32_t>(seed) });
}

TEST(upgrade_from_v1, the_legacy_text_inside_gets_a_timeline_of_its_first_section)
{
    format::test::legacy_text legacy{ { "0 1", "1 0" },
                                      "1 0",
                                      { format::test::one_bar, format::test::one_bar } };
    // A JSON string cannot hold a raw line break, so it is written as a backslash and an n. Other
    // characters are copied as they are, which works only while the legacy text has no quotes or
    // backslashes.
    std::string escaped;
    for (auto const c : legacy.str())
        escaped += c == '\n' ? std::string{ "\\n" } : std::string(1, c);
    auto const text = fmt::format(
      R"({{"version": "1.2.3", "metadata": {{"type": "song", "data": {{"artist": "A", "title": "T"}}}}, "arrangement": "{}"}})",
      escaped);
    auto const d = v1::upgrade(json::from_text<v1::document_t>(text), text);
    EXPECT_EQ(d.version, (format::version{ 1, 2, 3 }));
    EXPECT_EQ(d.arrangement.meta.artist_name, "Unknown");
    EXPECT_EQ(d.arrangement.meta.track_title, "Untitled");
    auto const seed = get_seed_for_text(text);
    util::random_engine engine{ static_cast<std::uint32_t>(seed) };
    auto const first = v2::section_id::generate(engine);
    ASSERT_EQ(d.arrangement.section_order.size(), 2u);
    EXPECT_EQ(d.arrangement.section_order[0], first);
    EXPECT_THAT(d.editor.timeline.ids, ElementsAre(first));
    // The timeline's engine starts at the seed itself, not where the arrangement's engine stands
    // after drawing section ids.
    EXPECT_EQ(d.editor.timeline.generator, util::random_engine{ static_cast<std::uint32_t>(seed) });
    EXPECT_EQ(d.editor.view, v3::view_state{});

    // The JSON is well formed; only the legacy text inside it is broken.
    auto const broken = R"({"version": "1.0.0", "arrangement": "0, sections 1;\n"})";
    EXPECT_THROW(v1::upgrade(json::from_text<v1::document_t>(broken), broken), std::runtime_error);
}

} // namespace zan::format::v1_v2_upgrade_test
