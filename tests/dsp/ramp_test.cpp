#include "dsp/eq/equaliser.hpp"
#include "dsp/limiter/limiter.hpp"
#include "tests/dsp/chain.hpp"
#include "tests/dsp/render.hpp"
#include "tests/support/libm_calls_counting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

// Gain ramps of the equaliser's bands, frame by frame, against the band's
// formula with the library's powers of every frame's gain, and the calls into
// the maths library that the master chain makes while its parameters ramp.
namespace zan::dsp {
namespace {

using test::planar;
using eq_id = model::device::eq_param_id;
using limiter_id = model::device::limiter_param_id;

eq::equaliser<float> default_eq(double sr)
{
    eq::equaliser<float> e;
    for (auto const& [param, properties] : model::device::eq_params::parameters)
        eq::set_parameter(e, param, properties.default_value);
    e.set_channel_count(2);
    e.update_samplerate(sr);
    return e;
}

// One band whose gain ramps, with what the reference needs of it.
struct band
{
    const char* name;
    eq_id in;
    eq_id gain;
    double frequency; // the parameter's default
    double q;
};

const band bands[] = {
    { "bell", eq_id::bell_1_in, eq_id::bell_1_gain_db, 1000.0, 1.0 },
    { "low shelf", eq_id::ls_in, eq_id::ls_gain_db, 100.0, 0.7071068 },
    { "high shelf", eq_id::hs_in, eq_id::hs_gain_db, 10000.0, 0.7071068 },
    { "air", eq_id::air_in, eq_id::air_gain_db, 10100.0, 0.6123725 },
};

// The band's section in double precision, its coefficients worked out afresh
// from the gain G of every frame with the library's powers.
struct reference_section
{
    double g = 0.0;
    double k = 0.0;
    std::string name;
    std::array<std::array<double, 2>, 2> s{};

    double tick(int channel, double x, double G)
    {
        double ge = 0.0, kk = k, mb = 0.0, mc = 0.0, ma = 0.0;
        if (name == "bell") {
            const double a2 = std::pow(10.0, G / 20.0);
            ge = g;
            kk = G >= 0 ? k / a2 : k;
            mb = a2 * kk;
        } else if (name == "low shelf") {
            const double a = std::pow(10.0, G / 40.0);
            ge = 10.0 * g / (G < 0 ? 1.0 : a);
            kk = 4.0;
            ma = a * a - 1.0;
        } else if (name == "high shelf") {
            const double a = std::pow(10.0, G / 40.0);
            ge = G >= 0 ? 0.059 * g * a * a : 0.059 * g / a;
            kk = G >= 0 ? 2.5 : 2.5 * a;
            mc = a * a - 1.0;
        } else { // air
            const double e = (G >= 0 ? 1.08 : 1.04) * G - 0.36;
            const double a = std::pow(10.0, e / 40.0);
            ge = g * std::pow(10.0, e / 80.0);
            kk = 1.0 / (0.612 - 0.035 * std::clamp(2.0 * G, -1.0, 0.0));
            mc = a * a;
            mb = (0.964 + 0.014 * std::clamp(G, -1.0, 0.0)) * a * kk;
        }
        auto& st = s[static_cast<std::size_t>(channel)];
        const double hp = (x - (kk + ge) * st[0] - st[1]) / (1.0 + ge * (kk + ge));
        const double bp = st[0] + ge * hp;
        const double lp = st[1] + ge * bp;
        st[0] = bp + ge * hp;
        st[1] = lp + ge * bp;
        if (name == "bell")
            return hp + mb * bp + lp;
        if (name == "low shelf")
            return x + ma * lp;
        if (name == "high shelf")
            return x + mc * hp;
        return mc * hp + mb * bp + lp;
    }
};

struct ramp_setup
{
    double rate;
    int block;
};

class gain_ramp : public testing::TestWithParam<ramp_setup>
{};

// Boosts, a cut that turns a boost around half-way through its ramp, and a
// ramp through 0 dB, so the air band switches its gain curve mid-ramp.
TEST_P(gain_ramp, follows_the_powers_of_every_frames_gain)
{
    const auto [sr, block] = GetParam();
    const int frames = static_cast<int>(0.2 * sr);
    const int length = static_cast<int>(std::floor(0.02 * sr));
    const std::pair<int, double> changes[] = {
        { length / 4, 8.0 },
        { length / 2 + length / 4, -6.0 },
        { 3 * length, 3.5 },
        { 5 * length, -10.0 },
    };
    for (auto const& b : bands) {
        auto e = default_eq(sr);
        eq::set_parameter(e, b.in, 1);
        // Silence while the ramps of the defaults come to rest leaves the states at 0.
        planar<float> quiet(2, std::vector<float>(static_cast<std::size_t>(0.1 * sr)));
        test::render_in_blocks(
          quiet, block, [&](float** ch, int n, int f) { e.process_block(ch, n, f); });
        reference_section ref{ .g = std::tan(std::numbers::pi * b.frequency / sr),
                               .k = 1.0 / b.q,
                               .name = b.name };
        linear_ramp<float> gain;
        gain.update_samplerate(sr);
        gain.jump(0.f);

        planar<float> x{ test::noise<float>(frames, 1, 0.25), test::noise<float>(frames, 2, 0.25) };
        const auto in = x;
        std::vector<double> expected[2] = { std::vector<double>(static_cast<std::size_t>(frames)),
                                            std::vector<double>(static_cast<std::size_t>(frames)) };
        std::size_t next = 0;
        for (int start = 0; start < frames; start += block) {
            // A change takes effect at the first block that starts at or after its frame.
            for (; next < std::size(changes) && changes[next].first <= start; ++next) {
                eq::set_parameter(e, b.gain, changes[next].second);
                gain.set_target(static_cast<float>(changes[next].second));
            }
            const int n = std::min(block, frames - start);
            float* channels[] = { x[0].data() + start, x[1].data() + start };
            e.process_block(channels, 2, n);
            for (int i = start; i < start + n; ++i) {
                const double G = gain.advance();
                for (int c = 0; c < 2; ++c)
                    expected[c][static_cast<std::size_t>(i)] =
                      ref.tick(c, in[c][static_cast<std::size_t>(i)], G);
            }
        }
        for (int c = 0; c < 2; ++c) {
            double error = 0.0, level = 0.0;
            for (int i = 0; i < frames; ++i) {
                const double want = expected[c][static_cast<std::size_t>(i)];
                const double d = x[c][static_cast<std::size_t>(i)] - want;
                error += d * d;
                level += want * want;
            }
            // Single precision filters the same signal to about -130 dB of it.
            EXPECT_LT(test::to_db(std::sqrt(error / level)), -110.0)
              << b.name << ", channel " << c << ", " << sr << " Hz, blocks of " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(table,
                         gain_ramp,
                         testing::Values(ramp_setup{ 22050, 64 },
                                         ramp_setup{ 44100, 333 },
                                         ramp_setup{ 48000, 64 },
                                         ramp_setup{ 48000, 1024 },
                                         ramp_setup{ 96000, 256 },
                                         ramp_setup{ 192000, 4096 }),
                         [](auto const& info) {
                             return std::to_string(int(info.param.rate)) + "_" +
                                    std::to_string(info.param.block);
                         });

// The master chain with every ramped band on, on a programme below the
// limiter's ceiling; `moving` moves every ramped parameter before each block
// so that no ramp comes to rest. Returns the calls per frame.
double chain_calls_per_frame(double sr, int block, bool moving)
{
    auto e = default_eq(sr);
    for (auto param : { eq_id::hpf_in,
                        eq_id::ls_in,
                        eq_id::bell_1_in,
                        eq_id::bell_2_in,
                        eq_id::bell_3_in,
                        eq_id::hs_in,
                        eq_id::lpf_in,
                        eq_id::air_in,
                        eq_id::analog_lf })
        eq::set_parameter(e, param, 1);
    limiter::limiter l;
    l.update_samplerate(sr);
    auto move = [&](int n) {
        eq::set_parameter(e, eq_id::hpf_freq, 20 + n % 5);
        eq::set_parameter(e, eq_id::ls_gain_db, n % 10 - 5);
        eq::set_parameter(e, eq_id::bell_1_gain_db, n % 13 - 6);
        eq::set_parameter(e, eq_id::bell_2_freq, 500 + 50 * (n % 9));
        eq::set_parameter(e, eq_id::bell_2_gain_db, (n + 4) % 13 - 6);
        eq::set_parameter(e, eq_id::bell_3_q, 0.7 + 0.1 * (n % 6));
        eq::set_parameter(e, eq_id::bell_3_gain_db, (n + 8) % 13 - 6);
        eq::set_parameter(e, eq_id::hs_gain_db, n % 8 - 4);
        eq::set_parameter(e, eq_id::air_gain_db, n % 6 - 3);
        // Order 0: the half-order pair's upper shelf ramps its gain with the frequency.
        eq::set_parameter(e, eq_id::lpf_freq, 3000 + 500 * (n % 4));
        eq::set_parameter(e, eq_id::out_gain, -(n % 4));
        limiter::set_parameter(l, limiter_id::input_gain_db, n % 4);
        limiter::set_parameter(l, limiter_id::out_ceiling_db, -(n % 3) * 0.5);
    };
    move(0);
    // The first 50 ms let the ramps of the first settings come to rest.
    const int settling = static_cast<int>(std::ceil(0.05 * sr / block));
    const int blocks = settling + 100;
    planar<float> x{ test::sine<float>(220, sr, block * blocks, 0.1),
                     test::sine<float>(330, sr, block * blocks, 0.1) };
    std::array<std::vector<double>, 2> scratch{
        std::vector<double>(static_cast<std::size_t>(block)),
        std::vector<double>(static_cast<std::size_t>(block))
    };
    std::int64_t calls = 0;
    int counted_frames = 0;
    int index = 0;
    test::render_in_blocks(x, block, [&](float** ch, int, int n) {
        const bool counted = index >= settling;
        // Parameters reach the chain on the audio thread, and count there.
        test::libm_call_scope scope;
        if (moving && counted)
            move(index);
        ++index;
        test::master_chain_block(e, l, ch, n, scratch);
        if (counted) {
            calls += scope.calls();
            counted_frames += n;
        }
    });
    return double(calls) / counted_frames;
}

TEST(master_chain_ramps, make_at_most_a_quarter_of_a_library_call_a_frame)
{
    ASSERT_TRUE(test::libm_calls::installed);
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512 }) {
            EXPECT_EQ(chain_calls_per_frame(sr, block, false), 0.0)
              << sr << " Hz, blocks of " << block;
            const double ramping = chain_calls_per_frame(sr, block, true);
            EXPECT_LE(ramping, 0.25) << sr << " Hz, blocks of " << block;
            std::printf(
              "%g Hz, blocks of %d: %.4f calls a frame while ramping\n", sr, block, ramping);
        }
}

// The counter sees a call the compiler cannot work out: the test above cannot
// pass only because nothing is counted.
TEST(master_chain_ramps, the_counter_sees_a_library_call)
{
    volatile double x = 0.3;
    test::libm_call_scope scope;
    const double y = std::exp(x);
    EXPECT_GT(y, 1.0);
    EXPECT_EQ(scope.calls(), 1);
}

} // namespace
} // namespace zan::dsp
