#include "playback/onsets/detect_onsets.hpp"

#include "tests/playback/onsets/python_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

// Our own detector module, as built beside the application, called through
// the bridge.
namespace zan::model {
namespace {

using ::testing::IsEmpty;

constexpr int rate = 48000;
// The tolerance on an onset's time: 10 ms.
constexpr std::int64_t near = 480;

// Uniform noise in [-1, 1) from a fixed linear congruential sequence.
class noise
{
  public:
    float next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0);
    }

  private:
    std::uint64_t state_ = 12345;
};

// Noise bursts of 100 ms decaying over 30 ms, at the given seconds and levels.
std::vector<float> bursts(double seconds, std::vector<std::pair<double, double>> const& at)
{
    auto out = std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f);
    auto n = noise{};
    for (auto const& [time, level] : at) {
        auto const first = static_cast<std::size_t>(time * rate);
        for (std::size_t i = 0; i < rate / 10 && first + i < out.size(); ++i)
            out[first + i] +=
              static_cast<float>(level * std::exp(-double(i) / (0.03 * rate))) * n.next();
    }
    return out;
}

// A 440 Hz tone at half scale from `from` seconds on.
std::vector<float> tone(double seconds, double from)
{
    auto out = std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (auto i = static_cast<std::size_t>(from * rate); i < out.size(); ++i)
        out[i] =
          static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / rate));
    return out;
}

audio::stereo_buffer mono(std::vector<float> samples)
{
    return audio::stereo_buffer::from_mono({ persist::array<float>{ std::move(samples) }, rate });
}

// A drum loop of 59 hits, 8ths at 120 bpm: kicks on the beats, snares on
// two and four, hats between them, a few of them ghost notes.
std::vector<float> drums(std::vector<std::int64_t>& hits)
{
    auto out = std::vector<float>(static_cast<std::size_t>(15.5 * rate), 0.0f);
    auto n = noise{};
    for (int k = 0; k < 59; ++k) {
        auto const first = static_cast<std::size_t>(k) * rate / 4;
        hits.push_back(static_cast<std::int64_t>(first));
        auto const beat = k / 2;
        for (std::size_t i = 0; i < rate / 5; ++i) {
            auto const t = double(i) / rate;
            double v = 0.0;
            if (k % 2 == 1) // hat: short bright noise, softer on every third
                v = (k % 3 == 0 ? 0.04 : 0.15) * std::exp(-t / 0.015) * n.next();
            else if (beat % 2 == 1) // snare: noise over a 190 Hz body
                v = 0.5 * std::exp(-t / 0.05) *
                    (0.7 * n.next() + 0.3 * std::sin(2.0 * std::numbers::pi * 190.0 * t));
            else // kick: a sine falling from 120 Hz to 50 Hz
                v =
                  0.9 * std::exp(-t / 0.12) *
                  std::sin(2.0 * std::numbers::pi * (50.0 * t + 2.1 * (1.0 - std::exp(-t / 0.03))));
            out[first + i] += static_cast<float>(v);
        }
    }
    return out;
}

// 24 plucked notes, decaying harmonic tones at several pitches and levels,
// over a held three-note pad that fades in over the first second.
std::vector<float> plucks_over_pad(std::vector<std::int64_t>& notes)
{
    auto out = std::vector<float>(static_cast<std::size_t>(13.0 * rate), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto const t = double(i) / rate;
        double v = 0.0;
        for (auto const f : { 220.0, 277.2, 329.6 })
            v += 0.08 * std::sin(2.0 * std::numbers::pi * f * t);
        out[i] = static_cast<float>(v * std::min(1.0, t));
    }
    double const pitches[] = { 440.0, 523.3, 659.3, 392.0, 587.3, 880.0 };
    double const levels[] = { 0.4, 0.15, 0.3, 0.08, 0.25 };
    auto at = 0.5;
    for (int k = 0; k < 24; ++k) {
        auto const first = static_cast<std::size_t>(at * rate);
        notes.push_back(static_cast<std::int64_t>(first));
        auto const f = pitches[k % 6];
        auto const level = levels[k % 5];
        for (std::size_t i = 0; i < rate && first + i < out.size(); ++i) {
            auto const t = double(i) / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::exp(-t * (2.0 + h)) / h * std::sin(2.0 * std::numbers::pi * f * h * t);
            out[first + i] += static_cast<float>(level * v);
        }
        at += k % 4 == 3 ? 0.75 : 0.45;
    }
    return out;
}

// The expected onsets with a found onset within 10 ms, each found onset
// matching one expected onset at most.
std::size_t recalled(std::vector<std::int64_t> const& expected, std::vector<std::int64_t> found)
{
    std::size_t hits = 0;
    for (auto const e : expected) {
        auto const match = std::find_if(
          found.begin(), found.end(), [&](std::int64_t f) { return std::abs(f - e) <= near; });
        if (match == found.end())
            continue;
        ++hits;
        found.erase(match);
    }
    return hits;
}

MATCHER_P(frames_near, expected, "")
{
    if (arg.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < arg.size(); ++i)
        if (std::abs(arg[i] - expected[i]) > near)
            return false;
    return true;
}

class our_detector : public ::testing::Test
{
  protected:
    our_detector() { test::use_module_folder(ZAN_PYTHON_DIR); }

    static std::vector<std::int64_t> detect(audio::stereo_buffer const& audio,
                                            std::int64_t start,
                                            std::int64_t length,
                                            double sensitivity)
    {
        return test::frames_of(detect_onsets(audio, start, length, sensitivity));
    }
};

TEST_F(our_detector, finds_bursts_within_ten_milliseconds)
{
    auto const audio = mono(bursts(2.5, { { 0.5, 0.5 }, { 1.25, 0.5 }, { 2.0, 0.5 } }));
    for (auto const sensitivity : { 0.0, 0.5, 1.0 }) {
        EXPECT_THAT(detect(audio, 0, audio.frames(), sensitivity),
                    frames_near(std::vector<std::int64_t>{ 24000, 60000, 96000 }))
          << sensitivity;
    }
}

TEST_F(our_detector, counts_times_from_start_and_finds_nothing_outside_the_stretch)
{
    auto const audio = mono(bursts(2.5, { { 0.5, 0.5 }, { 1.25, 0.5 }, { 2.0, 0.5 } }));
    struct stretch
    {
        std::int64_t start, length;
        std::vector<std::int64_t> frames;
    };
    for (auto const& s :
         std::vector<stretch>{ { 48000, 24000, { 12000 } },  // 1 s to 1.5 s: the burst at 1.25 s
                               { 28800, 28800, {} },         // from the end of the first burst
                               { 33600, 25920, {} },         // up to 10 ms before an attack
                               { 72000, 48000, { 24000 } },  // 1.5 s to the end of the last burst
                               { -48000, 96000, { 72000 } }, // begins a second before the channel
                               { 91200, 480000, { 4800 } },  // reaches far beyond the channel
                               { 110000, 480000, {} },       // past every attack
                               { 200000, 48000, {} },        // wholly beyond the channel
                               { 0, 0, {} },
                               { 24000, -100, {} } }) {
        EXPECT_THAT(detect(audio, s.start, s.length, 0.8), frames_near(s.frames))
          << s.start << " + " << s.length;
    }
}

TEST_F(our_detector, finds_nothing_in_silence_or_a_held_tone)
{
    auto const held = mono(tone(3.0, 0.3));
    for (auto const sensitivity : { 0.0, 0.5, 1.0 }) {
        EXPECT_THAT(detect(mono(std::vector<float>(rate, 0.0f)), 0, rate, sensitivity), IsEmpty());
        EXPECT_THAT(detect(mono({}), 0, rate, sensitivity), IsEmpty());
        EXPECT_THAT(detect(held, 0, held.frames(), sensitivity),
                    frames_near(std::vector<std::int64_t>{ 14400 }))
          << sensitivity;
        EXPECT_THAT(detect(held, 28800, held.frames() - 28800, sensitivity), IsEmpty())
          << sensitivity;
    }
}

TEST_F(our_detector, finds_no_fewer_onsets_with_more_sensitivity)
{
    // Attacks from loud to faint, some close together.
    auto const audio = mono(bursts(3.0,
                                   { { 0.2, 0.8 },
                                     { 0.5, 0.2 },
                                     { 0.53, 0.4 },
                                     { 0.9, 0.05 },
                                     { 1.3, 0.01 },
                                     { 1.7, 0.002 },
                                     { 2.1, 0.0005 },
                                     { 2.5, 0.0001 } }));
    auto counts = std::vector<std::size_t>{};
    for (int step = 0; step <= 20; ++step)
        counts.push_back(detect(audio, 0, audio.frames(), step / 20.0).size());
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i - 1], counts[i]) << "sensitivity " << i / 20.0;
    EXPECT_LT(counts.front(), counts.back());
    // Beyond the range, sensitivity is clamped.
    EXPECT_EQ(detect(audio, 0, audio.frames(), -3.0).size(), counts.front());
    EXPECT_EQ(detect(audio, 0, audio.frames(), 7.0).size(), counts.back());
}

TEST_F(our_detector, hears_only_the_left_channel)
{
    auto const left = bursts(2.5, { { 0.5, 0.5 }, { 2.0, 0.5 } });
    auto const right = bursts(2.5, { { 1.0, 0.9 }, { 1.5, 0.9 } });
    auto const stereo = audio::stereo_buffer{ { persist::array<float>{ left }, rate },
                                              { persist::array<float>{ right }, rate } };
    auto const expected = std::vector<std::int64_t>{ 24000, 96000 };
    EXPECT_THAT(detect(mono(left), 0, stereo.frames(), 0.5), frames_near(expected));
    EXPECT_EQ(detect(stereo, 0, stereo.frames(), 0.5), detect(mono(left), 0, stereo.frames(), 0.5));
}

TEST_F(our_detector, reads_a_non_finite_sample_as_silence)
{
    auto const clean = bursts(2.5, { { 0.5, 0.5 }, { 1.25, 0.5 }, { 2.0, 0.5 } });
    auto const expected = std::vector<std::int64_t>{ 24000, 60000, 96000 };
    ASSERT_THAT(detect(mono(clean), 0, rate * 5 / 2, 0.5), frames_near(expected));
    auto const inf = std::numeric_limits<float>::infinity();
    // Between attacks, inside a burst, and at the channel's first sample.
    for (auto const bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
        for (std::size_t at : { std::size_t{ 48000 }, std::size_t{ 60100 }, std::size_t{ 0 } }) {
            auto hostile = clean;
            hostile[at] = bad;
            EXPECT_THAT(detect(mono(hostile), 0, rate * 5 / 2, 0.5), frames_near(expected))
              << bad << " at " << at;
        }
}

// Pins how many attacks of two busier mixes are found today, and how many
// onsets are reported in all, so that a retune shows what it gains and what
// it costs.
TEST_F(our_detector, keeps_its_recall_on_drums_and_plucks_over_a_pad)
{
    struct mix
    {
        char const* name;
        std::vector<float> (*make)(std::vector<std::int64_t>&);
        double sensitivity;
        std::size_t recalled, reported;
    };
    mix const cases[] = {
        { "drums", drums, 0.5, 44, 59 },
        { "drums", drums, 1.0, 58, 73 },
        { "plucks", plucks_over_pad, 0.5, 24, 24 },
        { "plucks", plucks_over_pad, 1.0, 24, 38 },
    };
    for (auto const& m : cases) {
        SCOPED_TRACE(testing::Message() << m.name << " at " << m.sensitivity);
        auto expected = std::vector<std::int64_t>{};
        auto const audio = mono(m.make(expected));
        auto const found = detect(audio, 0, audio.frames(), m.sensitivity);
        EXPECT_EQ(recalled(expected, found), m.recalled);
        EXPECT_EQ(found.size(), m.reported);
    }
}

TEST_F(our_detector, is_the_installed_detector_once_python_runs)
{
    auto const detector = installed_onset_detector();
    ASSERT_TRUE(detector);
    auto const audio = mono(bursts(2.5, { { 0.5, 0.5 }, { 1.25, 0.5 } }));
    EXPECT_THAT(test::frames_of(detector(audio, 0, audio.frames(), 0.5)),
                frames_near(std::vector<std::int64_t>{ 24000, 60000 }));
}

} // namespace
} // namespace zan::model
