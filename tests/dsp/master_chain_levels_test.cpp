/*
 * Renders one second of synthetic stereo sound through an equaliser and a limiter and compares its
 * block levels with stored ones. Each case gives a sample rate, a processing block size and timed
 * parameter changes, which are applied between blocks while the signal is overwritten in place.
 * Levels are measured once the whole second is rendered. The text file is keyed by case name and
 * keeps the measuring order, so the writing and comparing branches of the test must agree on both.
 */
#include "dsp/eq/equaliser.hpp"
#include "dsp/limiter/limiter.hpp"
#include "tests/dsp/chain.hpp"
#include "tests/dsp/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

// The master chain (equaliser, then limiter) against levels it gave before
// its arithmetic was reworked: a faster form must keep the sound, so every
// 128-frame block stays within 0.01 dB of the stored level. Setting
// ZAN_WRITE_MASTER_LEVELS to a path writes the levels there instead.
namespace zan::dsp {
namespace {

using test::planar;
using eq_id = model::device::eq_param_id;
using limiter_id = model::device::limiter_param_id;

constexpr int level_block = 128;
// Near silence a tiny absolute difference is a large one in dB. Levels below this all count as
// -100, so -130 and -110 compare as equal.
constexpr double level_floor_db = -100.0;
constexpr double tolerance_db = 0.01;

using change = std::variant<std::pair<eq_id, double>, std::pair<limiter_id, double>>;

struct timed_change
{
    double seconds;
    change what;
};

struct chain_case
{
    // Key of the case's line in the reference file. It must hold no whitespace, since
    // read_reference ends the name at the first blank, and a renamed case no longer finds its
    // stored levels.
    std::string name;
    double rate;
    int block;
    // Must be in ascending time: chain_levels stops at the first change not yet due, so an earlier
    // one listed after it would come late.
    std::vector<timed_change> changes; // those at 0 s are set before the first block
};

// Quiet tones, then loud bursts with clicks and noise, then a decay: the
// limiter attacks, holds and releases, and the crest factor swings.
planar<float> programme(double rate)
{
    const int frames = static_cast<int>(rate);
    const auto low = test::sine<float>(110.0, rate, frames);
    const auto mid = test::sine<float>(1000.0, rate, frames);
    const auto high = test::sine<float>(5000.0, rate, frames);
    const auto hiss = test::noise<float>(frames, 3, 1.0);
    planar<float> out(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        // The envelope jumps from 0.1 to about 0.87 at 0.25 s, swings between 0.6 and 1.8 at some
        // 6 Hz, and from 0.6 s falls from 1.2 to about 0.11 at the end.
        const double envelope = t < 0.25  ? 0.1
                                : t < 0.6 ? 1.2 + 0.6 * std::sin(40.0 * t)
                                          : 1.2 * std::exp(-(t - 0.6) * 6.0);
        // Eight frames at each eighth of a second, in the quiet and decaying parts too: at 48 kHz
        // these are frames 0 to 7, 6000 to 6007 and so on.
        const double click = (i % static_cast<int>(rate / 8.0)) < 8 ? 2.5 : 0.0;
        const auto k = static_cast<std::size_t>(i);
        const double noise = t > 0.4 && t < 0.5 ? hiss[k] : 0.0;
        // The tone weights add up to 1 on each side but differ, and the click is inverted and
        // halved on the right, so cases with different stereo_link values have unequal sides to
        // work on.
        out[0][k] = static_cast<float>(envelope * (0.6 * low[k] + 0.3 * mid[k] + 0.1 * high[k]) +
                                       click + noise);
        out[1][k] = static_cast<float>(envelope * (0.2 * low[k] + 0.5 * mid[k] + 0.3 * high[k]) -
                                       0.5 * click + 0.7 * noise);
    }
    return out;
}

void apply(eq::equaliser<float>& e, limiter::limiter& l, change const& c)
{
    if (auto const* p = std::get_if<std::pair<eq_id, double>>(&c))
        eq::set_parameter(e, p->first, p->second);
    else {
        // With two alternatives, a failed get_if leaves only the limiter pair. A third alternative
        // in change would make this std::get throw.
        auto const& q = std::get<std::pair<limiter_id, double>>(c);
        limiter::set_parameter(l, q.first, q.second);
    }
}

// Per 128-frame block, the RMS level in dB of each channel, floored.
std::vector<double> chain_levels(chain_case const& c)
{
    eq::equaliser<float> e;
    // The equaliser is given its defaults from the parameter table, while the limiter starts from
    // what its constructor sets. A changed default can therefore shift the levels of cases that
    // don't set that parameter.
    for (auto const& [param, properties] : model::device::eq_params::parameters)
        eq::set_parameter(e, param, properties.default_value);
    e.set_channel_count(2);
    e.update_samplerate(c.rate);
    limiter::limiter l;
    l.update_samplerate(c.rate);

    auto audio = programme(c.rate);
    const int frames = static_cast<int>(audio[0].size());
    std::array<std::vector<double>, 2> scratch{
        std::vector<double>(static_cast<std::size_t>(c.block)),
        std::vector<double>(static_cast<std::size_t>(c.block))
    };
    std::size_t next = 0;
    for (int start = 0; start < frames; start += c.block) {
        // Changes wait for a block boundary. At 48 kHz with blocks of 512, one at 0.5 s is due at
        // frame 24000 and goes in at start 24064. Those at 0 s pass on the first round, before any
        // audio is processed.
        while (next < c.changes.size() && c.changes[next].seconds * c.rate <= start)
            apply(e, l, c.changes[next++].what);
        const int n = std::min(c.block, frames - start);
        float* channels[] = { audio[0].data() + start, audio[1].data() + start };
        test::master_chain_block(e, l, channels, n, scratch);
    }
    std::vector<double> levels;
    // Only whole blocks count, whatever block size the case rendered with: 44100 frames give 344
    // blocks and leave out the last 68 frames. Left and right alternate, which makes 688 levels.
    for (int start = 0; start + level_block <= frames; start += level_block)
        for (auto const& channel : audio)
            levels.push_back(
              std::max(level_floor_db, test::to_db(test::rms(channel, start, level_block))));
    return levels;
}

std::vector<chain_case> const& chain_cases()
{
    // Built on the first call and kept until the program ends, so callers may hold references into
    // it. Editing a case's rate, block or changes can make its stored levels out of date.
    static std::vector<chain_case> const cases = {
        { "driven_48k",
          48000.0,
          512,
          { { 0.0, std::pair{ eq_id::bell_1_in, 1.0 } },
            { 0.0, std::pair{ eq_id::bell_1_gain_db, 6.0 } },
            { 0.0, std::pair{ eq_id::ls_in, 1.0 } },
            { 0.0, std::pair{ eq_id::ls_gain_db, 4.0 } },
            { 0.0, std::pair{ eq_id::hs_in, 1.0 } },
            { 0.0, std::pair{ eq_id::hs_gain_db, -3.0 } },
            { 0.0, std::pair{ eq_id::hpf_in, 1.0 } },
            { 0.0, std::pair{ eq_id::hpf_freq, 30.0 } },
            { 0.0, std::pair{ eq_id::lpf_in, 1.0 } },
            { 0.0, std::pair{ eq_id::lpf_order, 2.0 } },
            { 0.0, std::pair{ eq_id::lpf_freq, 15000.0 } },
            { 0.0, std::pair{ eq_id::out_gain, 2.0 } },
            { 0.0, std::pair{ limiter_id::input_gain_db, 12.0 } },
            // Ramps while the limiter works.
            { 0.5, std::pair{ eq_id::bell_1_gain_db, -6.0 } },
            { 0.5, std::pair{ eq_id::ls_freq, 200.0 } },
            { 0.5, std::pair{ eq_id::bell_1_q, 3.0 } },
            { 0.5, std::pair{ limiter_id::out_ceiling_db, -3.0 } } } },
        { "punchy_fixed_release_44k",
          44100.0,
          256,
          { { 0.0, std::pair{ eq_id::air_in, 1.0 } },
            { 0.0, std::pair{ eq_id::air_gain_db, 4.0 } },
            { 0.0, std::pair{ eq_id::bell_2_in, 1.0 } },
            { 0.0, std::pair{ eq_id::bell_2_freq, 3000.0 } },
            { 0.0, std::pair{ eq_id::bell_2_q, 4.0 } },
            { 0.0, std::pair{ eq_id::bell_2_gain_db, -8.0 } },
            { 0.0, std::pair{ eq_id::analog_lf, 1.0 } },
            { 0.0, std::pair{ limiter_id::punchy, 1.0 } },
            { 0.0, std::pair{ limiter_id::auto_release_peak, 0.0 } },
            { 0.0, std::pair{ limiter_id::auto_release_slow, 0.0 } },
            { 0.0, std::pair{ limiter_id::stereo_link, 0.3 } },
            { 0.0, std::pair{ limiter_id::lookahead, 3.0 } },
            { 0.0, std::pair{ limiter_id::input_gain_db, 18.0 } },
            { 0.0, std::pair{ limiter_id::out_ceiling_db, -1.0 } },
            { 0.4, std::pair{ limiter_id::input_gain_db, 6.0 } },
            { 0.4, std::pair{ limiter_id::attack, 50.0 } },
            { 0.4, std::pair{ limiter_id::release, 1000.0 } },
            { 0.4, std::pair{ eq_id::air_gain_db, -4.0 } },
            { 0.7, std::pair{ limiter_id::lookahead, 1.5 } },
            { 0.7, std::pair{ limiter_id::slow_env_amount, 0.5 } },
            { 0.7, std::pair{ limiter_id::peak_release, 200.0 } } } },
        { "unlinked_bypass_48k",
          48000.0,
          333,
          { { 0.0, std::pair{ eq_id::bell_3_in, 1.0 } },
            { 0.0, std::pair{ eq_id::bell_3_freq, 200.0 } },
            { 0.0, std::pair{ eq_id::bell_3_gain_db, 3.0 } },
            { 0.0, std::pair{ limiter_id::stereo_link, 0.0 } },
            { 0.0, std::pair{ limiter_id::crest_rms_time, 20.0 } },
            { 0.3, std::pair{ eq_id::global_bypass, 1.0 } },
            { 0.55, std::pair{ limiter_id::global_bypass, 1.0 } },
            { 0.65, std::pair{ limiter_id::global_bypass, 0.0 } },
            { 0.75, std::pair{ eq_id::global_bypass, 0.0 } },
            { 0.8, std::pair{ limiter_id::auto_release_slow, 0.0 } } } },
        { "high_rate_96k",
          96000.0,
          1024,
          { { 0.0, std::pair{ eq_id::analog_hf, 1.0 } },
            { 0.0, std::pair{ eq_id::lpf_in, 1.0 } },
            { 0.0, std::pair{ eq_id::lpf_order, 4.0 } },
            { 0.0, std::pair{ eq_id::lpf_freq, 8000.0 } },
            { 0.0, std::pair{ limiter_id::input_gain_db, 6.0 } },
            { 0.0, std::pair{ limiter_id::lookahead, 5.0 } },
            { 0.5, std::pair{ eq_id::lpf_freq, 2000.0 } },
            { 0.5, std::pair{ eq_id::out_gain, -6.0 } } } },
    };
    return cases;
}

std::string reference_path()
{
    return std::string{ ZAN_TEST_DATA } + "/dsp/master_chain_levels.txt";
}

// Name -> levels, from lines "name level level ...".
std::map<std::string, std::vector<double>> read_reference(std::string const& path)
{
    // A name with no numbers after it gets no entry, and a line is read up to the first field that
    // isn't a number. A file that can't be opened gives an empty map, which the test reports as a
    // missing case.
    std::map<std::string, std::vector<double>> out;
    std::ifstream in{ path };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields{ line };
        std::string name;
        fields >> name;
        double level = 0.0;
        while (fields >> level)
            out[name].push_back(level);
    }
    return out;
}

TEST(master_chain_levels, every_block_stays_within_a_hundredth_of_a_decibel_of_the_reference)
{
    // Writing replaces checking: GTEST_SKIP returns from the test, so a run with the variable set
    // compares nothing.
    if (auto const* target = std::getenv("ZAN_WRITE_MASTER_LEVELS")) {
        std::ofstream out{ target };
        // Four decimals round by at most 0.00005 dB, a small part of the tolerance.
        out.precision(4);
        out << std::fixed;
        for (auto const& c : chain_cases()) {
            out << c.name;
            for (auto const level : chain_levels(c))
                out << ' ' << level;
            out << '\n';
        }
        GTEST_SKIP() << "levels written to " << target;
    }
    auto const reference = read_reference(reference_path());
    for (auto const& c : chain_cases()) {
        SCOPED_TRACE(c.name);
        auto const found = reference.find(c.name);
        ASSERT_NE(found, reference.end());
        auto const levels = chain_levels(c);
        // The counts must match before the loop uses the rendered positions to index the stored
        // vector. A fatal failure also ends the test, leaving later cases uncompared.
        ASSERT_EQ(levels.size(), found->second.size());
        for (std::size_t i = 0; i < levels.size(); ++i)
            ASSERT_NEAR(levels[i], found->second[i], tolerance_db)
              << "block " << i / 2 << " channel " << i % 2;
    }
}

} // namespace
} // namespace zan::dsp
