/*
 * Runs timeline edits on short letter strings, where each letter stands for a section id, and
 * compares the resulting sequences. The table test covers plain edits, and separate tests cover
 * the log warning, rejected positions and cleanup. Only cleanup is given an arrangement with
 * sections in it, since it has to know which ids still exist. The last test covers edits of a
 * single section, which return a changed copy.
 */
#include "model/arrangement/section_action.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zan::model {
namespace {

using namespace model::test;

// Section ids 1..5 read as A..E.
timeline seq(std::string const& letters)
{
    // Letters must not come before 'A', because the subtraction is cast to an unsigned number.
    // push_back returns a new list, so each step assigns it back.
    auto t = timeline{};
    for (char c : letters)
        t = t.push_back(sid(static_cast<std::uint64_t>(c - 'A' + 1)));
    return t;
}

section_id letter(char c)
{
    return sid(static_cast<std::uint64_t>(c - 'A' + 1));
}

TEST(timeline_reducer, edits_give_the_stated_sequences)
{
    struct row
    {
        std::string before;
        timeline_action action;
        std::string after;
    };
    // A single move counts its target before the item is taken out: in ABCD, moving 0 to 3 puts A
    // in front of D. A move of several items counts it in what remains: ABC without A and B is C,
    // and position 1 there gives CAB. Moved items keep their order, and inserting or moving
    // several past the end appends.
    auto const rows = std::vector<row>{
        { "", add_timeline_item_action{ 5, letter('A') }, "A" },
        { "AB", add_timeline_item_action{ std::nullopt, letter('C') }, "ABC" },
        { "AB", add_timeline_item_action{ 0, letter('C') }, "CAB" },
        { "AD", add_timeline_items_action{ 1, seq("BC") }, "ABCD" },
        { "AB", add_timeline_items_action{ std::nullopt, seq("CA") }, "ABCA" },
        { "ABC", replace_timeline_item_action{ 1, letter('D') }, "ADC" },
        { "ABC", replace_timeline_items_after_action{ 0, letter('D') }, "AD" },
        { "ABC", replace_timeline_items_after_action{ 7, letter('D') }, "ABCD" },
        { "ABC", replace_timeline_items_after_action{ UINT64_MAX, letter('D') }, "ABCD" },
        { "ABC", remove_timeline_item_action{ 1 }, "AC" },
        { "ABC", remove_timeline_item_action{ 3 }, "ABC" },
        { "ABCD", move_timeline_item_action{ 0, 3 }, "BCAD" },
        { "ABC", move_timeline_item_action{ 2, 0 }, "CAB" },
        { "ABC", move_timeline_item_action{ 0, 3 }, "BCA" },
        { "ABC", move_timeline_item_action{ 1, 1 }, "ABC" },
        { "ABCDE", move_timeline_items_action{ 0, { 1, 3 } }, "BDACE" },
        { "ABC", move_timeline_items_action{ 1, { 0, 1 } }, "CAB" },
        { "ABC", move_timeline_items_action{ 9, { 0 } }, "BCA" },
        { "ABC", clear_timeline_action{}, "" },
        { "A", change_timeline_action{ seq("BB") }, "BB" },
    };
    // The ids in the rows are not in this empty arrangement, so the rows also show that these
    // edits accept ids without looking them up.
    auto const unused = arrangement{};
    for (auto const& r : rows) {
        EXPECT_EQ(update(seq(r.before), r.action, unused), seq(r.after))
          << r.before << " -> " << r.after << " (alternative " << r.action.index() << ")";
    }
}

// B moves to the front and position 9 is skipped, so one bad position does not cancel the whole
// move. The capture is created before the update so that the warning falls within its lifetime.
TEST(timeline_reducer, moving_positions_outside_the_timeline_warns_and_moves_the_rest)
{
    auto log = zan::test::log_capture{};
    auto const result =
      update(seq("ABC"), move_timeline_items_action{ 0, { 1, 9 } }, arrangement{});
    EXPECT_EQ(result, seq("BAC"));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, spdlog::level::warn);
    EXPECT_EQ(log.entries()[0].text, "Couldn't get timeline item in position 9");
}

// Position 3 is one past the last item. Moving from it or replacing it throws, whereas removing it
// leaves the timeline as it was, and it is valid as the target of a move.
TEST(timeline_reducer, positions_outside_the_timeline_are_rejected)
{
    EXPECT_THROW(update(seq("ABC"), move_timeline_item_action{ 3, 0 }, arrangement{}),
                 std::out_of_range);
    EXPECT_THROW(update(seq("ABC"), replace_timeline_item_action{ 3, letter('D') }, arrangement{}),
                 std::out_of_range);
}

// C and E are not in the arrangement and drop out, while both uses of A stay.
TEST(timeline_reducer, cleanup_keeps_repeats_of_existing_sections_in_order)
{
    auto const a = make_arrangement(2, 0, 0); // sections A and B
    EXPECT_EQ(update(seq("ACBAE"), cleanup_timeline_action{}, a), seq("ABA"));
}

TEST(timeline_reducer, describe_names_each_edit)
{
    struct row
    {
        timeline_action action;
        std::string text;
    };
    auto const rows = std::vector<row>{
        { add_timeline_item_action{}, "Add section to timeline" },
        { add_timeline_items_action{}, "Add sections to timeline" },
        { replace_timeline_item_action{}, "Replace sections in timeline" },
        { replace_timeline_items_after_action{}, "Replace sections in timeline" },
        { remove_timeline_item_action{}, "Remove section from timeline" },
        { move_timeline_item_action{}, "Move section in timeline" },
        { move_timeline_items_action{}, "Move sections in timeline" },
        { clear_timeline_action{}, "Clear timeline" },
        { change_timeline_action{}, "Extend timeline for playback" },
        { cleanup_timeline_action{}, "Cleanup timeline" },
    };
    // A new kind of edit fails here until it gets a row, since the count has to match the variant.
    ASSERT_EQ(rows.size(), std::variant_size_v<timeline_action>);
    for (auto const& r : rows)
        EXPECT_EQ(describe(r.action, arrangement{}), r.text);
}

TEST(section_reducer, changes_name_or_length_only)
{
    auto s = make_section(sid(1), "intro", 16.0);
    // The region starts at beat 12, so shortening the section to 8 leaves it beyond the new end.
    // It has to survive that, unchanged.
    s.regions = s.regions.set(tid(1), lane{ make_region(rid(1), aid(1), 12.0) });

    auto const renamed = update(s, change_section_name_action{ "verse" });
    EXPECT_EQ(renamed.name, "verse");
    EXPECT_EQ(renamed.regions, s.regions);

    auto const shorter = update(s, change_section_duration_action{ 8.0 });
    EXPECT_EQ(shorter.duration, 8.0);
    EXPECT_EQ(shorter.name, "intro");
    EXPECT_EQ(shorter.regions, s.regions);

    EXPECT_EQ(describe(change_section_name_action{ "verse" }, s), "Change section name to: verse");
    // The length text uses the section's present name, while the name text uses the new name from
    // the action.
    EXPECT_EQ(describe(change_section_duration_action{ 12.5 }, s),
              "Change section 'intro' length to 12.50 beats");
}

} // namespace
} // namespace zan::model
