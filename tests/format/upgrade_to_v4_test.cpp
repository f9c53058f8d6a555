/*
 * Checks the step from version 3, which counts positions in seconds, to version 4, which counts
 * them in beats: seconds × tempo / 60. Most tests build a version-3 document in memory or read one
 * from text and pass it through upgraded(). Section lengths, region starts, player times and
 * selection times are converted, while a region's duration, buffer start and fades stay in
 * seconds. The last test skips the upgrade and reads version-4 texts directly.
 */
#include "format/json/read.hpp"
#include "format/v4/upgrade.hpp"
#include "tests/format/json_test_support.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace zan;
using namespace zan::format;
using json::from_text;
using test::id;
using test::read_error;

namespace {

v3::document with_tempo(float tempo)
{
    v3::document d;
    d.arrangement.tempo = tempo;
    return d;
}

// v4::upgrade takes the tempo apart from the document; giving it the document's own keeps the two
// in agreement.
v4::document upgraded(v3::document const& d)
{
    return v4::upgrade(d, d.arrangement.tempo);
}

} // namespace

TEST(upgrade_to_v4, times_in_seconds_become_beats_at_the_tempo)
{
    // At 100 bpm a second is 5/3 beats, so a start of 3 s becomes 5 and a length of 12 s becomes
    // 20.
    auto d = with_tempo(100.0f);
    v3::region r;
    r.id = id<v2::region_id>(3);
    r.audio_id = id<v3::audio_file_id>(9);
    r.probability = 40.0f;
    r.group = 2;
    r.start_time = { 3.0 };
    r.duration = { 2.0 };
    r.buffer_start = { 0.5 };
    r.fade_in_duration = { 0.25 };
    r.fade_out_duration = { 0.125 };
    r.linked_region_id = id<v2::region_id>(4);
    v3::section s;
    s.id = id<v2::section_id>(1);
    s.name = "A";
    s.duration = { 12.0 };
    s.start_probability = 0.5f;
    s.section_probabilities = { { v2::section_id{}, 0.25f } };
    s.regions = { { id<v3::track_id>(7), { r } } };
    d.arrangement.sections = { s };
    d.arrangement.beats_per_bar = 3;
    d.editor.view.pixels_per_s = 80.0;
    d.editor.view.grid_division = 9;
    d.editor.player = {
        { 1.2 }, { 2.4 }, { 6.0 }, true, false, false, { id<v3::track_id>(7) }, {}
    };
    d.saved_with_composer_version = "abc";

    auto const up = upgraded(d);
    EXPECT_EQ(up.version, (version{ 3, 0, 0 }));
    EXPECT_EQ(up.saved_with_composer_version, "abc");
    EXPECT_EQ(up.arrangement.bpm, 100.0);
    EXPECT_EQ(up.arrangement.beats_per_bar, 3);
    auto const& section = up.arrangement.sections.at(s.id);
    EXPECT_EQ(section.duration, 20.0);
    EXPECT_EQ(section.name, "A");
    EXPECT_EQ(section.start_probability, 0.5f);
    EXPECT_EQ(section.section_probabilities, s.section_probabilities);
    auto const& region = section.regions.at(id<v3::track_id>(7))[0];
    // Of the region's times only the start becomes beats, 3 × 100 / 60 = 5. The braced values are
    // still seconds and must come through unscaled: 2 s of duration stay 2 s.
    v4::region const expected{ r.id,    r.audio_id, 40.0f,    2,         5.0,
                               { 2.0 }, { 0.5 },    { 0.25 }, { 0.125 }, r.linked_region_id };
    EXPECT_EQ(region, expected);

    // 80 px/s at 100 bpm: 80 × 60 / 100.
    EXPECT_EQ(up.editor.view.pixels_per_b, 48.0);
    EXPECT_EQ(up.editor.view.grid_division, 9);
    auto const& player = up.editor.player;
    // 1.2, 2.4 and 6 s × 100 / 60 give 2, 4 and 10 beats.
    EXPECT_EQ(player.start_time, 2.0);
    EXPECT_EQ(player.loop_start_time, 4.0);
    EXPECT_EQ(player.loop_duration, 10.0);
    EXPECT_TRUE(player.loop_enabled);
    // Copied from version 3, not the version-4 default of true.
    EXPECT_FALSE(player.dynamic);
    EXPECT_FALSE(player.expand);
    EXPECT_EQ(player.solo, (persist::set<v3::track_id>{ id<v3::track_id>(7) }));
    // The version-3 document sets neither of the next two fields, so they take the version-4
    // defaults.
    EXPECT_FALSE(player.repeat);
    EXPECT_TRUE(player.selection_loop_enabled);
    EXPECT_TRUE(player.premute.empty());
}

TEST(upgrade_to_v4, tempo_120_and_a_missing_tempo_agree)
{
    auto const up = upgraded(from_text<v3::document>(R"({"version": "3.1.0",
        "arrangement": {"sections": [{"duration": {"count": 8.0}}]},
        "editor": {"selection": {"index": 0, "data": {"time": {"count": 1.5}}}}})"));
    EXPECT_EQ(up.version, (version{ 3, 1, 0 }));
    EXPECT_EQ(up.arrangement.bpm, 120.0);
    // With no tempo in the text 120 bpm applies and seconds double: 8 to 16 here, 1.5 to 3 for the
    // cursor.
    EXPECT_EQ(up.arrangement.sections.begin()->duration, 16.0);
    EXPECT_EQ(std::get<v4::cursor>(up.editor.selection).time, 3.0);
    EXPECT_EQ(up.editor.view.pixels_per_b, 40.0);
}

TEST(upgrade_to_v4, the_single_precision_tempo_is_widened_unchanged)
{
    // The float nearest to 128.3 lies slightly above it. The upgrade keeps that value instead of
    // rounding it back to 128.3.
    EXPECT_EQ(upgraded(with_tempo(128.3f)).arrangement.bpm, 128.3000030517578);
}

// A tempo must be finite and above zero, since it scales times and divides the zoom: 0 would put
// positions at 0 and make the pixels per beat infinite.
TEST(upgrade_to_v4, an_unusable_tempo_is_refused)
{
    struct case_t
    {
        float tempo;
        char const* error;
    };
    case_t const cases[] = {
        { 0.0f, "invalid tempo: 0" },
        { -60.0f, "invalid tempo: -60" },
        { std::numeric_limits<float>::quiet_NaN(), "invalid tempo: nan" },
        { std::numeric_limits<float>::infinity(), "invalid tempo: inf" },
    };
    for (auto const& c : cases) {
        try {
            upgraded(with_tempo(c.tempo));
            // Reached only if upgraded() returned. An exception that is not a runtime_error leaves
            // the loop and fails the test as well.
            ADD_FAILURE() << c.error;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_EQ(upgraded(with_tempo(0.5f)).arrangement.bpm, 0.5);
}

TEST(upgrade_to_v4, selections_keep_their_kind_with_times_in_beats)
{
    // At 60 bpm one beat is one second, so the numbers stay equal and only the types change. The
    // two trailing zeros below are not set by the version-3 selection.
    auto d = with_tempo(60.0f);
    auto const t = id<v3::track_id>(1);
    d.editor.selection = v3::time_selection{ { t }, { 1.0 }, { 2.0 } };
    EXPECT_EQ(std::get<v4::time_selection>(upgraded(d).editor.selection),
              (v4::time_selection{ { t }, 1.0, 2.0, 0.0, 0 }));

    d.arrangement.tempo = 120.0f;
    d.editor.selection = v3::cursor{ { t }, { 0.5 } };
    EXPECT_EQ(std::get<v4::cursor>(upgraded(d).editor.selection), (v4::cursor{ { t }, 1.0, 0 }));

    v3::timeline_pick pick{ 2,
                            1,
                            3,
                            t,
                            id<v2::section_id>(4),
                            id<v2::region_id>(5),
                            id<v3::audio_file_id>(6),
                            { 1.0 },
                            { 2.5 } };
    d.editor.selection = v3::region_selection{ { pick } };
    auto const picks = std::get<v4::region_selection>(upgraded(d).editor.selection).regions;
    ASSERT_EQ(picks.size(), 1u);
    v4::timeline_pick const expected{ 2,   1,  3, t, pick.section_id, pick.region_id, pick.audio_id,
                                      2.0, 5.0 };
    // Picks are found by region id and item index together, here item 2.
    EXPECT_EQ(*picks.find({ pick.region_id, 2 }), expected);
}

TEST(upgrade_to_v4, version_4_texts_read_their_own_defaults)
{
    auto const d = from_text<v4::document>(R"({"version": "4.0.0",
        "editor": {"view": {"last_snap": {"x": 1}}}})");
    EXPECT_EQ(d.editor.player.loop_duration, 4.0);
    EXPECT_TRUE(d.editor.player.dynamic);
    EXPECT_TRUE(d.editor.player.expand);
    EXPECT_FALSE(d.editor.player.repeat);
    EXPECT_TRUE(d.editor.player.selection_loop_enabled);
    EXPECT_EQ(d.editor.view.pixels_per_b, 80.0);
    EXPECT_EQ(d.arrangement.bpm, 120.0);

    // One region may be picked in two items, but not twice in one.
    auto const pick = [](int item) {
        return R"({"region_id": ")" + test::uuid_text(5) + R"(", "item_index": )" +
               std::to_string(item) + "}";
    };
    auto const selection = [](std::string const& picks) {
        return R"({"editor": {"selection": {"index": 2, "data": {"regions": [)" + picks + "]}}}}";
    };
    auto const two = from_text<v4::document>(selection(pick(0) + ", " + pick(1)));
    EXPECT_EQ(std::get<v4::region_selection>(two.editor.selection).regions.size(), 2u);
    // Both parts of the key match here, so the text is refused instead of the picks being merged.
    EXPECT_EQ(read_error<v4::document>(selection(pick(1) + ", " + pick(1))), "duplicate ids?");
}
