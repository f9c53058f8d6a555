/*
 * Checks the limiter on stereo signals processed in place: its fixed latency, its ceiling, the
 * linking of the channels, the release after loud passages and its handling of extreme input.
 * make_limiter sets the sample rate and the parameters, render feeds the signal through in blocks,
 * and the output is then compared with the input shifted by latency_frames(). Gain envelopes and
 * delayed audio stay in the limiter between renders, which the release tests use by sending a
 * quiet signal after a loud one. ramp_model recomputes the moving ceiling separately, so that the
 * bound does not come from the limiter under test.
 */
#include "dsp/limiter/limiter.hpp"
#include "tests/dsp/render.hpp"
#include "tests/support/rt_allocations.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zan::dsp::limiter {
namespace {

using test::planar;
using id = limiter_param_id;

// Parameters not listed keep the values a new limiter starts with. The listed ones are applied in
// order after the sample rate, so a repeated id ends on its last value.
limiter make_limiter(double sr, std::initializer_list<std::pair<id, double>> params = {})
{
    limiter l;
    l.update_samplerate(sr);
    for (auto [param, value] : params)
        set_parameter(l, param, value);
    return l;
}

// process_block_stereo is given no channel count, so the buffers passed here must hold two
// channels.
void render(limiter& l, planar<double>& channels, int block)
{
    test::render_in_blocks(
      channels, block, [&](double** ch, int, int n) { l.process_block_stereo(ch, n); });
}

planar<double> square_wave(int frames, int period)
{
    planar<double> out(2, std::vector<double>(static_cast<std::size_t>(frames)));
    for (int i = 0; i < frames; ++i) {
        // With a period of 100, frames 0 to 49 are +1 and frames 50 to 99 are -1. The halves use
        // integer division, so a period below 2 would divide by zero.
        out[0][i] = (i / (period / 2)) % 2 ? -1.0 : 1.0;
        // The right channel has half the level and the opposite sign, so swapped or summed
        // channels would show up.
        out[1][i] = -0.5 * out[0][i];
    }
    return out;
}

// Output equals input shifted by `latency` frames, silence before.
void expect_pure_delay(planar<double> const& in, planar<double> const& out, int latency)
{
    for (std::size_t c = 0; c < in.size(); ++c)
        for (std::size_t i = 0; i < in[c].size(); ++i) {
            // The test on i comes first because i - latency is unsigned arithmetic and would wrap
            // round for the frames before the delay has filled. The comparison is exact: a delay
            // may not change a single bit.
            const double expected = i < std::size_t(latency) ? 0.0 : in[c][i - latency];
            ASSERT_EQ(out[c][i], expected) << "channel " << c << " frame " << i;
        }
}

// Lengths in frames for one look-ahead setting. In each row lookahead and pad add up to the same
// total for a given rate, which is what keeps the latency fixed.
struct lengths_case
{
    double sample_rate;
    double lookahead_ms;
    int lookahead;
    int pad;
    int smoothing;
};

class limiter_lengths : public testing::TestWithParam<lengths_case>
{};

TEST_P(limiter_lengths, latency_is_five_ms_for_every_lookahead)
{
    const auto p = GetParam();
    auto l = make_limiter(p.sample_rate, { { id::lookahead, p.lookahead_ms } });
    EXPECT_EQ(l.lookahead_frames(), p.lookahead);
    EXPECT_EQ(l.output_pad_frames(), p.pad);
    EXPECT_EQ(l.smoothing_frames(), p.smoothing);
    // lround takes halves away from zero, so 220.5 frames at 44100 Hz become 221. The 1 ms row
    // splits them into 44 + 177, and the 5 ms row uses them all and leaves no padding.
    EXPECT_EQ(l.latency_frames(), std::lround(0.005 * p.sample_rate));
}

// The smoothing length is a quarter of the look-ahead, rounded down: 221 / 4 gives 55. At the
// lower limit, 0.1 ms is 4.41 frames, hence 4 of look-ahead, 217 of padding and 1 of smoothing.
INSTANTIATE_TEST_SUITE_P(table,
                         limiter_lengths,
                         testing::Values(lengths_case{ 44100, 1, 44, 177, 11 },
                                         lengths_case{ 44100, 5, 221, 0, 55 },
                                         lengths_case{ 48000, 1, 48, 192, 12 },
                                         lengths_case{ 96000, 2.5, 240, 240, 60 },
                                         // Out of range: clamped to 0.1 ms and 5 ms.
                                         lengths_case{ 44100, 0, 4, 217, 1 },
                                         lengths_case{ 44100, 100, 221, 0, 55 },
                                         lengths_case{ 44100, -3, 4, 217, 1 }));

struct setup
{
    double sample_rate;
    int block;
};

class limiter_render : public testing::TestWithParam<setup>
{};

TEST_P(limiter_render, square_wave_below_ceiling_passes_delayed)
{
    const auto [sr, block] = GetParam();
    for (double lookahead : { 1.0, 5.0 }) {
        auto l = make_limiter(sr, { { id::lookahead, lookahead } });
        // The peaks are 1.0, level with the 0 dB ceiling the limiter starts with, so a sample
        // exactly at the ceiling must not cause any reduction.
        const auto in = square_wave(int(sr / 4), 100);
        auto out = in;
        render(l, out, block);
        expect_pure_delay(in, out, l.latency_frames());
    }
}

TEST_P(limiter_render, bypass_is_a_pure_delay_even_with_input_gain)
{
    const auto [sr, block] = GetParam();
    // 12 dB on a 0.9 sine would reach about 3.6, so both the gain and the limiting have to be out
    // of the path. The delay stays, which keeps the timing the same whether bypass is on or off.
    auto l = make_limiter(sr, { { id::global_bypass, 1 }, { id::input_gain_db, 12 } });
    planar<double> in{ test::sine<double>(997, sr, int(sr / 4), 0.9),
                       test::noise<double>(int(sr / 4), 3, 0.9) };
    auto out = in;
    render(l, out, block);
    expect_pure_delay(in, out, l.latency_frames());
}

TEST_P(limiter_render, loud_sine_stays_below_ceiling_and_lags_by_latency)
{
    const auto [sr, block] = GetParam();
    // Look-aheads whose quarter is not a whole frame count too.
    for (double lookahead : { 0.1, 0.3, 1.0, 3.3, 5.0 }) {
        // The input gain doubles the level and the ceiling halves what is allowed, so the two
        // settings ask for 12 dB more reduction between them.
        auto l = make_limiter(
          sr,
          { { id::lookahead, lookahead }, { id::input_gain_db, 6 }, { id::out_ceiling_db, -6 } });
        const int frames = int(sr / 2);
        const auto sine = test::sine<double>(441, sr, frames);
        planar<double> out{ sine, sine };
        render(l, out, block);

        const double ceiling = std::pow(10.0, -6.0 / 20.0);
        const int latency = l.latency_frames();
        // Both parameters take 20 ms to reach their values, and what went in during that time
        // needs the latency on top before it has left.
        const int settled = int(0.020 * sr) + latency;
        double peak = 0.0;
        for (int i = settled; i < frames; ++i) {
            ASSERT_LE(std::abs(out[0][i]), ceiling * (1 + 1e-9)) << lookahead << " ms, frame " << i;
            peak = std::max(peak, std::abs(out[0][i]));
            // Same shape as the input, only delayed: the sign follows the delayed sine.
            if (std::abs(sine[i - latency]) > 0.1) {
                ASSERT_GT(out[0][i] * sine[i - latency], 0.0) << lookahead << " ms, frame " << i;
            }
        }
        EXPECT_GT(peak, 0.99 * ceiling) << lookahead << " ms"; // limited, not squashed
    }
}

TEST_P(limiter_render, block_size_does_not_change_the_output)
{
    const auto [sr, block] = GetParam();
    // Two limiters made alike get the same noise, one in a single call and one in blocks. Exact
    // equality means that ramps, envelopes and the partial stereo link advance frame by frame,
    // with nothing updated once per call.
    auto make = [sr] {
        return make_limiter(sr, { { id::input_gain_db, 9 }, { id::stereo_link, 0.5 } });
    };
    planar<double> in{ test::noise<double>(int(sr / 5), 1), test::noise<double>(int(sr / 5), 2) };
    auto whole = in;
    auto whole_limiter = make();
    render(whole_limiter, whole, int(in[0].size()));
    auto blocks = in;
    auto block_limiter = make();
    render(block_limiter, blocks, block);
    EXPECT_EQ(whole, blocks);
}

// The blocks are both shorter and longer than the latency: 1 frame against 221 at 44100 Hz, but
// 1024 against 480 at 96000 Hz. The last two rows have latencies of 3528 and 3840 frames.
INSTANTIATE_TEST_SUITE_P(table,
                         limiter_render,
                         testing::Values(setup{ 44100, 1 },
                                         setup{ 44100, 333 },
                                         setup{ 48000, 64 },
                                         setup{ 96000, 1024 },
                                         setup{ 22050, 17 },
                                         setup{ 192000, 2048 },
                                         // Latencies beyond 2,048 frames.
                                         setup{ 705600, 4096 },
                                         setup{ 768000, 8192 }));

// A parameter ramp as the limiter's smoothers run it, written out on its own:
// from the value at the frame the change lands on, in equal steps over
// floor(20 ms x rate) frames, the first step taken on that frame.
struct ramp_model
{
    double from;
    double to;
    int start;
    int length;

    double at(int frame) const
    {
        if (frame < start)
            return from;
        // The frame of the change counts as the first step. With length 882 and start 2240, frame
        // 2240 is 1/882 of the way and frame 3121 is the first at the target. Returning `to`
        // itself from then on avoids a rounding remainder.
        const int taken = frame - start + 1;
        return taken >= length ? to : from + (to - from) * taken / length;
    }
};

struct ramp_case
{
    const char* name;
    double gain_before, gain_after;       // dB
    double ceiling_before, ceiling_after; // dB
};

// The generators share one signature so that they fit in a table. Those that do not depend on the
// sample rate leave that argument unnamed.
struct ramp_signal
{
    const char* name;
    planar<double> (*make)(double sr, int frames);
};

planar<double> impulses(double, int frames)
{
    planar<double> x(2, std::vector<double>(static_cast<std::size_t>(frames)));
    // Single samples with silence around them: the gain must already be down when one arrives. A
    // spacing of 97 against blocks of 64 moves the impulses to a different place in each block,
    // and the right channel's come 13 frames later, wrapping to the start if they would pass the
    // end.
    for (int i = 0; i < frames; i += 97) {
        x[0][i] = 0.9;
        x[1][(i + 13) % frames] = -0.6;
    }
    return x;
}

planar<double> full_noise(double, int frames)
{
    return { test::noise<double>(frames, 11, 1.0), test::noise<double>(frames, 12, 1.0) };
}

planar<double> full_sine(double sr, int frames)
{
    return { test::sine<double>(997, sr, frames, 1.0), test::sine<double>(613, sr, frames, 0.7) };
}

// Whatever the input gain and the ceiling do, no output sample goes above the
// ceiling in force: neither the one its level was measured against nor the
// one in force when it leaves.
TEST(limiter, the_ceiling_holds_at_every_sample_while_gain_and_ceiling_ramp)
{
    // Pairs are before and after the change. Besides single moves, the table lets gain and ceiling
    // move together, in the same and in opposite directions, while the signal is already being
    // reduced.
    const ramp_case ramps[] = {
        { "gain up", 0, 40, 0, 0 },
        { "gain down", 40, 0, 0, 0 },
        { "gain and ceiling applied", 0, 40, 0, -3 },
        { "ceiling down in reduction", 20, 20, -1, -12 },
        { "ceiling up in reduction", 20, 20, -12, 0 },
        { "gain up, ceiling down in reduction", 20, 40, -6, -1 },
        { "gain down, ceiling up in reduction", 30, 6, -10, -2 },
    };
    const ramp_signal signals[] = { { "impulses", impulses },
                                    { "noise", full_noise },
                                    { "sine", full_sine } };
    const int block = 64;
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (double lookahead : { 1.0, 5.0 })
            for (auto const& r : ramps)
                for (auto const& sig : signals) {
                    SCOPED_TRACE(testing::Message() << sr << " Hz, " << lookahead << " ms, "
                                                    << r.name << ", " << sig.name);
                    auto l = make_limiter(sr,
                                          { { id::lookahead, lookahead },
                                            { id::input_gain_db, r.gain_before },
                                            { id::out_ceiling_db, r.ceiling_before } });
                    const int length = int(std::floor(0.020 * sr));
                    // The change lands on a block boundary after the first ramps ended.
                    const int change = (int(0.05 * sr) / block + 1) * block;
                    const int frames = change + int(0.06 * sr);
                    auto x = sig.make(sr, frames);
                    test::render_in_blocks(x, block, [&](double** ch, int, int n) {
                        // The callback is not told its position, so it recognises the block by its
                        // address in the buffer. This works because change is a multiple of block;
                        // otherwise no block would begin there and the change would never be made.
                        if (ch[0] == x[0].data() + change) {
                            set_parameter(l, id::input_gain_db, r.gain_after);
                            set_parameter(l, id::out_ceiling_db, r.ceiling_after);
                        }
                        l.process_block_stereo(ch, n);
                    });
                    // The ceiling ramps run in the inverse of the linear ceiling.
                    const auto inverse = [](double db) { return std::pow(10.0, -db / 20.0); };
                    // The limiter starts at a ceiling of 0 dB, an inverse of 1.0, and ramps from
                    // frame 0 to the first setting. The second ramp takes over at the change. For
                    // -1 to -12 dB the inverse climbs from 1.122 to 3.981.
                    const ramp_model first{ 1.0, inverse(r.ceiling_before), 0, length };
                    const ramp_model second{
                        inverse(r.ceiling_before), inverse(r.ceiling_after), change, length
                    };
                    const auto ceiling = [&](int frame) {
                        return 1.0 / (frame < change ? first.at(frame) : second.at(frame));
                    };
                    const int latency = l.latency_frames();
                    // Frames before the latency hold no input yet, and starting here also keeps i
                    // - latency from going negative.
                    for (int i = latency; i < frames; ++i) {
                        // The sample leaving at frame i entered at i - latency, and the ceiling
                        // may have moved in between. When it falls, audio already in the delay
                        // must meet the lower value; when it rises, the level it was measured
                        // against still counts. The factor allows for rounding alone.
                        const double bound =
                          std::min(ceiling(i), ceiling(i - latency)) * (1 + 1e-9);
                        for (int c = 0; c < 2; ++c)
                            ASSERT_LE(std::abs(x[c][i]), bound)
                              << "frame " << i << " channel " << c << ", "
                              << test::to_db(std::abs(x[c][i]) / bound) << " dB over";
                    }
                }
}

// Gain applied to `channel` at frame i, relative to its delayed input.
double applied_gain(planar<double> const& in,
                    planar<double> const& out,
                    int channel,
                    int i,
                    int latency)
{
    // The result includes the input gain as well as the reduction. An input near zero would make
    // the quotient meaningless, so callers must skip such frames.
    return out[channel][i] / in[channel][i - latency];
}

TEST(limiter, stereo_link_one_gives_both_channels_the_same_reduction)
{
    const double sr = 44100;
    auto l = make_limiter(sr, { { id::stereo_link, 1 }, { id::input_gain_db, 12 } });
    // After 12 dB the left channel peaks near 3.6 and the right near 0.2. On its own the right
    // would need no reduction, so an equal gain on both can only come from the link.
    planar<double> in{ test::sine<double>(300, sr, 22050, 0.9),
                       test::sine<double>(300, sr, 22050, 0.05) };
    auto out = in;
    render(l, out, 256);
    const int latency = l.latency_frames();
    // Starts right after the latency and so covers the input-gain ramp too, which is the same for
    // both channels and does not upset the comparison.
    for (int i = latency; i < 22050; ++i) {
        if (std::abs(in[1][i - latency]) < 0.01)
            continue;
        ASSERT_NEAR(
          applied_gain(in, out, 0, i, latency), applied_gain(in, out, 1, i, latency), 1e-9)
          << "frame " << i;
    }
}

TEST(limiter, stereo_link_zero_leaves_the_quiet_channel_alone)
{
    const double sr = 44100;
    auto l = make_limiter(sr, { { id::stereo_link, 0 }, { id::input_gain_db, 12 } });
    planar<double> in{ test::sine<double>(300, sr, 22050, 0.9),
                       test::sine<double>(300, sr, 22050, 0.05) };
    auto out = in;
    render(l, out, 256);
    const int latency = l.latency_frames();
    double loud_peak = 0.0;
    // From the end of the 20 ms input-gain ramp on.
    for (int i = latency + int(0.020 * sr) + 1; i < 22050; ++i) {
        // 12 dB on a quiet channel stays below the ceiling: only the input gain is applied.
        ASSERT_NEAR(out[1][i], in[1][i - latency] * std::pow(10.0, 12.0 / 20.0), 1e-12);
        loud_peak = std::max(loud_peak, std::abs(out[0][i]));
    }
    // The loud channel, 3.6 after its input gain, is held at the 0 dB ceiling.
    EXPECT_LE(loud_peak, 1.0 + 1e-9);
    // Shows that the loud channel is still there, since silence would satisfy the ceiling as well.
    EXPECT_GT(loud_peak, 0.5);
}

TEST(limiter, lookahead_change_during_reduction_leaves_no_gain_offset)
{
    const double sr = 44100;
    for (auto [from, to] :
         { std::pair{ 1.0, 5.0 }, std::pair{ 5.0, 1.0 }, std::pair{ 0.3, 4.1 } }) {
        auto l = make_limiter(sr, { { id::lookahead, from }, { id::input_gain_db, 20 } });
        planar<double> loud{ test::sine<double>(150, sr, 4410), test::sine<double>(150, sr, 4410) };
        render(l, loud, 64);
        // The look-ahead changes while the gain is still held down from the loud passage, together
        // with the lengths derived from it. The pairs cover a longer and a shorter look-ahead, so
        // anything summed over the old length has to be carried over correctly.
        set_parameter(l, id::lookahead, to);
        set_parameter(l, id::input_gain_db, 0);

        // Long enough for every envelope to have released.
        const int frames = int(3 * sr);
        planar<double> quiet{ test::sine<double>(150, sr, frames, 0.1),
                              test::sine<double>(150, sr, frames, 0.1) };
        auto out = quiet;
        render(l, out, 64);
        const int latency = l.latency_frames();
        // Checks the last tenth of a second. 1e-7 on a signal of 0.1 permits a leftover gain error
        // of about one part in a million.
        for (int i = frames - 4410; i < frames; ++i)
            ASSERT_NEAR(out[0][i], quiet[0][i - latency], 1e-7)
              << from << " -> " << to << " ms, frame " << i;
    }
}

// After a burst over the ceiling every envelope lets go, the slow one
// following peaks (punchy) or levels, released at a fixed rate or by the
// crest factor: a quiet tail comes out as it went in, only delayed.
TEST(limiter, every_envelope_lets_go_after_a_burst)
{
    const double sr = 44100;
    // The two switches are crossed, so each way of following the level meets each way of releasing
    // it. Two seconds of quiet signal follow the burst before the last 4410 frames are compared.
    for (double punchy : { 0.0, 1.0 })
        for (double automatic : { 0.0, 1.0 }) {
            auto l = make_limiter(sr,
                                  { { id::punchy, punchy },
                                    { id::auto_release_slow, automatic },
                                    { id::release, 10 },
                                    { id::input_gain_db, 20 } });
            planar<double> loud{ test::sine<double>(150, sr, 4410),
                                 test::sine<double>(150, sr, 4410) };
            render(l, loud, 128);
            set_parameter(l, id::input_gain_db, 0);
            const int frames = int(2 * sr);
            planar<double> quiet{ test::sine<double>(150, sr, frames, 0.1),
                                  test::sine<double>(150, sr, frames, 0.1) };
            auto out = quiet;
            render(l, out, 128);
            const int latency = l.latency_frames();
            for (int i = frames - 4410; i < frames; ++i)
                ASSERT_NEAR(out[0][i], quiet[0][i - latency], 1e-7)
                  << "punchy " << punchy << ", automatic " << automatic << ", frame " << i;
        }
}

TEST(limiter, out_of_range_values_never_produce_nan)
{
    // Zero times, a gain of 400 dB (a factor of 1e20) and a ceiling of 1e9 dB, whose linear value
    // no double can hold. The look-ahead is given twice, so NaN arrives after 0 and must not
    // displace a usable length.
    auto l = make_limiter(44100,
                          { { id::lookahead, 0 },
                            { id::peak_release, 0 },
                            { id::attack, 0 },
                            { id::release, 0 },
                            { id::crest_rms_time, 0 },
                            { id::input_gain_db, 400 },
                            { id::out_ceiling_db, 1e9 },
                            { id::lookahead, std::nan("") } });
    planar<double> x{ test::noise<double>(8820, 5, 1.0), test::noise<double>(8820, 6, 1.0) };
    render(l, x, 128);
    for (auto const& ch : x)
        for (double s : ch)
            ASSERT_TRUE(std::isfinite(s));
}

// A decoded file or an upstream fault can carry NaN or infinity; one such
// sample must not leave the limiter's running state broken for good.
TEST(limiter, a_non_finite_input_sample_acts_as_silence)
{
    const double bad[] = { std::nan(""), HUGE_VAL, -HUGE_VAL };
    for (double value : bad)
        for (std::size_t side : { 0u, 1u }) {
            auto hit = make_limiter(44100, { { id::input_gain_db, 12 } });
            auto clean = make_limiter(44100, { { id::input_gain_db, 12 } });
            planar<double> x{ test::noise<double>(22050, 9, 1.0),
                              test::noise<double>(22050, 10, 1.0) };
            auto y = x;
            // The two signals differ at this one frame, where the reference has silence. Both
            // limiters are then at work on loud noise, so equal output over all later frames means
            // the envelopes match as well.
            x[side][1000] = value;
            y[side][1000] = 0.0;
            render(hit, x, 256);
            render(clean, y, 256);
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < x[c].size(); ++i)
                    ASSERT_EQ(x[c][i], y[c][i])
                      << value << " on side " << side << ", channel " << c << " frame " << i;
        }
}

TEST(limiter, processing_does_not_allocate)
{
    auto l = make_limiter(48000, { { id::input_gain_db, 20 } });
    planar<double> x{ test::noise<double>(4800, 7), test::noise<double>(4800, 8) };
    double* ch[] = { x[0].data(), x[1].data() };
    // Counted by the operators of this executable, not merely declared.
    ASSERT_TRUE(test::rt_allocations::counting);
    // Taken after the buffers and the limiter exist, so that their own allocations do not count.
    const auto before = test::rt_allocations::total();
    test::real_time_scope rt;
    l.process_block_stereo(ch, 4800);
    // A new look-ahead between two calls, 144 frames at 48000 Hz, has to fit into memory set aside
    // earlier.
    set_parameter(l, id::lookahead, 3);
    l.process_block_stereo(ch, 4800);
    EXPECT_EQ(test::rt_allocations::total(), before);
}

} // namespace
} // namespace zan::dsp::limiter
