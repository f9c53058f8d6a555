/*
 * Checks how v7::upgrade turns a version 6 document into a version 7 one, and how the two versions
 * read a missing grid. A v6 record is built in memory or read from JSON, passed through the
 * upgrade, and compared field by field with what went in. The table of subdivisions is tested on
 * grid_from_division directly, and the later tests meet the same conversion again through the
 * editor view.
 */
#include "format/json/read.hpp"
#include "format/v7/upgrade.hpp"
#include "tests/format/json_test_support.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace zan;
using namespace zan::format;
using json::from_text;
using test::id;
using test::read_error;

// In the positive rows that do not wrap, the division is multiplied by 4. A product divisible by 3
// gives the power of two nearest its third, with the pair { 2, 3 }; the others give their own
// nearest power with { 0, 0 }. For 9, 36 / 3 is 12, equally far from 8 and 16, and the lower wins;
// for 1000, 4000 is held down to 64. Rows of 0 and below give a plain 4.
TEST(upgrade_to_v7, grids_follow_the_table_of_subdivisions)
{
    struct case_t
    {
        std::int32_t g;
        v7::grid grid;
    };
    // The wrapped rows: 4 × 2^29 is 2^31, 4 × 2^30 wraps to 0 (a multiple of
    // 3 whose third has 1 as its nearest power), 4 × (2^31 − 1) to 2^32 − 4,
    // whose third lies nearest 2^30.
    case_t const cases[] = {
        { std::numeric_limits<std::int32_t>::min(), { 4, { 0, 0 } } },
        { -1, { 4, { 0, 0 } } },
        { 0, { 4, { 0, 0 } } },
        { 1, { 4, { 0, 0 } } },
        { 2, { 8, { 0, 0 } } },
        { 3, { 4, { 2, 3 } } },
        { 4, { 16, { 0, 0 } } },
        { 5, { 16, { 0, 0 } } },
        { 6, { 8, { 2, 3 } } },
        { 7, { 32, { 0, 0 } } },
        { 9, { 8, { 2, 3 } } },
        { 11, { 32, { 0, 0 } } },
        { 12, { 16, { 2, 3 } } },
        { 18, { 16, { 2, 3 } } },
        { 13, { 64, { 0, 0 } } },
        { 17, { 64, { 0, 0 } } },
        { 1000, { 64, { 0, 0 } } },
        { 21, { 32, { 2, 3 } } },
        { 36, { 32, { 2, 3 } } },
        { 39, { 64, { 2, 3 } } },
        { 48, { 64, { 2, 3 } } },
        { 1 << 29, { 2, { 0, 0 } } },
        { 1 << 30, { 2, { 2, 3 } } },
        { std::numeric_limits<std::int32_t>::max(), { 64, { 2, 3 } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(v7::grid_from_division(c.g), c.grid) << c.g;
}

TEST(upgrade_to_v7, records_gain_the_version_7_fields)
{
    v6::document d;
    d.version = { 6, 0, 0 };
    d.arrangement.beats_per_bar = 3;
    d.arrangement.forms = { v6::form{ id<v6::form_id>(8), "f", {}, {} } };
    d.arrangement.timeline.ids = { id<v2::section_id>(1) };
    auto const track = id<v3::track_id>(2);
    // The regions differ just in id and group, so the group conversion is the one thing that
    // varies along the lane.
    auto const region = [](int n, std::int32_t group) {
        v4::region r;
        r.id = id<v2::region_id>(n);
        r.group = group;
        r.probability = 30.0f;
        r.start_time = 2.5;
        r.duration_raw = { 1.5 };
        return r;
    };
    d.arrangement.sections = { v6::section{
      id<v2::section_id>(1),
      "A",
      8.0,
      { { track, { region(3, 0), region(4, 5), region(5, -1) } } } } };
    d.editor.view.probability_mode = true;
    d.editor.view.grid_division = 9;
    d.editor.view.pixels_per_b = 20.0;
    d.editor.view.follow = v3::follow_mode::head;
    d.editor.player.loop_duration = 7.0;

    auto const up = v7::upgrade(d, "");
    // The upgrade converts the records but leaves the stored version number at 6.0.0.
    EXPECT_EQ(up.version, (version{ 6, 0, 0 }));
    EXPECT_EQ(up.arrangement.signature, (v7::signature{ 3, 4 }));
    EXPECT_EQ(up.arrangement.forms, d.arrangement.forms);
    EXPECT_EQ(up.arrangement.timeline, d.arrangement.timeline);
    auto const& section = up.arrangement.sections.at(id<v2::section_id>(1));
    EXPECT_EQ(section.duration, 8.0);
    auto const& lane = section.regions.at(track);
    ASSERT_EQ(lane.size(), 3u);
    // Group 0 becomes an unset flag with 0; other numbers, negative ones too, set the flag and are
    // kept.
    v7::group_desc const groups[] = { { false, 0 }, { true, 5 }, { true, -1 } };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lane[i].id, id<v2::region_id>(3 + static_cast<int>(i)));
        EXPECT_EQ(lane[i].group, groups[i]);
        EXPECT_EQ(lane[i].gain, 1.0f);
        EXPECT_FALSE(lane[i].mute);
        EXPECT_EQ(lane[i].probability, 30.0f);
        EXPECT_EQ(lane[i].start_time, 2.5);
        EXPECT_EQ(lane[i].duration_raw.count, 1.5);
    }
    auto const& view = up.editor.view;
    EXPECT_EQ(view.edit_mode, v7::region_edit_mode::probability);
    EXPECT_EQ(view.grid_division, (v7::grid{ 8, { 2, 3 } }));
    EXPECT_EQ(view.pixels_per_b, 20.0);
    EXPECT_EQ(view.follow, v3::follow_mode::head);
    EXPECT_EQ(up.editor.player, d.editor.player);

    // The first result is already built, so d can be changed and upgraded again. The reset
    // arrangement brings back the default beats per bar, hence 4/4.
    d.editor.view.probability_mode = false;
    d.arrangement = {};
    auto const plain = v7::upgrade(d, "");
    EXPECT_EQ(plain.editor.view.edit_mode, v7::region_edit_mode::none);
    EXPECT_EQ(plain.arrangement.signature, (v7::signature{ 4, 4 }));
}

TEST(upgrade_to_v7, a_missing_grid_reads_differently_in_versions_6_and_7)
{
    // The v6 default is itself converted and ends at 16, as a division of 4 does in the table. A
    // v7 text skips the conversion and gets the v7 default of 4.
    auto const v6_text = from_text<v6::document>(R"({"editor": {"view": {}}})");
    EXPECT_EQ(v7::upgrade(v6_text, "").editor.view.grid_division, (v7::grid{ 16, { 0, 0 } }));
    auto const v7_text = from_text<v7::document>(R"({"editor": {"view": {}},
        "arrangement": {"signature": {"beats_per_bar": 5}}})");
    EXPECT_EQ(v7_text.editor.view.grid_division, (v7::grid{ 4, { 0, 0 } }));
    EXPECT_EQ(v7_text.editor.view.pixels_per_b, 80.0);
    EXPECT_EQ(v7_text.arrangement.signature, (v7::signature{ 5, 4 }));
    EXPECT_EQ(read_error<v7::document>(R"({"editor": {"selection": {"index": 1.5, "data": {}}}})"),
              "cereal: rapidjson internal assertion failure: data_.f.flags & kIntFlag");
}
