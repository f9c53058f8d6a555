/*
 * Checks the parameter tables of the equaliser and the limiter, and the chain that stores their
 * values. Expected rows are compared with each table through one template, followed by tests of
 * names, displayed text and presets. The chain tests send actions through update, which returns a
 * new chain, and read results with param_value, which gives the default when nothing is stored.
 * Undo texts come last.
 */
#include "model/arrangement/device_chain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zan::model::device;
using testing::StrEq;
using testing::ThrowsMessage;
using zan::util::to_enum;
using zan::util::to_string;

namespace {

// A toggle also counts as stepped in the tables, so this one value settles both is_stepped and
// is_switch.
enum class kind
{
    continuous,
    stepped,
    toggle
};

// The expected properties of one parameter. A steps value of -1 goes with continuous controls;
// otherwise it counts the positions, as in 5 for the range 0 to 4.
struct row
{
    const char* name;
    double min, max, default_value;
    bool log;
    int steps;
    kind k;
    // Where the default sits on a control running from 0 to 1. For a logarithmic range the
    // position is taken between the logarithms of the limits.
    double normalized_default;
};

// Names for the log column, so that a row doesn't show a bare true or false.
constexpr bool lin = false;
constexpr bool log = true;

// The rows follow the enumeration, because they are matched by position. For ls_freq the default
// is at log10(100/20) / log10(1000/20) = 0.69897 / 1.69897, about 0.411408. For a linear gain from
// -20 to 20, zero lies at 20/40 = 0.5.
const std::vector<row> eq_rows = {
    { "global_bypass", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "hpf_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "hpf_freq", 10, 21000, 10, log, -1, kind::continuous, 0 },
    { "ls_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "ls_freq", 20, 1000, 100, log, -1, kind::continuous, 0.411408 },
    { "ls_gain_db", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "bell_1_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "bell_1_freq", 20, 21000, 1000, log, -1, kind::continuous, 0.562351 },
    { "bell_1_q", 0.1, 10, 1, log, -1, kind::continuous, 0.5 },
    { "bell_1_gain_db", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "bell_2_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "bell_2_freq", 20, 21000, 1000, log, -1, kind::continuous, 0.562351 },
    { "bell_2_q", 0.1, 10, 1, log, -1, kind::continuous, 0.5 },
    { "bell_2_gain_db", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "bell_3_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "bell_3_freq", 20, 21000, 1000, log, -1, kind::continuous, 0.562351 },
    { "bell_3_q", 0.1, 10, 1, log, -1, kind::continuous, 0.5 },
    { "bell_3_gain_db", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "hs_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "hs_freq", 1000, 21000, 10000, log, -1, kind::continuous, 0.756304 },
    { "hs_gain_db", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "air_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "air_gain_db", -10, 10, 0, lin, -1, kind::continuous, 0.5 },
    { "lpf_in", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "lpf_order", 0, 4, 0, lin, 5, kind::stepped, 0 },
    { "lpf_freq", 20, 21000, 21000, log, -1, kind::continuous, 1 },
    { "analog_lf", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "analog_hf", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "out_gain", -20, 20, 0, lin, -1, kind::continuous, 0.5 },
    { "oversampling", 0, 1, 0, lin, 2, kind::toggle, 0 },
};

// Again in enumeration order. A default at the top of its range gives position 1, as for
// out_ceiling_db, which runs from -40 to 0 and starts at 0. For lookahead it is log10(1/0.1) /
// log10(5/0.1), about 0.588592.
const std::vector<row> limiter_rows = {
    { "global_bypass", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "input_gain_db", 0, 40, 0, lin, -1, kind::continuous, 0 },
    { "out_ceiling_db", -40, 0, 0, lin, -1, kind::continuous, 1 },
    { "lookahead", 0.1, 5, 1, log, -1, kind::continuous, 0.588592 },
    { "peak_release", 1, 500, 30, log, -1, kind::continuous, 0.547291 },
    { "attack", 10, 1000, 200, log, -1, kind::continuous, 0.650515 },
    { "release", 10, 10000, 400, log, -1, kind::continuous, 0.53402 },
    { "crest_rms_time", 1, 1000, 125, log, -1, kind::continuous, 0.69897 },
    { "slow_env_amount", 0, 1, 1, lin, -1, kind::continuous, 1 },
    { "punchy", 0, 1, 0, lin, 2, kind::toggle, 0 },
    { "auto_release_peak", 0, 1, 1, lin, 2, kind::toggle, 1 },
    { "auto_release_slow", 0, 1, 1, lin, 2, kind::toggle, 1 },
    { "stereo_link", 0, 1, 1, lin, -1, kind::continuous, 1 },
};

// Walks the parameter table of one device next to its expected rows. Params supplies both the
// table and the id type, so the same checks serve both devices.
template<typename Params>
void check_table(const std::vector<row>& rows)
{
    using id_t = typename Params::id_type;
    // Stops the test on a mismatch, because the loop indexes rows by position and would run past
    // the end if the table were longer.
    ASSERT_EQ(Params::parameters.size(), rows.size());
    // Counts along with the loop and serves both as the expected enumerator value and as the row
    // index.
    int value = 0;
    for (auto& [id, p] : Params::parameters) {
        SCOPED_TRACE(to_string(id));
        // Key order is the enumeration's order.
        ASSERT_EQ(static_cast<int>(id), value);
        // The counter moves on only after the id has been checked against it, so the row belongs
        // to this parameter.
        const row& r = rows[static_cast<std::size_t>(value++)];
        EXPECT_EQ(to_string(id), r.name);
        // The name must also lead back to the same id, so the two conversions are inverses for
        // every parameter.
        EXPECT_EQ(to_enum<id_t>(r.name), id);
        EXPECT_EQ(p.min, r.min);
        EXPECT_EQ(p.max, r.max);
        EXPECT_EQ(p.default_value, r.default_value);
        EXPECT_EQ(p.is_log, r.log);
        EXPECT_EQ(p.steps, r.steps);
        // True for toggles as well as for stepped controls; the next check tells the two apart.
        EXPECT_EQ(p.is_stepped, r.k != kind::continuous);
        EXPECT_EQ(p.is_switch, r.k == kind::toggle);
        // The expected positions are rounded to six decimals, so they can be off by up to half a
        // unit in the last place.
        EXPECT_NEAR(p.normalized_default, r.normalized_default, 5e-7);
        // Linear parameters keep 0 in the log fields. Many of them start at 0 or below, where a
        // logarithm has no finite value.
        EXPECT_EQ(p.log_min, r.log ? std::log10(r.min) : 0.0);
        EXPECT_EQ(p.log_max, r.log ? std::log10(r.max) : 0.0);
        EXPECT_EQ(p.log_default, r.log ? std::log10(r.default_value) : 0.0);
    }
}

} // namespace

TEST(device_params, equaliser_table)
{
    check_table<eq_params>(eq_rows);
}

TEST(device_params, limiter_table)
{
    check_table<limiter_params>(limiter_rows);
}

TEST(device_params, names_are_exact)
{
    EXPECT_EQ(to_string(eq_param_id::oversampling), "oversampling");
    // Lookup is case-sensitive: the real name is bell_1_q.
    EXPECT_THAT([] { to_enum<eq_param_id>("Bell_1_q"); },
                ThrowsMessage<std::runtime_error>(StrEq("unknown enum name")));
    // A name known to the equaliser is still unknown to the limiter, since each enumeration has
    // its own names.
    EXPECT_THAT([] { to_enum<limiter_param_id>("bell_1_q"); },
                ThrowsMessage<std::runtime_error>(StrEq("unknown enum name")));
    EXPECT_THAT([] { to_enum<eq_param_id>(""); },
                ThrowsMessage<std::runtime_error>(StrEq("unknown enum name")));
    // The equaliser has 30 parameters numbered from 0, so 30 is the first value past the end.
    EXPECT_THAT([] { to_string(static_cast<eq_param_id>(30)); },
                ThrowsMessage<std::runtime_error>(StrEq("unknown enum value")));
    EXPECT_THAT([] { to_string(static_cast<limiter_param_id>(-1)); },
                ThrowsMessage<std::runtime_error>(StrEq("unknown enum value")));
}

TEST(device_params, displayed_text_of_control_positions)
{
    auto& eq = eq_params::parameters;
    auto& lim = limiter_params::parameters;
    struct entry
    {
        // Refers to the entry in the device's table instead of copying it.
        const param_properties& p;
        double position;
        const char* text;
    };
    // A position is mapped into the range and then shown with three decimals. For lpf_order, 0.6 *
    // 4 = 2.4 becomes 2, while 0.625 * 4 = 2.5 becomes 3. Halfway along bell_1_q lies between
    // log10 values -1 and 1, so it shows 10^0 = 1. For out_gain, -20 + 0.25 * 40 = -10. A switch
    // isn't rounded like this: 0.3 already reads Yes.
    const entry cases[] = {
        { eq.at(eq_param_id::lpf_order), 0.6, "2.000" },
        { eq.at(eq_param_id::lpf_order), 0.625, "3.000" }, // a half rounds away from zero
        { eq.at(eq_param_id::bell_1_q), 0.5, "1.000" },
        { eq.at(eq_param_id::hpf_freq), 0, "10.000" },
        { eq.at(eq_param_id::bell_1_freq),
          eq.at(eq_param_id::bell_1_freq).normalized_default,
          "1000.000" },
        { eq.at(eq_param_id::out_gain), 0.25, "-10.000" },
        { lim.at(limiter_param_id::release), 1, "10000.000" },
        { lim.at(limiter_param_id::stereo_link), 0.3, "0.300" },
        { lim.at(limiter_param_id::punchy), 0.3, "Yes" },
        { lim.at(limiter_param_id::punchy), 0, "No" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.p.get_string_from_normalized_value(c.position), c.text) << c.position;
}

TEST(device_params, limiter_presets_leave_bypass_input_and_link_alone)
{
    // Loops over pointers so that both presets get the same checks without being copied.
    for (auto* preset : { &limiter_params::transient_preset, &limiter_params::smooth_preset }) {
        // The limiter has 13 parameters, and leaving out the three checked next gives ten. Since
        // they are absent, a preset has no value to overwrite them with.
        EXPECT_EQ(preset->size(), 10u);
        EXPECT_EQ(preset->count(limiter_param_id::global_bypass), 0u);
        EXPECT_EQ(preset->count(limiter_param_id::input_gain_db), 0u);
        EXPECT_EQ(preset->count(limiter_param_id::stereo_link), 0u);
        EXPECT_EQ(preset->at(limiter_param_id::out_ceiling_db), -1);
    }
    EXPECT_EQ(limiter_params::transient_preset.at(limiter_param_id::lookahead), 1.2);
    EXPECT_EQ(limiter_params::smooth_preset.at(limiter_param_id::slow_env_amount), 0.9);
    EXPECT_EQ(limiter_params::transient_preset.at(limiter_param_id::auto_release_slow), 0);
}

TEST(device_chain, a_new_chain_runs_every_parameter_at_its_default)
{
    chain c;
    // Nothing has been set yet, so each read falls back to the default in the table.
    for (auto& [id, p] : eq_params::parameters)
        EXPECT_EQ(param_value(c.equaliser, id), p.default_value) << to_string(id);
    for (auto& [id, p] : limiter_params::parameters)
        EXPECT_EQ(param_value(c.limiter, id), p.default_value) << to_string(id);
    EXPECT_EQ(param_value(c.equaliser, eq_param_id::global_bypass), 0);
}

TEST(device_chain, set_stores_the_value_unclamped_on_one_device_only)
{
    chain c;
    // The range of lpf_order ends at 4, yet 7 is kept as given. The later 8 replaces it under the
    // same key, which is why only two values are stored after three actions.
    c = update(c, equaliser_action{ set_equaliser_param_action{ eq_param_id::lpf_order, 7 } });
    c = update(c, equaliser_action{ set_equaliser_param_action{ eq_param_id::out_gain, -3 } });
    c = update(c, equaliser_action{ set_equaliser_param_action{ eq_param_id::lpf_order, 8 } });
    EXPECT_EQ(c.equaliser.values.size(), 2u);
    EXPECT_EQ(param_value(c.equaliser, eq_param_id::lpf_order), 8);
    EXPECT_EQ(param_value(c.equaliser, eq_param_id::out_gain), -3);
    // Equaliser actions must leave the limiter equal to a newly made one.
    EXPECT_EQ(c.limiter, limiter{});

    // The upper limit of attack is 1000, so this shows that the limiter doesn't clamp either.
    c = update(c, limiter_action{ set_limiter_param_action{ limiter_param_id::attack, 5000 } });
    EXPECT_EQ(param_value(c.limiter, limiter_param_id::attack), 5000);
    EXPECT_EQ(c.equaliser.values.size(), 2u);
}

TEST(device_chain, reset_leaves_only_the_bypass_switched_on)
{
    chain c;
    // Both devices get a value first, so each reset can show what it clears on its own device and
    // what it leaves on the other.
    c = update(c, equaliser_action{ set_equaliser_param_action{ eq_param_id::hs_gain_db, 4 } });
    c = update(c, limiter_action{ set_limiter_param_action{ limiter_param_id::punchy, 1 } });

    auto eq_reset = update(c, equaliser_action{ reset_equaliser_params_action{} });
    // A reset isn't the same as a new chain: the stored values are dropped, but global_bypass is
    // then set to 1, while a new chain has it at 0.
    EXPECT_EQ(eq_reset.equaliser.values,
              (zan::persist::map<eq_param_id, double>{ { eq_param_id::global_bypass, 1 } }));
    // The stored 4 is gone, so the read falls back to the default.
    EXPECT_EQ(param_value(eq_reset.equaliser, eq_param_id::hs_gain_db), 0);
    EXPECT_EQ(eq_reset.limiter, c.limiter);

    // Starts again from c and not from eq_reset, so the equaliser still holds its gain and can be
    // compared below.
    auto lim_reset = update(c, limiter_action{ reset_limiter_params_action{} });
    EXPECT_EQ(
      lim_reset.limiter.values,
      (zan::persist::map<limiter_param_id, double>{ { limiter_param_id::global_bypass, 1 } }));
    EXPECT_EQ(lim_reset.equaliser, c.equaliser);
}

TEST(device_chain, undo_texts)
{
    chain c;
    struct entry
    {
        chain_action action;
        const char* text;
    };
    // Values are rounded to two decimals, so -3.456 reads -3.46 and 275 reads 275.00. The
    // parameter appears under its enumeration name, and a reset names only the device.
    const entry cases[] = {
        { equaliser_action{ set_equaliser_param_action{ eq_param_id::out_gain, -3.456 } },
          "Set equaliser parameter 'out_gain' to -3.46" },
        { equaliser_action{ reset_equaliser_params_action{} }, "Reset all equaliser param" },
        { limiter_action{ set_limiter_param_action{ limiter_param_id::attack, 275 } },
          "Set limiter parameter 'attack' to 275.00" },
        { limiter_action{ reset_limiter_params_action{} }, "Reset all limiter param" },
    };
    for (auto& e : cases)
        EXPECT_EQ(describe(e.action, c), e.text);
}
