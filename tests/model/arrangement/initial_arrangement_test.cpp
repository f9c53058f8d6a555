/*
 * Pins down the document that initial_arrangement builds from a random engine. The first test
 * replays the draws on its own copy of the engine and compares ids, tempo and final engine state,
 * which makes the order of draws part of the contract. The second checks the fixed contents, and
 * the third checks that equal engines give equal documents and that tempos keep to their range and
 * to steps of a tenth.
 */
#include "model/arrangement/initial_arrangement.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zan::model {
namespace {

using namespace model::test;

TEST(initial_arrangement, draws_ids_and_tempo_in_order_from_the_engine)
{
    auto const seed = util::random_engine{};
    auto engine = seed;
    // These draws must stay in step with initial_arrangement: form, two raw outputs for the tempo,
    // arrangement, section, then the two tracks. Swapping any two changes the ids or the tempo
    // that a given seed yields.
    auto const form = form_id::generate(engine);
    auto const low = engine();
    auto const high = engine();
    auto const document = arrangement_id::generate(engine);
    auto const section = section_id::generate(engine);
    auto const first_track = track_id::generate(engine);
    auto const second_track = track_id::generate(engine);

    auto const a = initial_arrangement(seed);

    // Seed 5489 gives the outputs 545404204 and 4161255391 in fifth and sixth
    // place: u = (545404204 + 4161255391 * 2^32) * 2^-64 = 0.9688677711...,
    // u * 100 + 75 = 171.8867..., which rounds to 171.9.
    EXPECT_EQ(low, 545404204u);
    // The output drawn first is the low half and the second the high half, so the second one all
    // but decides the tempo.
    EXPECT_EQ(high, 4161255391u);
    // The comparison is exact, so the rounded tempo must be the very double that the literal 171.9
    // denotes; another way of rounding to tenths may miss it in the last bit.
    EXPECT_EQ(a.bpm, 171.9);
    // Seed 42: u * 100 + 75 = 152.9690..., rounded up to 153.0.
    EXPECT_EQ(initial_arrangement(util::random_engine{ 42u }).bpm, 153.0);
    EXPECT_EQ(a.id, document);
    EXPECT_EQ(a.form_order, list_of<form_id>({ form }));
    EXPECT_EQ(a.current_form, form);
    EXPECT_EQ(a.section_order, list_of<section_id>({ section }));
    EXPECT_EQ(a.timeline, list_of<section_id>({ section }));
    EXPECT_EQ(a.track_order, list_of<track_id>({ first_track, second_track }));
    // 22 outputs in all, so the next id continues the engine.
    EXPECT_EQ(a.generator, engine);
    // Five ids at four outputs each and two outputs for the tempo make 22.
    auto probe = seed;
    probe.discard(22);
    EXPECT_EQ(a.generator, probe);
}

TEST(initial_arrangement, holds_one_form_one_section_and_two_tracks)
{
    auto const a = initial_arrangement(util::random_engine{ 7 });
    auto const section = a.section_order.front();

    EXPECT_EQ(a.meta, (meta{ "Unknown", "Untitled" }));
    EXPECT_EQ(a.signature, (signature{ 4, 4 }));
    EXPECT_EQ(a.master_gain, 1.0f);
    EXPECT_EQ(a.master_panning, 0.0f);
    EXPECT_TRUE(a.audio_files.empty());
    EXPECT_TRUE(a.audio_file_order.empty());

    auto const& f = a.forms.at(a.current_form);
    EXPECT_EQ(a.forms.size(), 1u);
    EXPECT_EQ(f.name, "form 001");
    EXPECT_EQ(f.start_probabilities, (persist::map<section_id, float>{ { section, 100.0f } }));
    EXPECT_TRUE(f.transition_probabilities.empty());

    EXPECT_EQ(a.sections.size(), 1u);
    EXPECT_EQ(a.sections.at(section), make_section(section, "section 001", 16.0));

    // A wrong count ends the test here, before positions 0 and 1 of the order are used.
    ASSERT_EQ(a.tracks.size(), 2u);
    auto const& first = a.tracks.at(a.track_order[0]);
    auto const& second = a.tracks.at(a.track_order[1]);
    EXPECT_EQ(first, make_track(a.track_order[0], "001"));
    EXPECT_EQ(second, make_track(a.track_order[1], "002"));

    // Comparing whole maps also shows that no other parameter is stored for the equaliser, and the
    // same goes for the limiter.
    EXPECT_EQ(
      a.master_chain.equaliser.values,
      (persist::map<device::eq_param_id, double>{ { device::eq_param_id::global_bypass, 1.0 } }));
    EXPECT_EQ(a.master_chain.limiter.values,
              (persist::map<device::limiter_param_id, double>{
                { device::limiter_param_id::global_bypass, 1.0 } }));
}

TEST(initial_arrangement, equal_engines_give_equal_documents_and_tempos_stay_in_range)
{
    EXPECT_EQ(initial_arrangement(util::random_engine{ 11 }),
              initial_arrangement(util::random_engine{ 11 }));
    auto const a = initial_arrangement(util::random_engine{ 11 });
    auto const b = initial_arrangement(util::random_engine{ 12 });
    // Different seeds must give different ids, otherwise two new documents could be taken for the
    // same one.
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.current_form, b.current_form);

    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        auto const bpm = initial_arrangement(util::random_engine{ seed }).bpm;
        EXPECT_GE(bpm, 75.0);
        // The upper bound is included because a draw just below it, such as 174.97, rounds to
        // 175.0.
        EXPECT_LE(bpm, 175.0);
        // Most tenths have no exact binary form, so ten times the tempo is compared with a whole
        // number within a small tolerance.
        EXPECT_NEAR(bpm * 10.0, std::round(bpm * 10.0), 1e-9);
    }
}

} // namespace
} // namespace zan::model
