/*
 * Builds the document for a new file from a random engine. The form id, the tempo and the
 * arrangement id are drawn first; then the engine moves into the arrangement, and the sections and
 * tracks are added through the ordinary `update` actions. The order of the draws is part of the
 * result: changing it gives another document for the same engine.
 */
#include "model/arrangement/initial_arrangement.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/names.hpp"

#include <cmath>

namespace zan::model {

namespace {

// A uniform double in [0, 1) from two outputs, the first one the low part.
double canonical_double(util::random_engine& engine)
{
    // Two statements fix which output is the low part; within one expression the order of the
    // calls would be unspecified.
    auto const low = static_cast<double>(engine());
    auto const high = static_cast<double>(engine());
    return (low + high * 4294967296.0) * 0x1p-64;
}

// One decimal place, between 75.0 and 175.0 (both can come out by rounding).
double draw_tempo(util::random_engine& engine)
{
    // A draw of 0.5 gives 125.0, and one of 0.12345 gives 87.345, rounded to 87.3.
    auto const x = canonical_double(engine) * 100.0 + 75.0;
    return std::round(x * 10.0) / 10.0;
}

} // namespace

arrangement initial_arrangement(util::random_engine engine)
{
    auto first_form = form{};
    first_form.id = form_id::generate(engine);
    auto const bpm = draw_tempo(engine);
    auto const id = arrangement_id::generate(engine);

    auto a = arrangement{};
    // Copied only after the draws above, as an earlier copy would repeat the outputs already used
    // for them.
    a.generator = engine;
    a.id = id;
    a.meta = { .artist_name = "Unknown", .track_title = "Untitled" };
    a.bpm = bpm;
    a.signature = { .beats_per_bar = 4, .beat_unit = 4 };
    a.master_gain = 1.0f;
    a.master_panning = 0.0f;
    first_form.name = find_new_form_name(a);
    a.forms = persist::table<form>{ first_form };
    a.form_order = { first_form.id };
    a.current_form = first_form.id;

    a = update(std::move(a),
               device::chain_action{ device::equaliser_action{
                 device::set_equaliser_param_action{ device::eq_param_id::global_bypass, 1.0 } } });
    a = update(std::move(a),
               device::chain_action{ device::limiter_action{ device::set_limiter_param_action{
                 device::limiter_param_id::global_bypass, 1.0 } } });
    a = update(std::move(a), add_section_action{});
    a = update(std::move(a), add_track_action{});
    a = update(std::move(a), add_track_action{});
    // Needs the section added above, since `front` requires a non-empty order.
    a.timeline = { a.section_order.front() };
    return a;
}

} // namespace zan::model
