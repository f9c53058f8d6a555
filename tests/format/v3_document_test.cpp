/*
 * Pins what the version 3 reader makes of incomplete and malformed JSON. The first test reads a
 * text with nothing but a version and checks the defaults throughout the document; the second
 * fills in a few nested records and checks the rest of their fields. The third runs a table of bad
 * texts and compares the reader's error messages, using small helpers to splice numbered ids into
 * the JSON.
 */
#include "format/v3/document.hpp"
#include "tests/format/json_test_support.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zan;
using namespace zan::format;
using json::from_text;
using test::id;
using test::read_error;
using test::uuid_text;

namespace {

std::string quoted(int n)
{
    // Gives the JSON form of a numbered test id, so quoted(1) in a text and id<v3::track_id>(1) in
    // an expectation name the same record.
    return "\"" + uuid_text(n) + "\"";
}

} // namespace

TEST(v3_document, a_text_of_only_the_version_reads_the_defaults)
{
    // The text names neither arrangement nor editor, so whole nested records come from their
    // defaults, not just single fields.
    auto const d = from_text<v3::document>(R"({"version": "3.0.0"})");
    EXPECT_EQ(d.version, (version{ 3, 0, 0 }));
    auto const& a = d.arrangement;
    EXPECT_EQ(a.generator, util::random_engine{ 5489u });
    EXPECT_EQ(a.meta.artist_name, "Unknown");
    EXPECT_EQ(a.meta.track_title, "Untitled");
    EXPECT_EQ(a.tempo, 120.0f);
    EXPECT_EQ(a.beats_per_bar, 4);
    EXPECT_EQ(a.master_gain, 1.0f);
    EXPECT_EQ(a.master_panning, 0.0f);
    EXPECT_TRUE(a.audio_files.empty() && a.tracks.empty() && a.sections.empty());
    EXPECT_TRUE(a.audio_file_order.empty() && a.track_order.empty() && a.section_order.empty());

    auto const& e = d.editor;
    EXPECT_EQ(e.timeline.generator, util::random_engine{ 5489u });
    EXPECT_TRUE(e.timeline.ids.empty());
    EXPECT_EQ(e.view.grid_division, 4);
    EXPECT_EQ(e.view.offset_x, 0.0);
    EXPECT_EQ(e.view.offset_y, 0.0);
    EXPECT_EQ(e.view.pixels_per_s, 80.0);
    EXPECT_EQ(e.view.track_height_em, 12.0);
    EXPECT_EQ(e.view.follow, v3::follow_mode::none);
    EXPECT_FALSE(e.view.probability_mode);
    EXPECT_EQ(e.player.start_time.count, 0.0);
    EXPECT_EQ(e.player.loop_start_time.count, 0.0);
    // These defaults belong to version 3: a loop length of 4 and dynamic off, where version 10 has
    // 8 and on. They must not follow later versions, since stored texts that lack the key depend
    // on them.
    EXPECT_EQ(e.player.loop_duration.count, 4.0);
    EXPECT_FALSE(e.player.loop_enabled);
    EXPECT_FALSE(e.player.dynamic);
    EXPECT_TRUE(e.player.expand);
    EXPECT_TRUE(e.player.solo.empty() && e.player.mute.empty());
    ASSERT_EQ(e.selection.index(), 0u);
    EXPECT_EQ(std::get<v3::cursor>(e.selection), v3::cursor{});
    EXPECT_EQ(d.saved_with_composer_version, "");
}

TEST(v3_document, nested_records_take_their_defaults_and_lanes_keep_their_order)
{
    // The lane lists the region starting at 5 before the one at 1, and must keep that order
    // instead of being sorted by time. The clipboard has contents that no expectation looks at;
    // they must just not stop the read.
    auto const d = from_text<v3::document>(R"({"arrangement": {
        "tracks": [{"id": )" + quoted(1) + R"(}],
        "sections": [{"id": )" + quoted(2) +
                                           R"(, "regions": [{"key": )" + quoted(1) + R"(, "value": [
            {"id": )" + quoted(3) + R"(, "start_time": {"count": 5.0}},
            {"id": )" + quoted(4) + R"(, "start_time": {"count": 1.0}, "group": 2}]}]}]},
        "editor": {"clipboard": {"items": [1, 2]}, "view": {"follow": "zoom"}}})");
    auto const& track = d.arrangement.tracks.at(id<v3::track_id>(1));
    EXPECT_EQ(track.gain, 1.0f);
    EXPECT_EQ(track.audio_outputs, (persist::vector<std::int32_t>{ 0, 1 }));
    auto const& section = d.arrangement.sections.at(id<v2::section_id>(2));
    EXPECT_EQ(section.duration.count, 16.0);
    EXPECT_EQ(section.start_probability, 0.0f);
    auto const& lane = section.regions.at(id<v3::track_id>(1));
    // Asserted, not merely expected, because the lines below index the lane.
    ASSERT_EQ(lane.size(), 2u);
    EXPECT_EQ(lane[0].id, id<v2::region_id>(3));
    EXPECT_EQ(lane[0].probability, 100.0f);
    EXPECT_EQ(lane[0].group, 0);
    EXPECT_EQ(lane[1].id, id<v2::region_id>(4));
    EXPECT_EQ(lane[1].group, 2);
    EXPECT_EQ(d.editor.view.follow, v3::follow_mode::zoom);
}

TEST(v3_document, malformed_texts_fail_with_their_reader_errors)
{
    struct case_t
    {
        std::string text;
        std::string error;
    };
    // A repeat is reported differently by the kind of container: "duplicate ids?" for records
    // keyed by id, such as tracks and picks, and "duplicate items?" for the plain set of solo ids.
    auto const two_tracks =
      R"({"arrangement": {"tracks": [{"id": )" + quoted(1) + R"(}, {"id": )" + quoted(1) + "}]}}";
    auto const solo_twice =
      R"({"editor": {"player": {"solo": [)" + quoted(1) + ", " + quoted(1) + "]}}}";
    auto const pick = [](int region) { return R"({"region_id": )" + quoted(region) + "}"; };
    auto const picked_twice = R"({"editor": {"selection": {"index": 2, "data": {"regions": [)" +
                              pick(5) + ", " + pick(5) + "]}}}}";
    case_t const cases[] = {
        { two_tracks, "duplicate ids?" },
        { solo_twice, "duplicate items?" },
        { picked_twice, "duplicate ids?" },
        { R"({"editor": {"view": {"follow": "page"}}})", "unknown enum name" },
        { R"({"editor": {"selection": {"index": 3, "data": {}}}})",
          "cereal: Invalid 'index' selector when deserializing std::variant" },
        { R"({"editor": {"selection": {"index": -1, "data": {}}}})",
          "cereal: Error traversing variant during load" },
        { R"({"arrangement": {"audio_files": [{"key": "x", "value": "a.wav"}]}})", "invalid uuid" },
    };
    // A failed expectation does not end the loop, and the printed text tells which entry it was.
    for (auto const& c : cases)
        EXPECT_EQ(read_error<v3::document>(c.text), c.error) << c.text;
}
