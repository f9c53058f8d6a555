/*
 * Fixes the version 10 JSON format from both sides. A stored golden text is compared with a record
 * built field by field, once by writing and once by reading. Further tests feed short texts to the
 * reader to pin the defaults of absent keys, the keys under which repeats are refused, and the
 * error for malformed values. The last test reads version 8 and 9 documents that contain keys
 * those versions do not know.
 */
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "format/v10/arrangement.hpp"
#include "format/v8/arrangement.hpp"
#include "format/v9/arrangement.hpp"
#include "tests/format/json_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace zan;
using namespace zan::format;
using json::from_text;
using json::to_text;
using zan::format::test::read_error;

namespace {

template<typename Id>
Id golden_id(int group3, char const* tail)
{
    // The pieces make a uuid of the right length when group3 is one digit and tail two characters:
    // 1 and "c1" give 00000000-0000-0001-0000-0000000000c1, the form that the JSON literals below
    // spell out.
    return Id::from_string("00000000-0000-000" + std::to_string(group3) + "-0000-0000000000" +
                           tail);
}

std::string golden_text()
{
    // Binary mode keeps line endings as stored, which the byte comparison needs. A file that
    // cannot be opened gives an empty string, not an error, so the writing test checks for that
    // first.
    std::ifstream file{ ZAN_TEST_DATA "/format/v10_document.zancomposer", std::ios::binary };
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The record that the golden text holds, built field by field.
v10::document golden_document()
{
    auto const f1 = golden_id<v3::audio_file_id>(1, "f1");
    auto const f2 = golden_id<v3::audio_file_id>(2, "f2");
    auto const t1 = golden_id<v3::track_id>(1, "c1");
    auto const t2 = golden_id<v3::track_id>(2, "c2");
    auto const m1 = golden_id<v6::form_id>(1, "e1");
    auto const s1 = golden_id<v2::section_id>(1, "b1");
    auto const s2 = golden_id<v2::section_id>(2, "b2");
    auto const r1 = golden_id<v2::region_id>(1, "d1");
    auto const r2 = golden_id<v2::region_id>(2, "d2");

    // Fields not assigned below keep their defaults, so the golden text also fixes how defaults
    // are written, and a changed default shows up as a mismatch.
    v10::document d;
    auto& a = d.arrangement;
    a.id = golden_id<v10::arrangement_id>(1, "aa");
    a.meta = { "Zan Tester", "Golden" };
    a.bpm = 128.0;
    a.signature = { 7, 8 };
    a.master_gain = 0.8f;
    a.master_panning = 0.0f;
    a.audio_files = { { f2, "bundle:/tmp/song.zip:bass.flac" }, { f1, "audio/drums.wav" } };
    a.tracks = { v8::track{ t2, "Bass \"low\"", 0.5f, 0.0f, { 4 }, { 0, 1 } },
                 v8::track{ t1, "Drums", 1.0f, -0.25f, { 0, 1 }, { 2, 3 } } };
    a.forms = { v6::form{
      m1, "Main", { { s1, 1.0f } }, { { { s2, {} }, 1.0f }, { { s1, s2 }, 0.75f } } } };
    // The group number 2 has its flag off and must still survive, so it may not be collapsed to 0.
    // This region also leaves empty the field in which the second one names r1, which covers both
    // cases.
    v7::region first{ r1,      f1,       50.0f,   { false, 2 }, 0.0,  { 2.5 },
                      { 0.0 }, { 0.01 }, { 0.0 }, {},           0.5f, false };
    v7::region second{ r2,      f2,      100.0f,    { true, 1 }, 4.5,  { 1.25 },
                       { 0.5 }, { 0.0 }, { 0.125 }, r1,          1.0f, true };
    // One section has its own bpm and no signature, the other the reverse, so both optionals are
    // written in both states.
    a.sections = {
        v8::section{ s2, "Outro", 16.0, {}, 90.5, std::nullopt },
        v8::section{
          s1, "Intro", 8.0, { { t1, { first, second } } }, std::nullopt, v7::signature{ 3, 4 } }
    };
    // The order lists are stored apart from the tables: track_order starts with t1 although the
    // tracks are given with t2 first.
    a.audio_file_order = { f2, f1 };
    a.track_order = { t1, t2 };
    a.section_order = { s2, s1 };
    a.form_order = { m1 };
    // The timeline is a plain sequence and may repeat an id, unlike the tables, which refuse
    // duplicates.
    a.timeline.ids = { s1, s2, s1 };
    a.current_form = m1;
    a.master_chain.equaliser.values = { { "hpf_in", 1.0 }, { "hpf_freq", 40.0 } };

    auto& e = d.editor;
    e.timeline.generator = util::random_engine{ 42u };
    e.view.grid_division = { 8, { 3, 2 } };
    e.view.offset_x = 12.5;
    e.view.follow = v3::follow_mode::head;
    e.view.edit_mode = v7::region_edit_mode::gain;
    e.view.waveform_zoom = 2.0;
    e.player.start_time = { 1.5 };
    e.player.loop_enabled = true;
    e.player.expand = false;
    e.player.solo = { t2 };
    e.player.premute = { t2, t1 };
    e.player.random_form = true;
    v8::time_pos const anchor{ {}, 0, 1.5 };
    // Index 2 is the last of the three timeline entries, so the selection runs from 1.5 beats into
    // the first s1 to the start of the second one.
    e.selection = v8::time_selection{ { t1 }, anchor, { {}, 2, 0.0 }, anchor, 0 };
    d.saved_with_composer_version = "0123456789abcdef0123456789abcdef01234567";
    return d;
}

} // namespace

TEST(v10_document, golden_text_is_written_byte_for_byte)
{
    auto const golden = golden_text();
    ASSERT_FALSE(golden.empty());
    // Key order, indentation and number format all count, so a change to the writer or to the
    // order of a record's fields breaks this.
    EXPECT_EQ(to_text(golden_document()), golden);
}

TEST(v10_document, golden_text_reads_as_its_record)
{
    // Reading is checked against the same fixed bytes as writing. A plain write-then-read test
    // could not replace this, because matching errors in writer and reader would cancel out.
    EXPECT_EQ(from_text<v10::document>(golden_text()), golden_document());
}

TEST(v10_document, a_text_of_only_the_version_reads_as_the_default_record)
{
    auto const d = from_text<v10::document>(R"({"version": "10.0.0"})");
    // Both sides would move together if a default were changed, so the checks below pin the values
    // themselves.
    EXPECT_EQ(d, v10::document{});

    // Spot checks against the stored defaults.
    EXPECT_EQ(d.version, (version{ 10, 0, 0 }));
    EXPECT_TRUE(d.arrangement.id.is_nil());
    EXPECT_EQ(d.arrangement.generator, util::random_engine{ 5489u });
    EXPECT_EQ(d.arrangement.meta.artist_name, "Unknown");
    EXPECT_EQ(d.arrangement.meta.track_title, "Untitled");
    EXPECT_EQ(d.arrangement.bpm, 120.0);
    EXPECT_EQ(d.arrangement.signature, (v7::signature{ 4, 4 }));
    EXPECT_EQ(d.arrangement.master_gain, 1.0f);
    EXPECT_TRUE(d.arrangement.master_chain.equaliser.values.empty());
    auto const& view = d.editor.view;
    EXPECT_EQ(view.grid_division, (v7::grid{ 4, { 0, 0 } }));
    EXPECT_EQ(view.pixels_per_s, 320.0);
    EXPECT_EQ(view.track_height_em, 12.0);
    EXPECT_EQ(view.waveform_zoom, 1.0);
    EXPECT_EQ(view.follow, v3::follow_mode::none);
    auto const& player = d.editor.player;
    EXPECT_EQ(player.start_time.count, 0.0);
    EXPECT_EQ(player.loop_start_time.count, 0.0);
    EXPECT_EQ(player.loop_duration.count, 8.0);
    EXPECT_FALSE(player.loop_enabled);
    EXPECT_TRUE(player.dynamic);
    EXPECT_TRUE(player.expand);
    EXPECT_TRUE(player.selection_loop_enabled);
    EXPECT_FALSE(player.repeat || player.repeat_on_end || player.random_form || player.certainty);
    // Index 0 is the cursor alternative; the assertion comes first because std::get throws when
    // another one is held.
    ASSERT_EQ(d.editor.selection.index(), 0u);
    EXPECT_EQ(std::get<v8::cursor>(d.editor.selection), (v8::cursor{ {}, { {}, 0, 0.0 }, 0 }));
    EXPECT_EQ(d.saved_with_composer_version, "");

    // Even an empty text object reads so, but the version is then the record's own.
    EXPECT_EQ(from_text<v10::document>("{}"), v10::document{});
}

TEST(v10_document, nested_records_take_their_defaults)
{
    auto const d = from_text<v10::document>(R"({"arrangement": {
        "tracks": [{"id": "00000000-0000-0001-0000-0000000000c1"},
                   {"id": "00000000-0000-0002-0000-0000000000c2", "audio_outputs": [],
                    "audio_inputs": [2]}],
        "sections": [{"id": "00000000-0000-0001-0000-0000000000b1",
                      "regions": [{"key": "00000000-0000-0001-0000-0000000000c1", "value": [
                          {"id": "00000000-0000-0001-0000-0000000000d1",
                           "audio_id": "00000000-0000-0001-0000-0000000000f1"}]}],
                      "signature": {"nullopt": false, "data": {"beat_unit": 8}}}]}})");
    auto const& tracks = d.arrangement.tracks;
    ASSERT_EQ(tracks.size(), 2u);
    auto const& t1 = tracks.at(golden_id<v3::track_id>(1, "c1"));
    EXPECT_EQ(t1.gain, 1.0f);
    EXPECT_EQ(t1.panning, 0.0f);
    EXPECT_EQ(t1.name, "");
    EXPECT_EQ(t1.audio_outputs, (persist::vector<std::int32_t>{ 0, 1 }));
    EXPECT_EQ(t1.audio_inputs, (persist::vector<std::int32_t>{ 0, 1 }));
    auto const& t2 = tracks.at(golden_id<v3::track_id>(2, "c2"));
    // An explicit empty output list still reads as the default pair, while a non-empty input list
    // replaces the default instead of adding to it.
    EXPECT_EQ(t2.audio_outputs, (persist::vector<std::int32_t>{ 0, 1 }));
    EXPECT_EQ(t2.audio_inputs, (persist::vector<std::int32_t>{ 2 }));

    auto const& section = d.arrangement.sections.at(golden_id<v2::section_id>(1, "b1"));
    EXPECT_EQ(section.duration, 16.0);
    EXPECT_EQ(section.bpm, std::nullopt);
    // The data object names just beat_unit, so the 4 beats per bar come from the signature's own
    // default.
    EXPECT_EQ(section.signature, (v7::signature{ 4, 8 }));
    auto const& lane = section.regions.at(golden_id<v3::track_id>(1, "c1"));
    ASSERT_EQ(lane.size(), 1u);
    // Built from the defaults plus the two stored ids, so the comparison also covers region fields
    // that have no check of their own below.
    v7::region expected;
    expected.id = golden_id<v2::region_id>(1, "d1");
    expected.audio_id = golden_id<v3::audio_file_id>(1, "f1");
    EXPECT_EQ(lane[0], expected);
    EXPECT_EQ(lane[0].probability, 100.0f);
    EXPECT_EQ(lane[0].gain, 1.0f);
    EXPECT_EQ(lane[0].group, (v7::group_desc{ false, 0 }));
    EXPECT_EQ(lane[0].duration_raw.count, 0.0);
    EXPECT_FALSE(lane[0].mute);
}

TEST(v10_document, the_editor_timeline_reads_from_its_generator_alone)
{
    // The golden record sets nothing but the generator in its editor timeline, so a text with that
    // key alone must give an equal timeline.
    auto const golden = golden_document();
    std::string const text = R"({"editor": {"timeline": {"generator": ")" +
                             std::string(golden.editor.timeline.generator) + R"("}}})";
    EXPECT_EQ(from_text<v10::document>(text).editor.timeline, golden.editor.timeline);
}

TEST(v10_document, region_picks_are_keyed_by_region_and_item)
{
    auto picks = [](char const* second_item) {
        return std::string(R"({"editor": {"selection": {"index": 2, "data": {"regions": [)") +
               R"({"region_id": "00000000-0000-0001-0000-0000000000d1", "item_index": 0},)" +
               R"({"region_id": "00000000-0000-0001-0000-0000000000d1", "item_index": )" +
               second_item + "}]}}}}";
    };
    // The same region on items 0 and 3 makes two picks; on item 0 twice it repeats a key, which
    // the reader refuses.
    auto const d = from_text<v10::document>(picks("3"));
    auto const& selection = std::get<v8::region_selection>(d.editor.selection);
    EXPECT_EQ(selection.regions.size(), 2u);
    EXPECT_EQ(read_error<v10::document>(picks("0")), "duplicate ids?");
}

TEST(v10_document, stored_mistakes_fail_with_their_texts)
{
    auto const region = [](char const* members) {
        return std::string(R"({"arrangement": {"sections": [{"regions": [{"key": )"
                           R"("00000000-0000-0001-0000-0000000000c1", "value": [{)") +
               members + "}]}]}]}}";
    };
    struct entry
    {
        std::string text;
        char const* error;
    };
    std::string const track = R"({"id": "00000000-0000-0001-0000-0000000000c1"})";
    std::string const t1 = R"("00000000-0000-0001-0000-0000000000c1")";
    // Numbers are checked by their JSON kind: 4.0 is no int though its value is whole, and -1 is
    // no unsigned number. Optionals need their object form, so a bare section bpm of 120 fails. A
    // variant index of 3 is rejected as too large, while -1 passes that test and fails later for
    // want of a matching alternative, hence the two different texts.
    entry const cases[] = {
        { region(R"("start_time": {"count": 1})"),
          "cereal: rapidjson internal assertion failure: IsNumber()" },
        { region(R"("duration_raw": 2.5)"),
          "cereal: rapidjson internal assertion failure: IsObject()" },
        { R"({"editor": {"view": {"grid_division": {"div": 4.0}}}})",
          "cereal: rapidjson internal assertion failure: data_.f.flags & kIntFlag" },
        { R"({"editor": {"selection": {"index": 0, "data": {"time": {"index": -1}}}}})",
          "cereal: rapidjson internal assertion failure: data_.f.flags & kUint64Flag" },
        { R"({"arrangement": {"sections": [{"bpm": 120}]}})",
          "cereal: rapidjson internal assertion failure: IsObject()" },
        { R"({"arrangement": {"tracks": [)" + track + "," + track + "]}}", "duplicate ids?" },
        { R"({"editor": {"player": {"solo": [)" + t1 + "," + t1 + "]}}}", "duplicate items?" },
        { R"({"editor": {"view": {"follow": "Head"}}})", "unknown enum name" },
        { R"({"editor": {"view": {"edit_mode": "Gain"}}})", "unknown enum name" },
        { R"({"editor": {"selection": {"index": 3, "data": {}}}})",
          "cereal: Invalid 'index' selector when deserializing std::variant" },
        { R"({"editor": {"selection": {"index": -1, "data": {}}}})",
          "cereal: Error traversing variant during load" },
        { R"({"arrangement": {"timeline": {"ids": ["nope"]}}})", "invalid uuid" },
        { R"({"version": 10})", "cereal: rapidjson internal assertion failure: IsString()" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error<v10::document>(c.text), c.error) << c.text;
    // Checked by type, since the texts of these standard exceptions depend on the library. "10.0"
    // has no third piece; "10..0" has an empty second one.
    EXPECT_THROW(from_text<v10::document>(R"({"version": "10.0"})"), std::out_of_range);
    EXPECT_THROW(from_text<v10::document>(R"({"version": "10..0"})"), std::invalid_argument);
}

TEST(v10_document, the_written_text_lists_forms_before_sections)
{
    auto const text = to_text(v10::document{});
    auto const forms = text.find("\"forms\": []");
    auto const sections = text.find("\"sections\": []");
    ASSERT_NE(forms, std::string::npos);
    EXPECT_LT(forms, sections);
    EXPECT_TRUE(text.starts_with(
      "{\n    \"version\": \"10.0.0\",\n    \"arrangement\": {\n        \"id\": "));
    // A whole number held in a double is written with its decimal point, as 120.0 and not 120.
    EXPECT_NE(text.find("\"bpm\": 120.0,"), std::string::npos);
    EXPECT_NE(text.find("\"clipboard\": {}\n    },\n    \"saved_with_composer_version\": \"\"\n}"),
              std::string::npos);
}

TEST(older_documents, keys_added_later_are_ignored)
{
    // Version 9 knows id but not master_chain, and version 8 knows neither. The bpm comes last, so
    // a reader that stopped at an unknown key would miss the 99.
    std::string const extra = R"("id": "00000000-0000-0001-0000-0000000000aa",
                                 "master_chain": {"equaliser": {"values": [{"key": "hpf_in", "value": 1}]}},
                                 "bpm": 99)";
    auto const v9 =
      from_text<v9::document>(R"({"version": "9.0.0", "arrangement": {)" + extra + "}}");
    v9::document expected9;
    expected9.arrangement.id = golden_id<v9::arrangement_id>(1, "aa");
    expected9.arrangement.bpm = 99;
    EXPECT_EQ(v9, expected9);

    auto const v8 =
      from_text<v8::document>(R"({"version": "8.0.0", "arrangement": {)" + extra + "}}");
    v8::document expected8;
    expected8.arrangement.bpm = 99;
    EXPECT_EQ(v8, expected8);

    EXPECT_EQ(v9::document{}.version, (version{ 9, 0, 0 }));
    EXPECT_EQ(v8::document{}.version, (version{ 8, 0, 0 }));
    auto const text9 = to_text(expected9);
    EXPECT_EQ(text9.find("master_chain"), std::string::npos);
    EXPECT_LT(text9.find("\"id\""), text9.find("\"generator\""));
}
