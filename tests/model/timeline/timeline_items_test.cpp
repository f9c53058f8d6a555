/*
 * Checks how a list of section ids becomes timed timeline items, and how the region choices drawn
 * for those items survive a change of the list. Items are laid end to end, each with the overhangs
 * of earlier sections that still sound when it starts. Choices run parallel to the items, one per
 * position, and an update carries over those of unchanged items and draws for the rest. The tests
 * compare engines as well as results, so a needless or missing draw is caught. Building from
 * earlier items must give the same list as building afresh, and affects just what is logged.
 */
#include "model/timeline/cheap_ass_diff.hpp"
#include "model/timeline/region_choice.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_items.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace zan::model {
namespace {

using test::id;
using test::make_region;
using test::one_lane;
using test::outputs_between;

using run = std::tuple<diff_kind, std::size_t, std::size_t, std::size_t>;

// Collects the callback's reports as tuples of kind, old index, new index and count, so that a
// whole diff can be compared at once.
std::vector<run> diff(std::string const& old_list, std::string const& new_list)
{
    auto runs = std::vector<run>{};
    cheap_ass_diff(
      old_list,
      new_list,
      [](char a, char b) { return a == b; },
      [&](diff_kind kind, std::size_t o, std::size_t n, std::size_t count) {
          runs.emplace_back(kind, o, n, count);
      });
    return runs;
}

TEST(cheap_ass_diff, reports_runs_in_list_order)
{
    using enum diff_kind;
    struct row
    {
        std::string old_list, new_list;
        std::vector<run> runs;
    };
    // Both indices are given for every run, also where one list has no part in it. For "abc" to
    // "axbc", x is inserted at new index 1 before old index 1, and "bc" then runs from old index 1
    // and new index 2. Runs of retained elements move both positions on, insertions just the new
    // one, removals just the old one.
    auto const rows = std::vector<row>{
        { "", "", {} },
        { "abc", "", { { removed, 0, 0, 3 } } },
        { "", "ab", { { inserted, 0, 0, 2 } } },
        { "abc", "abc", { { retained, 0, 0, 3 } } },
        { "abc", "axbc", { { retained, 0, 0, 1 }, { inserted, 1, 1, 1 }, { retained, 1, 2, 2 } } },
        { "abc", "ac", { { retained, 0, 0, 1 }, { removed, 1, 1, 1 }, { retained, 2, 1, 1 } } },
        { "ab", "ba", { { changed, 0, 0, 2 } } },
        { "ab", "abcd", { { retained, 0, 0, 2 }, { inserted, 2, 2, 2 } } },
        { "abcd", "ab", { { retained, 0, 0, 2 }, { removed, 2, 2, 2 } } },
        // A change at the front of a longer list is taken as removals.
        { "xbc", "bc", { { removed, 0, 0, 1 }, { retained, 1, 0, 2 } } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.old_list + " -> " + r.new_list);
        EXPECT_EQ(diff(r.old_list, r.new_list), r.runs);
    }
}

class sections : public test::four_sections
{
  protected:
    // Reads the arrangement at the time of the call, so a test changes doc.a first and then calls
    // this again to get the items after the change.
    timeline_items items(std::vector<section_id> const& ids) const
    {
        return make_timeline_items(doc.a, { ids.begin(), ids.end() });
    }
};

TEST_F(sections, items_follow_each_other_at_the_sections_tempo)
{
    // At 60 bpm the 4 beats of b last 4 s instead of 2, so it runs from 2 s to 6 s and the second
    // a starts at 6 s. The 3/4 signature is carried into the item without affecting its length,
    // which is counted in beats.
    doc.a.sections = doc.a.sections.update(b, [](section s) {
        s.bpm = 60.0;
        s.signature = signature{ 3, 4 };
        return s;
    });
    auto const list = items({ a, b, a });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].start, 0.0);
    EXPECT_EQ(list[0].end, 2.0);
    EXPECT_EQ(list[1].start, 2.0);
    EXPECT_EQ(list[1].end, 6.0);
    EXPECT_EQ(list[1].bpm, 60.0);
    EXPECT_EQ(list[1].signature, (signature{ 3, 4 }));
    EXPECT_EQ(list[1].lanes, doc.a.sections.at(b).regions);
    EXPECT_EQ(list[2].start, 6.0);
}

// The placeholder keeps the later items at the same positions as their ids in the list. Its
// section id is nil, which tells it apart from a section that exists but cannot be played.
TEST_F(sections, a_missing_section_stands_as_an_empty_item_at_the_previous_end)
{
    auto log = zan::test::log_capture{};
    auto const missing = id<section_id>(77);
    auto const list = items({ a, missing, b });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].section_id, section_id{});
    EXPECT_EQ(list[1].start, 2.0);
    EXPECT_EQ(list[1].end, 2.0);
    EXPECT_EQ(list[1].duration, 0.0);
    EXPECT_TRUE(list[1].lanes.empty());
    EXPECT_EQ(list[2].start, 2.0);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{ "section id " + std::string(missing) +
                                        " not found, was it removed?" });
}

TEST_F(sections, a_section_of_no_playable_length_stands_as_an_empty_item_at_the_previous_end)
{
    struct row
    {
        char const* name;
        audio::beats_t beats;
        std::optional<double> bpm;
        std::string length; // as logged
    };
    // Each row spoils the length in seconds another way: -4 beats at 120 bpm give -2 s, 4 beats at
    // a tempo of zero give infinity, and a length that is not a number stays so.
    auto const rows = std::vector<row>{
        { "negative length", -4.0, std::nullopt, "-2" },
        { "tempo of zero", 4.0, 0.0, "inf" },
        { "not a number", std::nan(""), std::nullopt, "nan" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Works on a copy, so that a section spoilt for one row is not present in the next.
        auto spoilt = doc;
        auto const bad =
          spoilt.add_section(9, r.beats, one_lane(1, { make_region(90, 50) }), r.bpm);
        auto log = zan::test::log_capture{};
        auto const list = make_timeline_items(spoilt.a, { a, bad, b });
        ASSERT_EQ(list.size(), 3u);
        // The section exists, so its id is kept, but its lanes are dropped and its length is zero.
        EXPECT_EQ(list[1].section_id, bad);
        EXPECT_EQ(list[1].start, 2.0);
        EXPECT_EQ(list[1].end, 2.0);
        EXPECT_EQ(list[1].duration, 0.0);
        // Also holds for the row with a tempo of zero: the item shows the arrangement's tempo of
        // 120 and not the section's own unusable one.
        EXPECT_EQ(list[1].bpm, 120.0);
        EXPECT_TRUE(list[1].lanes.empty());
        EXPECT_EQ(list[2].start, 2.0);
        EXPECT_EQ(list[2].end, 4.0);
        // Item i still shows position i: 3 s lies in b.
        EXPECT_EQ(time_pos::from_seconds(list, 3.0).index, 2u);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{ "section id " + std::string(bad) + " lasts " +
                                            r.length +
                                            " seconds and cannot be played, it stands as an "
                                            "empty item" });
    }

    // Two sections of three quarters of the largest length: the second would
    // end past any time.
    auto huge = doc;
    // At 60 bpm one beat lasts one second, so each section's length is finite, but the sum of two,
    // 1.5 times the largest double, is infinite. The check must therefore look at the end of an
    // item as well as at its length.
    auto const longest = huge.add_section(9, 0.75 * std::numeric_limits<double>::max(), {}, 60.0);
    auto log = zan::test::log_capture{};
    auto const list = make_timeline_items(huge.a, { longest, longest });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(std::isfinite(list[0].end));
    EXPECT_EQ(list[1].start, list[0].end);
    EXPECT_EQ(list[1].end, list[0].end);
    // Just the second item is reported; the first is playable and keeps its full length.
    EXPECT_EQ(log.texts().size(), 1u);
}

// Each change of the timeline rebuilds its items: a list of a thousand bad
// entries must cost a line per rebuild, not a thousand.
TEST_F(sections, many_missing_or_unplayable_entries_are_told_in_one_line_each)
{
    auto spoilt = doc;
    auto const bad = spoilt.add_section(9, -4.0, one_lane(1, { make_region(90, 50) }));
    // One good section followed by 1000 pairs of a missing and an unplayable one gives 2001 items.
    // The two kinds are counted apart, each line naming the first id of its kind and the 999 that
    // follow.
    auto ids = persist::flex_vector<section_id>{ a };
    for (int i = 0; i < 1000; ++i)
        ids = std::move(ids).push_back(id<section_id>(1000 + i)).push_back(bad);
    auto log = zan::test::log_capture{};
    auto const list = make_timeline_items(spoilt.a, ids);
    ASSERT_EQ(list.size(), 2001u);
    EXPECT_EQ(list[2000].section_id, bad);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                "section id " + std::string(id<section_id>(1000)) +
                  " and 999 more entries of the timeline not found, were they removed?",
                "section id " + std::string(bad) +
                  " lasts -2 seconds and cannot be played, it and 999 more items of the "
                  "timeline stand as empty items" }));
}

// A rebuild after a change elsewhere in the timeline finds the same missing
// entries as placeholders in the items it replaces: they were told already.
TEST_F(sections, missing_entries_are_told_again_only_when_there_are_more)
{
    auto ids = persist::flex_vector<section_id>{ a };
    for (int i = 0; i < 1000; ++i)
        ids = std::move(ids).push_back(id<section_id>(1000 + i));
    // Built before the log is captured, so the line about its 1000 missing entries is not among
    // the texts checked below.
    auto const told = make_timeline_items(doc.a, ids);

    auto log = zan::test::log_capture{};
    // The third argument is the list being replaced. It already holds 1000 placeholders and the
    // new one needs no more than that, so nothing is logged. The same goes for the next step,
    // which drops the valid section a.
    auto const added = make_timeline_items(doc.a, ids.push_back(b), told);
    EXPECT_EQ(added.size(), 1002u);
    auto const removed = make_timeline_items(doc.a, ids.drop(1), added);
    EXPECT_EQ(removed.size(), 1000u);
    // The streamed front() is evaluated only when the expectation fails, and then there is a text
    // to show.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();

    // Now 1001 entries are missing against 1000 before. The line counts them all again, the first
    // id and 1000 more, rather than just the new one.
    auto const more = make_timeline_items(doc.a, ids.push_back(id<section_id>(5000)), removed);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{ "section id " + std::string(id<section_id>(1000)) +
                                        " and 1000 more entries of the timeline not found, "
                                        "were they removed?" });
    EXPECT_EQ(more.size(), 1002u);
}

TEST_F(sections, an_overhang_is_listed_until_its_last_region_stops)
{
    // A region from beat 3 lasting 1.5 s (3 beats) sounds 2 beats, 1 s, past
    // the section's end.
    auto tail = make_region(90, 100);
    tail.start_time = 3.0;
    tail.duration_raw = 1.5;
    auto const long_tail = doc.add_section(9, 4.0, one_lane(5, { tail }));
    auto const short_one = doc.add_section(8, 1.0); // 0.5 s

    // The items start at 0, 2, 2.5, 2.5 and 3 s. The placeholder takes no time but must still list
    // the overhang, as it starts while the tail sounds.
    auto const list = items({ long_tail, short_one, id<section_id>(77), short_one, short_one });
    ASSERT_EQ(list[0].overhangs.size(), 1u);
    auto const& o = list[0].overhangs[0];
    // This is the start of the item and not of the region, which begins at beat 3, or 1.5 s. The
    // end is beat 3 plus 3 beats, so beat 6 or 3 s.
    EXPECT_EQ(o.start, 0.0);
    EXPECT_EQ(o.end, 3.0);
    EXPECT_EQ(o.index, 0u);
    EXPECT_EQ(o.regions.size(), 1u);
    EXPECT_EQ(o.regions.at(id<track_id>(5)).id, tail.id);
    EXPECT_EQ(list[1].overhangs, list[0].overhangs); // starts at 2 s
    EXPECT_EQ(list[2].overhangs, list[0].overhangs); // the missing one, at 2.5 s
    EXPECT_EQ(list[3].overhangs, list[0].overhangs); // 2.5 s
    EXPECT_TRUE(list[4].overhangs.empty());          // 3 s: it has stopped
}

TEST_F(sections, overhangs_stay_sorted_by_end_and_equal_ends_keep_their_order)
{
    auto tail = make_region(90, 100);
    tail.start_time = 3.0;
    tail.duration_raw = 1.5;
    auto const& s = doc.a.sections.at(doc.add_section(9, 4.0, one_lane(5, { tail })));
    // The members are start, end, item index and regions; the indices 0 and 1 serve to recognise
    // the entries after the update.
    auto const existing = overhang_list{ overhang{ 0, 5.0, 0, {} }, overhang{ 0, 7.0, 1, {} } };
    // From 2 s the section's overhang ends at 2 + 3 = 5 s: after the first.
    auto const list = update_overhangs(existing, s, 2, 120.0, 2.0);
    ASSERT_EQ(list.size(), 3u);
    // The new overhang ends at 5 s like the first one, and goes behind it but before the one
    // ending at 7 s, so the indices read 0, 2, 1.
    EXPECT_EQ(list[0].index, 0u);
    EXPECT_EQ(list[1].index, 2u);
    EXPECT_EQ(list[2].index, 1u);
    // From 5 s the first overhang has ended exactly then and is dropped.
    auto const later = update_overhangs(existing, doc.a.sections.at(a), 3, 120.0, 5.0);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].index, 1u);
}

// Earlier items may save work but must not show in the result. Each row changes something that
// could make an overhang taken from the earlier items wrong, and compares a build that is given
// them with one that is not.
TEST_F(sections, items_made_with_earlier_ones_are_those_made_afresh)
{
    // t has tails past its end on two tracks: 1 beat on track 5, 3 on track 6;
    // track 8 ends 1 beat before the end, and past it at twice the tempo.
    auto fits = make_region(94, 100);
    fits.start_time = 1.0;
    fits.duration_raw = 1.0;
    auto tail = make_region(90, 100);
    tail.start_time = 3.0;
    tail.duration_raw = 1.0;
    auto longer = make_region(91, 100);
    longer.start_time = 2.0;
    longer.duration_raw = 2.5;
    auto const t = doc.add_section(9,
                                   4.0,
                                   lanes{ { id<track_id>(5), lane{ tail } },
                                          { id<track_id>(6), lane{ longer } },
                                          { id<track_id>(8), lane{ fits } } });
    // Section t comes up three times with different neighbours, so its overhang is met at several
    // start times and reaches into a as well as b.
    auto const ids = persist::flex_vector<section_id>{ t, a, t, b, t };
    auto const earlier = make_timeline_items(doc.a, ids);
    // Both tails of t belong to one overhang, which lasts as long as the longer of them.
    ASSERT_EQ(earlier[0].overhangs.size(), 1u);

    // Turns a change of a section into a change of a whole document applied to t.
    auto const on_t = [&](auto change) {
        // Captures by copy, because the returned function runs after on_t has returned and its
        // parameter is gone.
        return [=](test::document& d) {
            d.a.sections = d.a.sections.update(t, [&](section s) {
                change(s);
                return s;
            });
        };
    };
    // Sets the duration in seconds of the first region on one of t's tracks, leaving its start
    // alone.
    auto const tail_lasting = [&](std::uint64_t track, double seconds) {
        return on_t([=](section& s) {
            s.regions = s.regions.update(id<track_id>(track), [&](lane l) {
                return l.update(0, [&](region r) {
                    r.duration_raw = seconds;
                    return r;
                });
            });
        });
    };
    struct row
    {
        char const* name;
        std::function<void(test::document&)> change;
    };
    // At 120 bpm the tail on track 5 starts at beat 3: 0.5 s bring it to beat 4, exactly the end,
    // while 4 s bring it to beat 11, beyond track 6. Cutting track 6 to 1.5 s ends it at beat 5,
    // level with track 5. Changes of tempo or length leave the regions as they are and move the
    // section's end against them.
    auto const rows = std::vector<row>{
        { "nothing", [](test::document&) {} },
        { "one tail no longer past the end", tail_lasting(5, 0.5) },
        { "the longest tail shorter", tail_lasting(6, 1.5) },
        { "a tail longer", tail_lasting(5, 4.0) },
        { "a region past the end behind a tail", on_t([&](section& s) {
              // This region starts half a beat after the section's end and follows a region on the
              // same track that already crosses it.
              auto behind = make_region(92, 100);
              behind.start_time = 4.5;
              s.regions =
                s.regions.update(id<track_id>(5), [&](lane l) { return l.push_back(behind); });
          }) },
        { "a tail where there was none",
          [&](test::document& d) {
              // Here a, not t, gains a tail, on a track it did not use before: from beat 3 for 4
              // beats, 3 beats past the end.
              d.a.sections = d.a.sections.update(a, [&](section s) {
                  auto r = make_region(93, 100);
                  r.start_time = 3.0;
                  r.duration_raw = 2.0;
                  s.regions = s.regions.set(id<track_id>(7), lane{ r });
                  return s;
              });
          } },
        { "the section's tempo", on_t([](section& s) { s.bpm = 60.0; }) },
        { "the arrangement's tempo", [](test::document& d) { d.a.bpm = 90.0; } },
        { "twice the tempo", [](test::document& d) { d.a.bpm = 240.0; } },
        { "the section's length", on_t([](section& s) { s.duration = 3.5; }) },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Changes are made to a copy, so the rows do not add up and the earlier items remain those
        // of the unchanged document.
        auto changed = doc;
        r.change(changed);
        // The second list puts the sections at other positions and times than in the earlier
        // items, so matching old and new by position alone would not do.
        for (auto const& list : { ids, persist::flex_vector<section_id>{ b, t, t } })
            EXPECT_EQ(make_timeline_items(changed.a, list, earlier),
                      make_timeline_items(changed.a, list));
    }
}

// Inserting x moves b and c 2 s later, yet their choices are taken over: a different start time
// does not make an item a changed one.
TEST_F(sections, an_inserted_item_is_the_only_one_drawn)
{
    auto const old_items = items({ a, b, c });
    auto engine = util::random_engine{ 4u };
    auto const old_choices = make_timeline_choices(engine, old_items);

    auto const new_items = items({ a, x, b, c });
    // Draws for x alone from a copy of the engine. The update must leave its own engine in the
    // same state, which shows that a, b and c cost nothing.
    auto expected = engine;
    auto const x_choice = choose_regions(expected, new_items[1].lanes, {}, {});
    // Asking for fresh draws makes no difference here: the old items are unchanged, and x has no
    // earlier decisions to keep.
    for (bool fresh : { false, true }) {
        auto drawn = engine;
        auto const choices =
          update_timeline_choices(drawn, old_items, new_items, old_choices, fresh);
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(
          choices,
          (timeline_choices{ old_choices[0], { x, x_choice }, old_choices[1], old_choices[2] }));
    }
}

// The last argument of update_timeline_choices offers existing choices to share with. It must
// influence neither the result nor the number of outputs used.
TEST_F(sections, choices_to_share_with_change_no_draw)
{
    // Regions of full probability: every fresh draw of an item takes all.
    for (auto const s : { a, b, x })
        doc.a.sections = doc.a.sections.update(s, [&](section sec) {
            // test::id stores its number in the first word, so the region ids follow from the
            // section: 10 and 11 for a, 20 and 21 for b, 40 and 41 for x.
            auto const n = sec.id.value.words[0];
            sec.regions = one_lane(1, { make_region(n * 10, 100), make_region(n * 10 + 1, 100) });
            return sec;
        });
    auto const old_items = items({ a, b });
    auto engine = util::random_engine{ 3u };
    auto const old_choices = make_timeline_choices(engine, old_items);
    // b changed: one region more.
    doc.a.sections = doc.a.sections.update(b, [](section s) {
        s.regions =
          one_lane(1, { make_region(20, 100), make_region(21, 100), make_region(22, 100) });
        return s;
    });
    auto const new_items = items({ a, x, b });
    // Each update gets its own copy of the engine, so that all of them start from the same state
    // and can be compared.
    auto plain_engine = engine;
    auto const plain =
      update_timeline_choices(plain_engine, old_items, new_items, old_choices, true);
    // Builds a region set from plain numbers; insert returns a new set, which has to be assigned
    // back.
    auto const all_of = [](std::vector<std::uint64_t> const& ns) {
        auto s = region_set{};
        for (auto n : ns)
            s = s.insert(id<region_id>(n));
        return s;
    };
    EXPECT_EQ(plain,
              (timeline_choices{
                old_choices[0], { x, all_of({ 40, 41 }) }, { b, all_of({ 20, 21, 22 }) } }));
    // Offers nothing, then exactly the expected choices, then choices for the right sections with
    // the wrong regions. In the last case, taking over an entry because its section matches would
    // give x just region 40.
    for (auto const& likes : { timeline_choices{},
                               plain,
                               timeline_choices{ { a, {} }, { x, all_of({ 40 }) }, { b, {} } } }) {
        auto shared_engine = engine;
        EXPECT_EQ(
          update_timeline_choices(shared_engine, old_items, new_items, old_choices, true, likes),
          plain);
        EXPECT_EQ(shared_engine, plain_engine);
    }
}

// The choice of c moves from position 2 to 1 together with its item. Removing b needs no draw, so
// the engine stays as it was even though fresh draws are asked for.
TEST_F(sections, a_removed_item_takes_its_choice_along)
{
    auto const old_items = items({ a, b, c });
    auto engine = util::random_engine{ 4u };
    auto const old_choices = make_timeline_choices(engine, old_items);
    auto const before = engine;
    auto const choices =
      update_timeline_choices(engine, old_items, items({ a, c }), old_choices, true);
    EXPECT_EQ(engine, before);
    EXPECT_EQ(choices, (timeline_choices{ old_choices[0], old_choices[2] }));
}

// Compares both modes for an item whose section is the same but whose regions have changed. The
// engine is copied for each, so the two updates start from the same state.
TEST_F(sections, a_changed_item_keeps_its_decisions_unless_drawn_afresh)
{
    auto const old_items = items({ a, b });
    auto engine = util::random_engine{ 6u };
    auto const old_choices = make_timeline_choices(engine, old_items);

    // One region added to b.
    doc.a.sections = doc.a.sections.update(b, [](section s) {
        s.regions = one_lane(1, { make_region(20, 50), make_region(21, 50), make_region(22, 100) });
        return s;
    });
    auto const new_items = items({ a, b });

    auto kept_engine = engine;
    auto const kept =
      update_timeline_choices(kept_engine, old_items, new_items, old_choices, false);
    // The regions 20 and 21 were decided before, whether taken or not, and just the new region 22
    // is drawn. Its probability of 100 percent puts it in the set, so the expected result is the
    // old set plus 22.
    EXPECT_EQ(outputs_between(engine, kept_engine), 1u);
    EXPECT_EQ(kept[0], old_choices[0]);
    EXPECT_EQ(kept[1].regions, old_choices[1].regions.insert(id<region_id>(22)));

    auto fresh_engine = engine;
    auto const fresh =
      update_timeline_choices(fresh_engine, old_items, new_items, old_choices, true);
    // Drawn afresh, b costs one output for each of its three regions. Its result is checked for
    // region 22 alone, as 20 and 21 have an even chance and may come out differently. The
    // unchanged a costs nothing.
    EXPECT_EQ(outputs_between(engine, fresh_engine), 3u);
    EXPECT_EQ(fresh[0], old_choices[0]);
    EXPECT_TRUE(fresh[1].regions.count(id<region_id>(22)));
}

// After the swap each position holds a different section, so old decisions are of no use even when
// fresh draws are not asked for. The result and the engine must equal those of a first draw over
// the new list, b before a.
TEST_F(sections, swapped_items_are_drawn_afresh)
{
    auto const old_items = items({ a, b });
    auto engine = util::random_engine{ 6u };
    auto const old_choices = make_timeline_choices(engine, old_items);
    auto const new_items = items({ b, a });
    auto expected = engine;
    auto const expected_choices = make_timeline_choices(expected, new_items);
    auto const choices = update_timeline_choices(engine, old_items, new_items, old_choices, false);
    EXPECT_EQ(engine, expected);
    EXPECT_EQ(choices, expected_choices);
    // An empty new list gives an empty list of choices, keeping one choice per item.
    EXPECT_TRUE(update_timeline_choices(engine, old_items, {}, old_choices, false).empty());
}

TEST_F(sections, choices_that_do_not_fit_the_old_items_are_refused)
{
    auto const old_items = items({ a, b });
    auto engine = util::random_engine{};
    auto const before = engine;
    auto const short_choices = make_timeline_choices(engine, items({ a }));
    // Making the short list of choices used up outputs, so the engine is put back before the call
    // under test.
    engine = before;
    try {
        update_timeline_choices(engine, old_items, items({ a, b, c }), short_choices, false);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(),
                     "choices of different size than timeline, bug updating timeline choices!");
    }
    // The sizes are checked before anything is drawn: the new list contains an added c that would
    // need outputs, but the engine has not moved when the exception arrives.
    EXPECT_EQ(engine, before);
}

// The number of choices is right here, so the call does not throw. The second choice names c where
// the item holds b; this is logged, and since the items are unchanged the choices come back as
// given.
TEST_F(sections, choices_against_other_sections_are_reported_and_kept)
{
    auto const list = items({ a, b });
    auto const wrong = timeline_choices{ { a, {} }, { c, {} } };
    auto log = zan::test::log_capture{};
    auto engine = util::random_engine{};
    EXPECT_EQ(update_timeline_choices(engine, list, list, wrong, false), wrong);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                "choices for differing section (1), bug updating timeline choices!" });
}

} // namespace
} // namespace zan::model
