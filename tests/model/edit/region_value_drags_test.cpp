/*
 * Checks how dragging one region's probability, gain or fades carries over to a whole selection.
 * The fixture puts three regions with known values into one lane; the tests pass its document and
 * editor to a drag function and read the arrangement and editor that come back. The drags leave
 * the fixture's own document as it was, so several drags in one test start from the same values.
 * The last two tests use picks that do not match the document and must raise an error.
 */
#include "model/edit/region_edge_drags.hpp"
#include "model/edit/region_groups.hpp"
#include "model/edit/region_value_drags.hpp"

#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

// Section 1 plays twice (items 0 and 2). On track 0: r1 at beat 0 (0.8 s,
// 40 %, gain 1, fades 0.5 and 0.2), r2 at beat 2 (0.5 s, 90 %, gain 0.5,
// fade out 0.4), r3 at beat 4 (0.5 s, 10 %, gain 20, fade out 0.1).
struct value_drags : test::region_ops
{
    value_drags()
    {
        d.add_region(1, 0, 0.0, 0.8, 1);
        d.add_region(1, 0, 2.0, 0.5, 2);
        d.add_region(1, 0, 4.0, 0.5, 3);
        d.set_timeline({ 1, 2, 1 });
        refresh();
        set(0, 40.0f, 1.0f, 0.5, 0.2);
        set(1, 90.0f, 0.5f, 0.0, 0.4);
        set(2, 10.0f, 20.0f, 0.0, 0.1);
    }

    void set(std::size_t index, float probability, float gain, double fade_in, double fade_out)
    {
        change(1, 0, index, [&](region r) {
            r.probability = probability;
            r.gain = gain;
            r.fade_in_duration = fade_in;
            r.fade_out_duration = fade_out;
            return r;
        });
    }

    region_selection all() const { return picked({ pick(0, 0, 0), pick(0, 0, 1), pick(0, 0, 2) }); }

    // Reads the first lane of section 1, which is track 0 because the fixture adds regions to no
    // other track.
    static region at(arrangement const& a, std::size_t index)
    {
        return a.sections.at(test::document::sec(1)).regions.begin()->second.at(index);
    }

    template<typename F>
    std::vector<float> each(arrangement const& a, F field) const
    {
        std::vector<float> values;
        for (std::size_t i = 0; i < 3; ++i)
            values.push_back(static_cast<float>(field(at(a, i))));
        return values;
    }

    static float probability(region const& r) { return r.probability; }
    static float gain(region const& r) { return r.gain; }
};

TEST_F(value_drags, probability_moves_every_region_by_the_anchor_points)
{
    // The anchor goes from 40 to 60, so the others get 20 points more too: 90 would reach 110 and
    // stops at 100, 10 becomes 30.
    auto const [a, after] = drag_region_probability(d.a, e, 60.0f, false, pick(0, 0, 0), all());
    EXPECT_EQ(each(a, probability), (std::vector<float>{ 60.0f, 100.0f, 30.0f }));
    EXPECT_EQ(after.selection, selection{ all() });
    // With the reset flag the pointer's 60 plays no part and all three go to 100.
    auto const [reset, ignored] =
      drag_region_probability(d.a, e, 60.0f, true, pick(0, 0, 0), all());
    EXPECT_EQ(each(reset, probability), (std::vector<float>{ 100.0f, 100.0f, 100.0f }));
}

TEST_F(value_drags, gain_moves_every_region_by_the_anchor_decibels_within_30_db)
{
    // From 1 to 2 is +6.02 dB, which doubles r2 as well. r3 at 20 is 26.02 dB and would reach
    // 32.04, so it stops at 30 dB, a gain of about 31.62.
    auto const [a, after] = drag_region_gain(d.a, e, 2.0f, false, pick(0, 0, 0), all());
    EXPECT_NEAR(at(a, 0).gain, 2.0f, 1e-6);
    EXPECT_NEAR(at(a, 1).gain, 1.0f, 1e-6);
    EXPECT_EQ(at(a, 2).gain, 31.622776f);
    auto const [reset, ignored] = drag_region_gain(d.a, e, 2.0f, true, pick(0, 0, 0), all());
    EXPECT_EQ(each(reset, gain), (std::vector<float>{ 1.0f, 1.0f, 1.0f }));
}

// A gain of 0 has no finite decibel value, and subtracting two infinities gives NaN; a floor of
// -30 dB (a gain of about 0.0316) keeps the sums finite.
TEST_F(value_drags, silent_gains_count_as_minus_30_db_and_store_no_nan)
{
    set(0, 40.0f, 0.0f, 0.5, 0.2);
    // Anchor silent: it takes the pointer's 0.5, r2 (-6.02 dB) gains 23.98 dB.
    auto const [a, ignored] = drag_region_gain(d.a, e, 0.5f, false, pick(0, 0, 0), all());
    EXPECT_NEAR(at(a, 0).gain, 0.5f, 1e-6);
    EXPECT_NEAR(at(a, 1).gain, 0.5 * std::pow(10.0, 23.9794 / 20.0), 1e-3);
    // Anchor r2 doubled: the silent r1 goes from -30 dB to -23.98 dB.
    auto const [b, ignored2] = drag_region_gain(d.a, e, 1.0f, false, pick(0, 0, 1), all());
    EXPECT_NEAR(at(b, 0).gain, 0.0632455532, 1e-6);
    // A pointer value of 0 or NaN leaves the anchor at the quietest gain.
    for (float value : { 0.0f, std::nanf("") }) {
        auto const [c, ignored3] = drag_region_gain(d.a, e, value, false, pick(0, 0, 1), all());
        for (float g : each(c, gain))
            EXPECT_FALSE(std::isnan(g));
        EXPECT_EQ(at(c, 1).gain, 0.031622775f);
    }
}

TEST_F(value_drags, fades_follow_the_pointer_within_the_region)
{
    // The 0.5 s fade-in moved by -1 s stops at 0. Moved by 10 s it stops at the region's 0.8 s,
    // which leaves no room for the 0.2 s fade-out, so that one becomes 0.
    auto const in = [&](double moved) {
        return at(drag_region_fade_in(d.a, e, all(), 1.0, 1.0 + moved, false).first, 0);
    };
    EXPECT_EQ(in(-1.0).fade_in_duration, 0.0);
    EXPECT_EQ(in(-1.0).fade_out_duration, 0.2);
    EXPECT_EQ(in(10.0).fade_in_duration, 0.8);
    EXPECT_EQ(in(10.0).fade_out_duration, 0.0);

    // A fade-out grows to the left, so 0.3 s to the right takes r2 from 0.4 to 0.1 s and would
    // take r3 below zero, where it stops at 0.
    auto const [out, after] = drag_region_fade_out(d.a, e, all(), 1.0, 1.3, false);
    EXPECT_NEAR(at(out, 1).fade_out_duration, 0.1, 1e-12);
    EXPECT_EQ(at(out, 2).fade_out_duration, 0.0);

    auto const [reset, ignored] = drag_region_fade_in(d.a, e, all(), 1.0, 1.3, true);
    EXPECT_EQ(at(reset, 0).fade_in_duration, 0.0);
}

TEST_F(value_drags, a_region_picked_in_two_items_changes_once)
{
    auto twice = all();
    // Items 0 and 2 play the same section, so r3 now comes up twice. The +10 points must reach it
    // once, 10 to 20 and not 30, and so must the 0.1 s of fade-out below.
    twice.regions = twice.regions.insert(pick(2, 0, 2));
    auto const [a, after] = drag_region_probability(d.a, e, 50.0f, false, pick(0, 0, 0), twice);
    EXPECT_EQ(at(a, 2).probability, 20.0f);
    auto const [f, ignored] = drag_region_fade_out(d.a, e, twice, 0.0, -0.1, false);
    EXPECT_NEAR(at(f, 2).fade_out_duration, 0.2, 1e-12);
    EXPECT_EQ(after.selection, selection{ twice });
}

TEST_F(value_drags, a_stale_anchor_fails_even_with_a_valid_selection)
{
    // The selection passed is valid, so the error has to come from the anchor. The text tells the
    // lookups apart: an index past the lane's three regions, or a section the document does not
    // have.
    auto expect_out_of_range = [&](timeline_pick p, std::string const& text) {
        try {
            drag_region_gain(d.a, e, 1.0f, false, p, all());
            ADD_FAILURE() << "no error";
        } catch (std::out_of_range const& x) {
            EXPECT_EQ(std::string{ x.what() }, text);
        }
    };
    auto past = pick(0, 0, 0);
    past.region_index = 9;
    expect_out_of_range(past, "out of range");
    auto gone = pick(0, 0, 0);
    gone.section_id = test::document::sec(9);
    expect_out_of_range(gone, "key not found");
}

TEST_F(value_drags, a_pick_whose_index_holds_another_region_fails)
{
    // The pick of the first region at the second one's place: reading by
    // index alone would change the second region.
    auto misplaced = pick(0, 0, 0);
    misplaced.region_index = 1;
    auto const selection = picked({ misplaced });
    auto const bad = [](auto&& edit) {
        try {
            edit();
            ADD_FAILURE() << "no error";
        } catch (std::runtime_error const& x) {
            EXPECT_EQ(std::string{ x.what() }, "bad region pick!!!");
        }
    };
    bad([&] { drag_region_gain(d.a, e, 2.0f, false, misplaced, selection); });
    bad([&] { drag_region_fade_in(d.a, e, selection, 0.0, 0.1, false); });
    bad([&] { group_selection(d.a, selection.regions); });
    // The cache holds no audio, yet the error expected is still the one for the pick.
    bad([&] { drag_region_audio(d.a, e, selection, 0.0, 0.1, true, test::cache_of({})); });
}

} // namespace
} // namespace zan::model
