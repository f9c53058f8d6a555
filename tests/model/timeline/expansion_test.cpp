/*
 * Checks how a timeline grows out of a form's weighted sections: up to a duration, by one named
 * section, or as bare ids with a length. The fixture builds a small document; tests alter it or a
 * copy of it, pass it to initial_timeline and hand the resulting state to expand_timeline, which
 * returns a new state. Random choices are checked by calling choose_regions on a copy of the
 * engine in the same order and comparing the engines afterwards. Later tests use documents that
 * can never fill the duration and expect the work to stop at a cap or at once.
 */
#include "model/timeline/expansion.hpp"
#include "model/timeline/region_choice.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::id;
using test::make_region;
using test::one_lane;
using test::outputs_between;

constexpr auto infinity = std::numeric_limits<double>::infinity();

// One form whose only start section lasts 4 beats at 120 bpm (2 s) and is
// followed only by the end.
class single_section : public ::testing::Test
{
  protected:
    single_section()
    {
        // Both regions have a chance of 50 percent, so the chosen set depends on the engine. A
        // test that compares choices has to repeat the same draws.
        s = doc.add_section(1, 4.0, one_lane(1, { make_region(1, 50), make_region(2, 50) }));
        f = doc.add_form(1);
        doc.start(f, s, 1.0f);
        // With this single way out, the walk through the form is fixed whatever the engine gives:
        // s once, then the end.
        doc.transition(f, s, section_id{}, 1.0f);
    }

    // The fixed seed makes repeated calls comparable. The document is read at the moment of the
    // call, so a test that alters doc has to do so first.
    timeline_state fresh() const { return initial_timeline(util::random_engine{ 3u }, doc.a, {}); }

    test::document doc;
    section_id s;
    form_id f;
};

// The piece is only 2 s long, so the 10 s asked for cannot be filled. After s the form leads to
// the end, and that sets done; curr and next each hold one entry for the one item.
TEST_F(single_section, expanding_past_the_piece_gives_one_item_and_ends)
{
    auto const state = expand_timeline(doc.a, fresh(), 10.0, {});
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_EQ(state.items[0].start, 0.0);
    EXPECT_EQ(state.items[0].end, 2.0);
    EXPECT_EQ(state.ids, persist::flex_vector<section_id>{ s });
    EXPECT_EQ(state.curr.size(), 1u);
    EXPECT_EQ(state.next.size(), 1u);
    EXPECT_TRUE(state.done);
    EXPECT_EQ(state.form, f);
}

// A section is added whole while the timeline is still shorter than the duration: 0 s is below 1
// s, so s goes in and ends at 2 s. The second call finds 2 s already past 1 s and gives back an
// equal state, so asking again for the same duration is harmless.
TEST_F(single_section, a_short_expansion_may_end_past_the_duration_without_ending_the_piece)
{
    auto const state = expand_timeline(doc.a, fresh(), 1.0, {});
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_EQ(state.items[0].end, 2.0);
    EXPECT_FALSE(state.done);
    EXPECT_EQ(expand_timeline(doc.a, state, 1.0, {}), state);
}

// With the last flag set an item has to fit whole. s would end at 2 s, past the 1 s asked for, so
// it is left out, and done is set although nothing was added.
TEST_F(single_section, the_overrun_guard_refuses_a_section_that_would_end_past_the_duration)
{
    auto const state = expand_timeline(doc.a, fresh(), 1.0, { false, false, false, true });
    EXPECT_TRUE(state.items.empty());
    EXPECT_TRUE(state.done);
}

// The flag alone stops expansion: there are no items here and 10 s are left to fill, yet nothing
// is added.
TEST_F(single_section, a_finished_timeline_is_left_as_it_is)
{
    auto done = fresh();
    done.done = true;
    EXPECT_EQ(expand_timeline(doc.a, done, 10.0, {}), done);
}

TEST_F(single_section, an_appended_section_draws_the_current_pass_before_the_next)
{
    // Four sections of 2 s each put the appended item at 8 s to 10 s. The expected engine is
    // copied after these initial draws, at the point where the append starts drawing.
    auto const before = initial_timeline(util::random_engine{ 3u }, doc.a, { s, s, s, s });
    auto expected = before.generator;
    // Each call advances the engine, so the order of these two lines is the order under test.
    // Swapped, curr and next would expect each other's choices.
    auto const curr = choose_regions(expected, doc.a.sections.at(s).regions, {}, {});
    auto const next = choose_regions(expected, doc.a.sections.at(s).regions, {}, {});

    auto const state = expand_timeline(doc.a, before, s);
    ASSERT_EQ(state.items.size(), 5u);
    EXPECT_EQ(state.items[4].start, 8.0);
    EXPECT_EQ(state.items[4].end, 10.0);
    EXPECT_EQ(state.curr[4], (timeline_choice{ s, curr }));
    EXPECT_EQ(state.next[4], (timeline_choice{ s, next }));
    EXPECT_EQ(state.generator, expected);
    EXPECT_EQ(state.ids.size(), 5u);
}

TEST_F(single_section, an_appended_item_carries_the_overhangs_still_sounding)
{
    // The start of 3 beats is 1.5 s at 120 bpm, and 1.5 s of sound from there ends at 3 s, while
    // the section itself ends at 2 s.
    auto tail = make_region(9, 100);
    tail.start_time = 3.0;
    tail.duration_raw = 1.5; // 1 s past the end
    auto const long_tail = doc.add_section(2, 4.0, one_lane(2, { tail }));
    auto const start = initial_timeline(util::random_engine{}, doc.a, { long_tail });
    auto const state = expand_timeline(doc.a, start, s);
    ASSERT_EQ(state.items[1].overhangs.size(), 1u);
    EXPECT_EQ(state.items[1].overhangs[0].end, 3.0);
    // Alone, the long section counts until its tail ends at 3 s. Once s is appended the sections
    // reach 4 s, beyond that tail, so the lengths with and without overhangs agree.
    EXPECT_EQ(timeline_length_with_overhangs(start.items), 3.0);
    EXPECT_EQ(timeline_length_with_overhangs(state.items), 4.0);
    EXPECT_EQ(timeline_length(state.items), 4.0);
}

// An absent section does not throw, unlike an absent form: the state comes back equal, and the
// single log line names the id.
TEST_F(single_section, appending_a_missing_section_logs_and_changes_nothing)
{
    auto log = zan::test::log_capture{};
    auto const state = fresh();
    auto const missing = id<section_id>(42);
    EXPECT_EQ(expand_timeline(doc.a, state, missing), state);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{ "section id " + std::string(missing) +
                                        " not found, corrupted document?" });
}

TEST_F(single_section, expansion_after_a_trailing_placeholder_goes_on_from_its_end_and_overhangs)
{
    // Regions of this section sound until 3 s, 1 s past its end.
    auto tail = make_region(90, 100);
    tail.start_time = 3.0;
    tail.duration_raw = 1.5;
    auto const long_tail = doc.add_section(9, 4.0, one_lane(5, { tail }));
    // Adds a way out of the empty id. Until here the form only has a transition that leaves s, so
    // nothing would lead on from an item without a section.
    doc.transition(f, section_id{}, s, 1.0f);

    // No section has the id 77, so it becomes an item without length, from 2 s to 2 s. The
    // timeline is then 2 s long, short of the 2.5 s asked for below, and exactly one more section
    // is needed.
    auto state =
      initial_timeline(util::random_engine{ 3u }, doc.a, { long_tail, id<section_id>(77) });
    state = expand_timeline(doc.a, std::move(state), 2.5, {});
    ASSERT_EQ(state.items.size(), 3u);
    EXPECT_EQ(state.items[1].start, 2.0);
    EXPECT_EQ(state.items[1].end, 2.0);
    // The new item has to look past the placeholder to the first item, whose tail lasts until 3 s.
    // Looking only at the item directly before it would lose this overhang.
    auto const& next = state.items[2];
    EXPECT_EQ(next.section_id, s);
    EXPECT_EQ(next.start, 2.0);
    EXPECT_EQ(next.end, 4.0);
    ASSERT_EQ(next.overhangs.size(), 1u);
    EXPECT_EQ(next.overhangs[0].index, 0u);
    EXPECT_EQ(next.overhangs[0].start, 0.0);
    EXPECT_EQ(next.overhangs[0].end, 3.0);
    EXPECT_FALSE(state.done);
}

// An infinite or NaN end gives the next item no usable start, and a plain comparison of NaN with
// the duration is false either way. Expansion therefore has to detect such an end and set done.
TEST_F(single_section, expansion_after_an_endless_or_undefined_end_ends_the_piece)
{
    for (auto const beats : { infinity, std::nan("") }) {
        SCOPED_TRACE(beats);
        auto spoilt = doc;
        auto const stuck = spoilt.add_section(2, beats);
        // Appending by id takes the section in spite of its length, which is how such an end gets
        // into a state at all.
        auto state = expand_timeline(spoilt.a, fresh(), stuck);
        ASSERT_EQ(state.items.size(), 1u);
        // Captured from here on, so that the one text counted below comes from the expansion and
        // not from the append.
        auto log = zan::test::log_capture{};
        state = expand_timeline(spoilt.a, std::move(state), 10.0, {});
        EXPECT_TRUE(state.done);
        EXPECT_EQ(state.items.size(), 1u);
        EXPECT_EQ(log.texts().size(), 1u);
    }
}

TEST_F(single_section, a_fresh_timeline_copies_the_engine_and_draws_both_passes_in_order)
{
    auto const engine = util::random_engine{ 3u };
    // With no sections there is nothing to draw for, so the generator still equals the engine
    // passed in.
    auto const empty = initial_timeline(engine, doc.a, {});
    EXPECT_EQ(empty.generator, engine);
    EXPECT_TRUE(empty.items.empty() && empty.curr.empty() && empty.next.empty());
    EXPECT_FALSE(empty.done);
    EXPECT_EQ(empty.form, f);
    EXPECT_EQ(empty.gesture, gesture_id{});

    doc.a.timeline = { s, s };
    // Called without a list of ids, it takes them from the arrangement's own timeline.
    auto const state = initial_timeline(engine, doc.a);
    auto expected = engine;
    auto const& lanes = doc.a.sections.at(s).regions;
    // The current pass is drawn for all sections before the next pass begins: c0, c1, n0, n1. This
    // differs from appending, where one section draws its two passes back to back.
    auto const c0 = choose_regions(expected, lanes, {}, {});
    auto const c1 = choose_regions(expected, lanes, {}, {});
    auto const n0 = choose_regions(expected, lanes, {}, {});
    auto const n1 = choose_regions(expected, lanes, {}, {});
    EXPECT_EQ(state.curr, (timeline_choices{ { s, c0 }, { s, c1 } }));
    EXPECT_EQ(state.next, (timeline_choices{ { s, n0 }, { s, n1 } }));
    EXPECT_EQ(state.generator, expected);
    EXPECT_EQ(state.ids, doc.a.timeline);
}

// Both conditions are needed. At 100 s the timeline is long over but not done; once done, 1.9 s is
// still before the end at 2 s, and 2.0 s itself counts as finished. Without items, done is enough
// at time 0.
TEST_F(single_section, finished_only_once_done_and_past_the_last_overhang)
{
    auto state = expand_timeline(doc.a, fresh(), 1.0, {});
    EXPECT_FALSE(timeline_finished(state, 100.0));
    state.done = true;
    EXPECT_FALSE(timeline_finished(state, 1.9));
    EXPECT_TRUE(timeline_finished(state, 2.0));
    auto empty = timeline_state{};
    empty.done = true;
    EXPECT_TRUE(timeline_finished(empty, 0.0));
}

TEST_F(single_section, a_form_missing_from_the_arrangement_throws)
{
    auto state = fresh();
    state.form = id<form_id>(42);
    EXPECT_THROW(expand_timeline(doc.a, state, 10.0, {}), std::out_of_range);
}

TEST_F(single_section, generated_ids_fit_inside_the_duration)
{
    auto const s2 = doc.add_section(2, 8.0); // 4 s
    // The weight of 0 takes the place of the fixture's 1.0, so s now always leads to s2.
    doc.transition(f, s, section_id{}, 0.0f);
    doc.transition(f, s, s2, 1.0f);
    doc.transition(f, s2, section_id{}, 1.0f);
    using ids = persist::flex_vector<section_id>;
    auto engine = util::random_engine{};
    // Unlike plain expansion, an id is kept only if its section ends within the duration. For 10 s
    // both fit, 2 + 4 = 6; for 5 s the second would end at 6 s, so only s stays; for 1 s not even
    // s fits.
    EXPECT_EQ(generate_timeline_ids(engine, doc.a, 10.0), std::pair(ids{ s, s2 }, 6.0));
    EXPECT_EQ(generate_timeline_ids(engine, doc.a, 5.0), std::pair(ids{ s }, 2.0));
    EXPECT_EQ(generate_timeline_ids(engine, doc.a, 1.0), std::pair(ids{}, 0.0));
    // The length is a plain sum over the list, 2 + 4 + 2 = 8 s, and the form's transitions play no
    // part. An unknown id throws here instead of being skipped.
    EXPECT_EQ(timeline_ids_length(doc.a, { s, s2, s }), 8.0);
    EXPECT_THROW(timeline_ids_length(doc.a, { id<section_id>(42) }), std::out_of_range);
}

// Documents that would keep expansion going forever without its limits.
struct degenerate_row
{
    std::string name;
    // Receives a copy of the fixture's document to alter. The section number 1 used by the rows is
    // that of s, so adding it again redefines the section the form starts with.
    std::function<void(test::document&, section_id, form_id)> spoil;
    double duration;
    // Items expected in the state when expansion gives up: 0 if the first section is refused, or
    // the cap that was reached.
    std::size_t items;
    std::string warning; // logged once
};

TEST_F(single_section, expansion_ends_on_documents_that_never_reach_the_duration)
{
    // The lengths follow from beats * 60 / tempo: -4 beats at 120 bpm give -2 s, as do 4 beats at
    // -120 bpm, and a tempo of 0 gives infinity. A tempo of 1e308 and a length of 1e-4 beats
    // (0.00005 s) give positive lengths that are still refused, because filling 10 s with them
    // would take far too many items.
    auto const rows = std::vector<degenerate_row>{
        { "start weights on removed sections only",
          [](auto& d, auto, auto f) {
              // Neither id belongs to a section, so each draw misses and the retries have to be
              // limited.
              d.a.forms = d.a.forms.update(f, [&](form x) {
                  x.start_probabilities = { { id<section_id>(40), 1.0f },
                                            { id<section_id>(41), 1.0f } };
                  return x;
              });
          },
          10.0,
          0,
          "100 drawn sections in a row were not found, the timeline ends here" },
        { "cycle of sections without length",
          [](auto& d, auto s, auto f) {
              // s now lasts 0 s and only leads back to itself, so the end of the timeline never
              // moves, however many items are added.
              d.add_section(1, 0.0);
              d.transition(f, s, section_id{}, 0.0f);
              d.transition(f, s, s, 1.0f);
          },
          10.0,
          max_sections_without_length,
          "1000 sections in a row have no length, the timeline ends here" },
        { "negative length",
          [](auto& d, auto, auto) { d.add_section(1, -4.0); },
          10.0,
          0,
          "lasts -2 seconds and cannot be played" },
        { "tempo of zero",
          [](auto& d, auto, auto) { d.add_section(1, 4.0, {}, 0.0); },
          10.0,
          0,
          "lasts inf seconds and cannot be played" },
        { "negative tempo",
          [](auto& d, auto, auto) { d.add_section(1, 4.0, {}, -120.0); },
          10.0,
          0,
          "lasts -2 seconds and cannot be played" },
        { "tempo far past the offered ones",
          [](auto& d, auto, auto) { d.add_section(1, 4.0, {}, 1e308); },
          10.0,
          0,
          "seconds and cannot be played" },
        { "section shorter than an audio block",
          [](auto& d, auto, auto) { d.add_section(1, 1e-4, {}, 120.0); },
          10.0,
          0,
          "seconds and cannot be played" },
        { "endless cycle to an endless duration",
          [](auto& d, auto s, auto f) {
              // Each round adds a proper 2 s, so the limit on sections without length does not
              // apply. Only the cap per expansion can stop this one, as an infinite duration is
              // never reached.
              d.transition(f, s, section_id{}, 0.0f);
              d.transition(f, s, s, 1.0f);
          },
          infinity,
          max_sections_per_expansion,
          "100000 sections appended at once, the timeline ends here" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one row's damage out of the next.
        auto spoilt = doc;
        row.spoil(spoilt, s, f);
        auto log = zan::test::log_capture{};
        auto const state = test::finishes([&] {
            return expand_timeline(spoilt.a, initial_timeline({}, spoilt.a, {}), row.duration, {});
        });
        EXPECT_EQ(state.items.size(), row.items);
        EXPECT_TRUE(state.done);
        EXPECT_EQ(log.count(row.warning), 1u);
    }
}

// The only start section is absent, so each draw misses and logs its own line. The number of lines
// is therefore exactly the number of draws allowed in a row.
TEST_F(single_section, every_missing_draw_is_reported_before_expansion_gives_up)
{
    doc.a.forms = doc.a.forms.update(f, [&](form x) {
        x.start_probabilities = { { id<section_id>(40), 1.0f } };
        return x;
    });
    auto log = zan::test::log_capture{};
    expand_timeline(doc.a, fresh(), 10.0, {});
    EXPECT_EQ(log.count("chosen section could " + std::string(id<section_id>(40)) +
                        " not be found, probably dealing with an old document with section "
                        "probabilities for removed sections"),
              max_missing_section_draws);
}

TEST_F(single_section, generation_of_ids_ends_on_documents_that_never_reach_the_duration)
{
    // Generating ids walks the form by itself, without a timeline state, so it has to keep the
    // same limits as expansion.
    auto zero = doc;
    zero.add_section(1, 0.0);
    zero.transition(f, s, section_id{}, 0.0f);
    zero.transition(f, s, s, 1.0f);
    auto engine = util::random_engine{};
    auto log = zan::test::log_capture{};
    auto const [ids, length] =
      test::finishes([&] { return generate_timeline_ids(engine, zero.a, 10.0); });
    EXPECT_EQ(ids.size(), max_sections_without_length);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(log.count("sections in a row have no length"), 1u);

    // Two seconds per round towards an infinite duration: the cap on sections ends it, and the
    // length returned still covers each id in the list.
    auto endless = doc;
    endless.transition(f, s, section_id{}, 0.0f);
    endless.transition(f, s, s, 1.0f);
    auto const [many, total] =
      test::finishes([&] { return generate_timeline_ids(engine, endless.a, infinity); });
    EXPECT_EQ(many.size(), max_sections_per_expansion);
    EXPECT_EQ(total, 2.0 * double(max_sections_per_expansion));

    // 4 beats at -60 bpm last -4 s, so the first section is refused and the list stays empty. The
    // log spans all three cases, which is why the counts go by text.
    auto negative = doc;
    negative.add_section(1, 4.0, {}, -60.0);
    EXPECT_TRUE(generate_timeline_ids(engine, negative.a, 10.0).first.empty());
    EXPECT_EQ(log.count("cannot be played"), 1u);
}

} // namespace
} // namespace zan::model
