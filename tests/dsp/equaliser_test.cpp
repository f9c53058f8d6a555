/*
 * Checks the equaliser from outside: signals go through process_block, and the result is compared
 * with the input, with a second equaliser or with transfer functions written out here. make_eq
 * builds a configured equaliser and render drives it block by block, overwriting the buffers it is
 * given. Filter memory and parameter ramps live in the equaliser and carry on from one render to
 * the next, so measurements let the signal settle first, and many start from a new equaliser. The
 * section prototypes near the end supply the expected decibels for measured_magnitude, which works
 * from an impulse response.
 */
#include "dsp/eq/equaliser.hpp"
#include "tests/dsp/render.hpp"
#include "tests/support/rt_allocations.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zan::dsp::eq {
namespace {

using test::planar;
using id = eq_param_id;

// An equaliser as the engine runs it: every parameter at its default, then the given ones.
equaliser<float> make_eq(double sr,
                         int channels,
                         std::initializer_list<std::pair<id, double>> params = {})
{
    equaliser<float> eq;
    // Walks the same parameter table the device model uses, so a parameter added there gets its
    // default here without a change to the tests.
    for (auto const& [param, properties] : model::device::eq_params::parameters)
        set_parameter(eq, param, properties.default_value);
    eq.set_channel_count(channels);
    eq.update_samplerate(sr);
    // Applied last and in list order: these values reach an equaliser that already knows its
    // sample rate, and an id given twice ends at its later value. Measurements of a steady state
    // must therefore wait for the change from the defaults to finish.
    for (auto [param, value] : params)
        set_parameter(eq, param, value);
    return eq;
}

void render(equaliser<float>& eq, planar<float>& channels, int block)
{
    // Works in place, so a caller that needs the input afterwards must keep a copy.
    test::render_in_blocks(
      channels, block, [&](float** ch, int n, int frames) { eq.process_block(ch, n, frames); });
}

// Steady-state gain in dB of a sine at `frequency`, measured after the ramps and the
// filters have settled.
double gain_db_at(equaliser<float>& eq, double sr, double frequency)
{
    // Half a second is rendered and the last 0.2 s measured. At 44100 Hz that is 22050 frames with
    // the window starting at 13230. A 100 Hz tone fits 20 whole cycles into the window, so the
    // phase shift of a filter does not disturb the ratio of the two RMS values.
    const int frames = int(0.5 * sr);
    const auto in = test::sine<float>(frequency, sr, frames, 0.25);
    // Both channels carry the sine, but the gain is read from the first one alone, so the
    // equaliser must have been made for two channels.
    planar<float> out{ in, in };
    render(eq, out, 256);
    const int start = int(0.3 * sr);
    return test::to_db(test::rms(out[0], start, frames - start) /
                       test::rms(in, start, frames - start));
}

// Gain at 0 Hz (a constant) or at Nyquist (alternating signs), which the shelves
// reach exactly in steady state.
double gain_at_edge(equaliser<float>& eq, double sr, bool nyquist)
{
    const int frames = int(0.5 * sr);
    planar<float> x(2, std::vector<float>(static_cast<std::size_t>(frames)));
    // The condition groups as (nyquist && i % 2): even frames are +0.1, and odd frames turn
    // negative for the Nyquist signal alone.
    for (int i = 0; i < frames; ++i)
        x[0][i] = x[1][i] = nyquist && i % 2 ? -0.1f : 0.1f;
    render(eq, x, 512);
    // The last sample is the most settled one. Its sign depends on the frame count and on the
    // filter's phase, hence the absolute value. Dividing by double(0.1f), the value actually fed
    // in, rather than by 0.1 makes an untouched signal give exactly 1.0, which the analog_hf test
    // compares without tolerance.
    return std::abs(x[0].back()) / double(0.1f);
}

// Filled by position in the table and unpacked by position in the tests, so the order of the
// fields matters: swapping block and channels would still compile.
struct setup
{
    double sample_rate;
    int block;
    int channels;
};

class equaliser_render : public testing::TestWithParam<setup>
{};

planar<float> noise_channels(int channels, int frames)
{
    // Seeds run from 1 upwards, one for each channel, so that a mix-up between channels would not
    // hide behind equal signals.
    planar<float> x;
    for (int c = 0; c < channels; ++c)
        x.push_back(test::noise<float>(frames, unsigned(c + 1)));
    return x;
}

TEST_P(equaliser_render, defaults_pass_audio_unchanged)
{
    const auto [sr, block, channels] = GetParam();
    // The comparison below is exact, so with the defaults neither oversampling setting may add
    // rounding, delay or a start-up transient, from frame 0 on.
    for (double oversampling : { 0.0, 1.0 }) {
        auto eq = make_eq(sr, channels, { { id::oversampling, oversampling } });
        const auto in = noise_channels(channels, int(sr / 10));
        auto out = in;
        render(eq, out, block);
        EXPECT_EQ(out, in);
    }
}

TEST_P(equaliser_render, bypass_passes_audio_unchanged_with_bands_on)
{
    const auto [sr, block, channels] = GetParam();
    // A 12 dB bell and a high-pass at 500 Hz would plainly alter noise, so equality can come only
    // from the bypass. It is set before the first block, and no fade into it is tolerated.
    auto eq = make_eq(sr,
                      channels,
                      { { id::global_bypass, 1 },
                        { id::bell_1_in, 1 },
                        { id::bell_1_gain_db, 12 },
                        { id::hpf_in, 1 },
                        { id::hpf_freq, 500 } });
    const auto in = noise_channels(channels, int(sr / 10));
    auto out = in;
    render(eq, out, block);
    EXPECT_EQ(out, in);
}

// Every channel gets the same filtering as a single channel alone, whatever the count.
TEST_P(equaliser_render, every_channel_is_filtered_on_its_own_state)
{
    const auto [sr, block, channels] = GetParam();
    const std::initializer_list<std::pair<id, double>> params = {
        { id::bell_2_in, 1 }, { id::bell_2_gain_db, -9 }, { id::bell_2_freq, 700 },
        { id::lpf_in, 1 },    { id::lpf_order, 2 },       { id::lpf_freq, 5000 },
    };
    auto eq = make_eq(sr, channels, params);
    const auto in = noise_channels(channels, int(sr / 10));
    auto out = in;
    render(eq, out, block);
    // Renders each channel again through a one-channel equaliser with the same parameters and
    // block size. Exact equality means that neither the channel count nor a neighbour's filter
    // memory leaks into the result.
    for (int c = 0; c < channels; ++c) {
        auto single_eq = make_eq(sr, 1, params);
        planar<float> single{ in[c] };
        render(single_eq, single, block);
        EXPECT_EQ(out[c], single[0]) << "channel " << c;
        // Guards the comparison above, which would also hold if both equalisers passed the audio
        // through untouched.
        EXPECT_NE(out[c], in[c]) << "channel " << c;
    }
}

// Mixes one-frame blocks, odd sizes and large ones. 333 does not divide the 4410 frames rendered
// at 44100 Hz (13 x 333 = 4329, 81 left over), nor does 17 divide 2205, so block ends fall at
// uneven places in the signal.
INSTANTIATE_TEST_SUITE_P(table,
                         equaliser_render,
                         testing::Values(setup{ 44100, 1, 2 },
                                         setup{ 44100, 333, 4 },
                                         setup{ 48000, 64, 1 },
                                         setup{ 96000, 1024, 4 },
                                         setup{ 22050, 17, 2 }));

struct bell_case
{
    double sample_rate;
    double frequency;
    double q;
    double gain_db;
};

class equaliser_bell : public testing::TestWithParam<bell_case>
{};

// At its centre a bell's gain does not depend on q, as the bell prototype further down shows at s
// = j, so one tolerance serves narrow and wide cases alike.
TEST_P(equaliser_bell, gains_the_set_decibels_at_its_centre)
{
    const auto p = GetParam();
    auto eq = make_eq(p.sample_rate,
                      2,
                      { { id::bell_3_in, 1 },
                        { id::bell_3_freq, p.frequency },
                        { id::bell_3_q, p.q },
                        { id::bell_3_gain_db, p.gain_db } });
    EXPECT_NEAR(gain_db_at(eq, p.sample_rate, p.frequency), p.gain_db, 0.05);
}

// The last row is a bell switched on at 0 dB, which has to be flat rather than merely switched
// off.
INSTANTIATE_TEST_SUITE_P(table,
                         equaliser_bell,
                         testing::Values(bell_case{ 44100, 1000, 1, 6 },
                                         bell_case{ 48000, 1000, 1, 6 },
                                         bell_case{ 44100, 250, 4, -12 },
                                         bell_case{ 96000, 8000, 0.5, 15 },
                                         bell_case{ 44100, 3000, 1, 0 }));

TEST(equaliser, bell_cut_undoes_the_same_boost)
{
    const double sr = 44100;
    // The two bells are exact reciprocals. With k = 1/2 and a linear gain of 2.818, the boost is
    // (s^2 + 0.5 s + 1) / (s^2 + 0.177 s + 1) and the cut is the same fraction upside down, so the
    // poles of one cancel the zeros of the other.
    auto eq = make_eq(sr,
                      2,
                      { { id::bell_1_in, 1 },
                        { id::bell_1_freq, 1500 },
                        { id::bell_1_q, 2 },
                        { id::bell_1_gain_db, 9 },
                        { id::bell_2_in, 1 },
                        { id::bell_2_freq, 1500 },
                        { id::bell_2_q, 2 },
                        { id::bell_2_gain_db, -9 } });
    const auto in = test::noise<float>(int(sr / 2), 9);
    planar<float> out{ in, in };
    render(eq, out, 128);
    // The first tenth of a second is left out because the bands are still moving from their
    // defaults, and the two need not cancel on the way.
    for (std::size_t i = std::size_t(sr / 10); i < in.size(); ++i)
        ASSERT_NEAR(out[0][i], in[i], 1e-4) << "frame " << i;
}

TEST(equaliser, shelves_reach_their_gain_at_the_band_edges)
{
    const double sr = 48000;
    // 12 dB as a linear gain, about 3.98. A shelf must reach it at its own end of the spectrum and
    // stay at 1.0 at the other.
    const double a2 = std::pow(10.0, 12.0 / 20.0);
    auto low = [&] {
        return make_eq(sr, 2, { { id::ls_in, 1 }, { id::ls_freq, 200 }, { id::ls_gain_db, 12 } });
    };
    auto high = [&] {
        return make_eq(sr, 2, { { id::hs_in, 1 }, { id::hs_freq, 5000 }, { id::hs_gain_db, 12 } });
    };
    // A new equaliser for each measurement, so that the tail of the constant signal is not carried
    // into the alternating one.
    auto eq = low();
    EXPECT_NEAR(gain_at_edge(eq, sr, false), a2, 1e-3);
    eq = low();
    EXPECT_NEAR(gain_at_edge(eq, sr, true), 1.0, 1e-3);
    eq = high();
    EXPECT_NEAR(gain_at_edge(eq, sr, false), 1.0, 1e-3);
    eq = high();
    EXPECT_NEAR(gain_at_edge(eq, sr, true), a2, 1e-3);
}

TEST(equaliser, air_band_shapes_the_top_even_at_zero_db)
{
    const double sr = 44100;
    // The expected values follow from the gain law in air() below: 1.08 x 10 - 0.36 = 10.44 for
    // the boost, 1.04 x -10 - 0.36 = -10.76 for the cut, and -0.36 at zero, so switching the band
    // on at 0 dB is not neutral.
    for (auto [gain_db, expected_db] :
         { std::pair{ 0.0, -0.36 }, std::pair{ 10.0, 10.44 }, std::pair{ -10.0, -10.76 } }) {
        auto eq = make_eq(sr, 2, { { id::air_in, 1 }, { id::air_gain_db, gain_db } });
        EXPECT_NEAR(test::to_db(gain_at_edge(eq, sr, true)), expected_db, 1e-3) << gain_db;
        eq = make_eq(sr, 2, { { id::air_in, 1 }, { id::air_gain_db, gain_db } });
        EXPECT_NEAR(gain_at_edge(eq, sr, false), 1.0, 1e-4) << gain_db;
    }
}

TEST(equaliser, high_pass_attenuates_below_its_corner)
{
    for (double sr : { 44100.0, 96000.0 }) {
        auto eq = make_eq(sr, 2, { { id::hpf_in, 1 }, { id::hpf_freq, 1000 } });
        // 100 Hz lies a decade below the corner, where a third-order slope of 18 dB per octave
        // gives about -60 dB. The bound leaves 10 dB of room.
        EXPECT_LT(gain_db_at(eq, sr, 100), -50.0) << sr;
        eq = make_eq(sr, 2, { { id::hpf_in, 1 }, { id::hpf_freq, 1000 } });
        EXPECT_NEAR(gain_db_at(eq, sr, 10000), 0.0, 0.1) << sr;
    }
}

TEST(equaliser, low_pass_slope_steepens_with_order)
{
    const double sr = 44100;
    std::vector<double> at_8k;
    // Orders are visited from 0 upwards, so the index in at_8k is the order itself, which the
    // comparisons after the loop rely on.
    for (int order = 0; order <= 4; ++order) {
        auto eq =
          make_eq(sr, 2, { { id::lpf_in, 1 }, { id::lpf_order, order }, { id::lpf_freq, 1000 } });
        at_8k.push_back(gain_db_at(eq, sr, 8000));
        eq =
          make_eq(sr, 2, { { id::lpf_in, 1 }, { id::lpf_order, order }, { id::lpf_freq, 1000 } });
        // Checks the passband too: without it, a filter that lowered the whole signal as the order
        // grew could pass for one with a steeper slope.
        EXPECT_GT(gain_db_at(eq, sr, 100), -1.5) << "order " << order;
    }
    for (int order = 1; order <= 4; ++order)
        EXPECT_LT(at_8k[order], at_8k[order - 1] - 3.0) << "order " << order;
    // The bilinear transform squeezes the top of the spectrum, so the value expected at 44100 Hz
    // is nearer -19.1 dB than -18. The tolerance of 1.5 covers that.
    EXPECT_NEAR(at_8k[1], -18.0, 1.5); // first order: 6 dB per octave over three octaves
    EXPECT_LT(at_8k[4], -65.0);
}

TEST(equaliser, half_order_upper_shelf_rises_from_minus_12_to_0_db)
{
    // The ends are flat, so 20 Hz and 21000 Hz must match exactly, while points near the bends get
    // a tolerance. 1262 is the geometric mean of 317 and 5024 and sits at -6 dB, half way between
    // the two levels, so the rise is centred on a logarithmic frequency scale.
    EXPECT_DOUBLE_EQ(half_order_upper_gain_db(20), -12.0);
    EXPECT_NEAR(half_order_upper_gain_db(317), -12.0, 0.01);
    EXPECT_NEAR(half_order_upper_gain_db(1262), -6.0, 0.01);
    EXPECT_NEAR(half_order_upper_gain_db(5024), 0.0, 0.01);
    EXPECT_DOUBLE_EQ(half_order_upper_gain_db(21000), 0.0);
}

TEST(equaliser, low_pass_order_outside_its_range_is_clamped)
{
    const double sr = 44100;
    const auto in = test::noise<float>(4410, 4);
    // Builds a new equaliser on each call and feeds it the same noise, so two results can be equal
    // sample for sample only if the orders act alike.
    auto with_order = [&](double order) {
        auto eq =
          make_eq(sr, 2, { { id::lpf_in, 1 }, { id::lpf_order, order }, { id::lpf_freq, 2000 } });
        planar<float> x{ in, in };
        render(eq, x, 64);
        return x;
    };
    EXPECT_EQ(with_order(7), with_order(4));
    EXPECT_EQ(with_order(1e9), with_order(4));
    EXPECT_EQ(with_order(-3), with_order(0));
}

TEST(equaliser, parameter_changes_apply_while_running)
{
    const double sr = 44100;
    // The frequency is left at its default, so the next check also relies on bell 1 starting out
    // at 1000 Hz.
    auto eq = make_eq(sr, 2, { { id::bell_1_in, 1 }, { id::bell_1_gain_db, 6 } });
    EXPECT_NEAR(gain_db_at(eq, sr, 1000), 6.0, 0.05);
    // Changed on an equaliser that has already run. gain_db_at renders 0.3 s before it starts
    // measuring, which gives the move to 4000 Hz and -10 dB time to finish.
    set_parameter(eq, id::bell_1_freq, 4000);
    set_parameter(eq, id::bell_1_gain_db, -10);
    EXPECT_NEAR(gain_db_at(eq, sr, 4000), -10.0, 0.05);
    set_parameter(eq, id::bell_1_in, 0);
    // Far tighter than the checks above: once switched off, the band has to leave the signal path
    // rather than linger as a nearly flat filter.
    EXPECT_NEAR(gain_db_at(eq, sr, 4000), 0.0, 1e-6);
}

TEST(equaliser, out_gain_ramps_linearly_over_twenty_ms)
{
    for (double sr : { 44100.0, 48000.0 }) {
        auto eq = make_eq(sr, 2);
        // Set after make_eq and before the first block, so the ramp starts at frame 0 from a gain
        // of 1 and heads for 0.1. The input is all ones, which makes the output the gain itself.
        set_parameter(eq, id::out_gain, -20);
        const int length = int(std::floor(0.02 * sr));
        planar<float> x(2, std::vector<float>(std::size_t(2 * length), 1.0f));
        // 100 does not divide the 882 frames of the ramp at 44100 Hz, so the ramp has to carry on
        // across block boundaries and end inside a block.
        render(eq, x, 100);
        // The first step is taken on frame 0, so frame n has n + 1 steps behind it. With 882
        // steps, frame 440 is exactly half way at 0.55, frame 880 is one step short at 0.101 and
        // frame 881 has arrived.
        EXPECT_NEAR(x[0][length / 2 - 1], 1.0 - 0.9 * 0.5, 1e-4);
        EXPECT_NEAR(x[0][length - 2], 0.1 + 0.9 / length, 1e-4);
        EXPECT_NEAR(x[0][length - 1], 0.1, 1e-4);
        // Exact from here on: the ramp must land on its target and not keep the rounding error of
        // its many small steps.
        for (int i = length; i < 2 * length; ++i)
            ASSERT_EQ(x[1][i], 0.1f) << "frame " << i;
    }
}

TEST(equaliser, analog_high_roll_off_acts_only_at_high_rates)
{
    for (double sr : { 44100.0, 48000.0, 88200.0, 96000.0 }) {
        auto eq = make_eq(sr, 2, { { id::analog_hf, 1 } });
        EXPECT_EQ(eq.analog_hf_active(), sr >= 88200) << sr;
        const double at_nyquist = gain_at_edge(eq, sr, true);
        // Below 88200 Hz the switch may not touch the signal at all, hence the exact comparison.
        // From there on it has to take off more than a tenth of the level at Nyquist.
        if (sr < 88200)
            EXPECT_EQ(at_nyquist, 1.0) << sr;
        else
            EXPECT_LT(at_nyquist, 0.9) << sr;
    }
}

// One NaN or infinite sample must not leave the filter states broken for good.
TEST(equaliser, a_non_finite_input_sample_acts_as_silence)
{
    // Turns on bands with feedback, where one NaN in the filter memory would otherwise come back
    // in all later output.
    const std::initializer_list<std::pair<id, double>> params = {
        { id::hpf_in, 1 }, { id::hpf_freq, 40 }, { id::bell_1_in, 1 }, { id::bell_1_gain_db, 6 },
        { id::lpf_in, 1 }, { id::lpf_order, 4 }, { id::air_in, 1 },    { id::analog_lf, 1 },
    };
    const float bad[] = { std::nanf(""), HUGE_VALF, -HUGE_VALF };
    for (float value : bad) {
        auto hit = make_eq(48000, 2, params);
        auto clean = make_eq(48000, 2, params);
        auto x = noise_channels(2, 9600);
        auto y = x;
        // One equaliser gets the bad value and the other a zero at the same frame of the left
        // channel. Since NaN is unequal even to itself, the comparison also fails if a single NaN
        // is left in the output.
        x[0][500] = value;
        y[0][500] = 0.f;
        render(hit, x, 256);
        render(clean, y, 256);
        EXPECT_EQ(x, y) << value;
    }
}

// Magnitude responses against the analog prototypes of the bands. A section
// at coefficient g answers at frequency F as its prototype H(s) does at
// s = j tan(pi F / sr) / g (the bilinear transform with its frequency warped
// onto the band's). The prototypes are written here from the band table, in
// the form H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0).
using complex = std::complex<double>;

// The functions below fill this by position: g first, then the numerator and the denominator, each
// from s^2 down to the constant. First-order bands set the s^2 terms to 0.
struct section
{
    double g; // effective coefficient g'
    double n2, n1, n0, d2, d1, d0;

    complex at(double frequency, double sr) const
    {
        // At F equal to the band's frequency and g equal to its prewarped value, s is exactly j. F
        // has to stay below half the sample rate, where the tangent has its pole. The highest
        // frequency tested is 17000 Hz.
        const complex s{ 0.0, std::tan(std::numbers::pi * frequency / sr) / g };
        return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
    }
};

double prewarped(double frequency, double sr)
{
    // For 1000 Hz at 44100 Hz this is 0.07136, against an unwarped angle of 0.07124. The gap
    // widens towards Nyquist.
    return std::tan(std::numbers::pi * frequency / sr);
}

section bell(double f, double q, double gain_db, double sr)
{
    const double a2 = std::pow(10.0, gain_db / 20.0);
    const double k = 1.0 / q;
    // At s = j the s^2 and constant terms cancel, leaving a2 * damping / damping, which is the set
    // gain. A boost divides the damping by its gain and a cut does not: 6 dB at q = 1 gives a
    // denominator term of 0.501 under a numerator term of 1. That keeps a cut the mirror image of
    // the same boost.
    const double damping = gain_db >= 0 ? k / a2 : k;
    return { prewarped(f, sr), 1, a2 * damping, 1, 1, damping, 1 };
}

section shelf_section(double f, double k, double gain_db, double sr)
{
    // a is the square root of the linear gain, so a * a is the full gain above the shelf. Scaling
    // g by sqrt(a) puts s at j / sqrt(a) at frequency f, where the fraction has magnitude a: a -6
    // dB shelf is at -3 dB there, whatever k is.
    const double a = std::pow(10.0, gain_db / 40.0);
    return { prewarped(f, sr) * std::sqrt(a), a * a, a * k, 1, 1, k, 1 };
}

section low_shelf(double f, double gain_db, double sr)
{
    const double a = std::pow(10.0, gain_db / 40.0);
    // A boost divides g by a and a cut leaves it alone, so the two are not mirror images. For 9
    // dB, a is 1.679 and g comes to 5.96 times the prewarped frequency, against 10 times for a
    // cut.
    const double g = 10.0 * prewarped(f, sr) / (gain_db < 0 ? 1.0 : a);
    // 1 + (A^2 - 1) / (s^2 + 4 s + 1)
    return { g, 1, 4, a * a, 1, 4, 1 };
}

section high_shelf(double f, double gain_db, double sr)
{
    const double a = std::pow(10.0, gain_db / 40.0);
    // Boost and cut follow different laws here as well. For -9 dB, a is 0.596, so g grows by 1.679
    // and the damping k drops from 2.5 to 1.49.
    const double g = gain_db >= 0 ? 0.059 * prewarped(f, sr) * a * a : 0.059 * prewarped(f, sr) / a;
    const double k = gain_db >= 0 ? 2.5 : 2.5 * a;
    // 1 + (A^2 - 1) s^2 / (s^2 + k s + 1)
    return { g, a * a, k, 1, 1, k, 1 };
}

section air(double gain_db, double sr)
{
    // The slope and the offset give the gain actually reached at the top: a setting of 5 yields
    // 5.04 dB and -5 yields -5.56 dB. At 0 Hz the numerator and denominator constants are both 1,
    // so the bottom stays put.
    const double ge = (gain_db >= 0 ? 1.08 : 1.04) * gain_db - 0.36;
    const double a = std::pow(10.0, ge / 40.0);
    // The clamps blend between boost and cut constants just below zero. k goes from 1 / 0.612 at 0
    // dB to 1 / 0.647 at -0.5 dB and stays there, and the factor in mb goes from 0.964 to 0.950 at
    // -1 dB.
    const double k = 1.0 / (0.612 - 0.035 * std::clamp(2 * gain_db, -1.0, 0.0));
    const double mb = (0.964 + 0.014 * std::clamp(gain_db, -1.0, 0.0)) * a * k;
    return { prewarped(10100, sr) * std::sqrt(a), a * a, mb, 1, 1, k, 1 };
}

section high_pass(double f, double q, double sr)
{
    // At its own frequency a second-order section has a gain of q, and a first-order one has 1 /
    // sqrt(2).
    return { prewarped(f, sr), 1, 0, 0, 1, 1 / q, 1 };
}
section low_pass(double f, double q, double sr)
{
    return { prewarped(f, sr), 0, 0, 1, 1, 1 / q, 1 };
}
section first_high_pass(double f, double sr)
{
    return { prewarped(f, sr), 0, 1, 0, 0, 1, 1 };
}
section first_low_pass(double f, double sr)
{
    return { prewarped(f, sr), 0, 0, 1, 0, 1, 1 };
}

// |H(F)| of the equaliser from its impulse response, once the parameter ramps
// have settled.
double measured_magnitude(equaliser<float>& eq, double sr, double frequency)
{
    const int frames = int(sr);
    // A tenth of a second of silence lets the parameter changes run out. An impulse sent during a
    // ramp would measure a filter that is still moving.
    planar<float> x(2, std::vector<float>(std::size_t(0.1 * sr)));
    render(eq, x, 256);
    x.assign(2, std::vector<float>(static_cast<std::size_t>(frames)));
    // A unit impulse on both channels, though only the first is summed. One second of response
    // follows, long enough for even the 5 Hz band to die away before the sum is cut off.
    x[0][0] = x[1][0] = 1.f;
    render(eq, x, 256);
    // The transform's phasor turns by one sample's angle at each step rather
    // than being computed afresh: a second's drift stays far below 0.001 dB.
    const complex turn = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sr);
    complex phasor = 1;
    complex sum = 0;
    for (int n = 0; n < frames; ++n) {
        // One term of the Fourier sum at this frequency. The phasor is advanced after use, so
        // frame 0 enters with phase 0.
        sum += double(x[0][n]) * phasor;
        phasor *= turn;
    }
    return std::abs(sum);
}

struct magnitude_case
{
    const char* name;
    std::vector<std::pair<id, double>> params;
    // A plain function pointer, so the lambdas in the table may not capture anything. It takes the
    // sample rate because the prewarped coefficients depend on it.
    std::vector<section> (*prototype)(double sr);
};

TEST(equaliser, every_band_follows_its_prototype_across_the_spectrum)
{
    const magnitude_case cases[] = {
        { "bell boost",
          { { id::bell_1_in, 1 },
            { id::bell_1_freq, 1000 },
            { id::bell_1_q, 1 },
            { id::bell_1_gain_db, 6 } },
          [](double sr) { return std::vector{ bell(1000, 1, 6, sr) }; } },
        { "narrow bell cut",
          { { id::bell_2_in, 1 },
            { id::bell_2_freq, 250 },
            { id::bell_2_q, 4 },
            { id::bell_2_gain_db, -12 } },
          [](double sr) { return std::vector{ bell(250, 4, -12, sr) }; } },
        { "wide bell boost",
          { { id::bell_3_in, 1 },
            { id::bell_3_freq, 4000 },
            { id::bell_3_q, 0.5 },
            { id::bell_3_gain_db, 15 } },
          [](double sr) { return std::vector{ bell(4000, 0.5, 15, sr) }; } },
        { "low shelf boost",
          { { id::ls_in, 1 }, { id::ls_freq, 100 }, { id::ls_gain_db, 9 } },
          [](double sr) { return std::vector{ low_shelf(100, 9, sr) }; } },
        { "low shelf cut",
          { { id::ls_in, 1 }, { id::ls_freq, 300 }, { id::ls_gain_db, -9 } },
          [](double sr) { return std::vector{ low_shelf(300, -9, sr) }; } },
        { "high shelf boost",
          { { id::hs_in, 1 }, { id::hs_freq, 5000 }, { id::hs_gain_db, 6 } },
          [](double sr) { return std::vector{ high_shelf(5000, 6, sr) }; } },
        { "high shelf cut",
          { { id::hs_in, 1 }, { id::hs_freq, 3000 }, { id::hs_gain_db, -9 } },
          [](double sr) { return std::vector{ high_shelf(3000, -9, sr) }; } },
        { "air boost",
          { { id::air_in, 1 }, { id::air_gain_db, 5 } },
          [](double sr) { return std::vector{ air(5, sr) }; } },
        { "air cut",
          { { id::air_in, 1 }, { id::air_gain_db, -5 } },
          [](double sr) { return std::vector{ air(-5, sr) }; } },
        { "analog low cut",
          { { id::analog_lf, 1 } },
          [](double sr) { return std::vector{ high_pass(5, 0.55, sr) }; } },
        { "third-order high-pass",
          { { id::hpf_in, 1 }, { id::hpf_freq, 200 } },
          [](double sr) {
              // Both sections share one frequency, so their gains there multiply: 0.707 x 0.691 =
              // 0.489, or -6.2 dB at 200 Hz.
              return std::vector{ first_high_pass(200, sr), high_pass(200, 0.6910467, sr) };
          } },
        { "low-pass order 0",
          { { id::lpf_in, 1 }, { id::lpf_order, 0 }, { id::lpf_freq, 1000 } },
          [](double sr) {
              // The second shelf sits at 10000 Hz whatever the cutoff, and the cutoff sets its
              // depth. That depth comes from the equaliser's own function, so this case checks the
              // filters, while the test of half_order_upper_gain_db checks the curve.
              return std::vector{ shelf_section(1000, 2.8285742, -6, sr),
                                  shelf_section(
                                    10000, 2.8285742, half_order_upper_gain_db(1000), sr) };
          } },
        { "low-pass order 1",
          { { id::lpf_in, 1 }, { id::lpf_order, 1 }, { id::lpf_freq, 1000 } },
          [](double sr) { return std::vector{ first_low_pass(1000, sr) }; } },
        { "low-pass order 2",
          { { id::lpf_in, 1 }, { id::lpf_order, 2 }, { id::lpf_freq, 1000 } },
          [](double sr) { return std::vector{ low_pass(1000, 0.57735026919, sr) }; } },
        { "low-pass order 3",
          { { id::lpf_in, 1 }, { id::lpf_order, 3 }, { id::lpf_freq, 1000 } },
          [](double sr) {
              return std::vector{ first_low_pass(1000, sr), low_pass(1000, 0.691046625825, sr) };
          } },
        { "low-pass order 4",
          { { id::lpf_in, 1 }, { id::lpf_order, 4 }, { id::lpf_freq, 1000 } },
          [](double sr) {
              return std::vector{ low_pass(1000, 0.805538281842, sr),
                                  low_pass(1000, 0.521934581669, sr) };
          } },
    };
    const double frequencies[] = { 3,    10,   31,   80,   160,   330,  700,
                                   1000, 1500, 3100, 6000, 11000, 17000 };
    // Under a sanitizer, which looks for bad accesses rather than wrong
    // values, every third frequency, still from the lowest to the highest.
    const std::size_t stride = test::sanitized ? 3 : 1;
    for (double sr : { 44100.0, 48000.0 })
        for (auto const& c : cases) {
            const auto sections = c.prototype(sr);
            for (std::size_t k = 0; k < std::size(frequencies); k += stride) {
                const double f = frequencies[k];
                auto eq = make_eq(sr, 2);
                for (auto [param, value] : c.params)
                    set_parameter(eq, param, value);
                // Sections run one after the other, so their complex responses multiply.
                complex expected = 1;
                for (auto const& sec : sections)
                    expected *= sec.at(f, sr);
                const double expected_db = test::to_db(std::abs(expected));
                // The 200 Hz high-pass at 3 Hz is one such point: (3 / 200)^3 is about -109 dB.
                if (expected_db < -70)
                    continue; // below what a float filter resolves
                EXPECT_NEAR(test::to_db(measured_magnitude(eq, sr, f)), expected_db, 0.02)
                  << c.name << " at " << f << " Hz, " << sr << " Hz";
            }
        }
}

TEST(equaliser, processing_does_not_allocate)
{
    const double sr = 48000;
    auto eq = make_eq(sr,
                      4,
                      { { id::hpf_in, 1 },
                        { id::ls_in, 1 },
                        { id::bell_1_in, 1 },
                        { id::hs_in, 1 },
                        { id::lpf_in, 1 },
                        { id::air_in, 1 },
                        { id::analog_lf, 1 } });
    // The buffers are allocated before the count is taken, so the comparison at the end sees only
    // what happens from then on.
    auto x = noise_channels(4, 4800);
    float* ch[] = { x[0].data(), x[1].data(), x[2].data(), x[3].data() };
    // Counted by the operators of this executable, not merely declared.
    ASSERT_TRUE(test::rt_allocations::counting);
    const auto before = test::rt_allocations::total();
    test::real_time_scope rt;
    eq.process_block(ch, 4, 2400);
    // Parameter changes belong to the measured stretch: new coefficients, and a low-pass with more
    // sections than before, have to fit in memory the equaliser already holds.
    set_parameter(eq, id::bell_1_gain_db, 8);
    set_parameter(eq, id::lpf_order, 4);
    eq.process_block(ch, 4, 2400);
    EXPECT_EQ(test::rt_allocations::total(), before);
}

} // namespace
} // namespace zan::dsp::eq
