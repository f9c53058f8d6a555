/*
 * Checks how sound files are loaded and saved, mostly by round trips: a test makes interleaved
 * samples, writes them to a temporary folder or encodes them to a byte string, decodes the result
 * and compares it with the source. The helpers in the unnamed namespace bridge the interleaved
 * layout of the fixtures and the one-array-per-channel layout of stereo_buffer, and build the
 * settings that choose an encoding. The failure tests compare error texts, whole or by prefix, so
 * the wording of those messages is under test too. The tests share no state beyond these helpers
 * and can run in any order.
 */
#include "audio/audio_file.hpp"

#include "tests/audio/sound_fixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <string>

using namespace zan::audio;
using zan::test::error_of;
using zan::test::temp_folder;

namespace {

// Compares one channel of the decoded sound with its place in the interleaved source: with 6
// channels, frame 2 of channel 1 is element 2 * 6 + 1 = 13. The loop runs over the length of `a`,
// so `interleaved` must hold at least that many frames. A buffer that came back too short, or
// empty, still gives a small result, which is why the tests check the frame count separately.
float max_difference(const buffer& a,
                     const std::vector<float>& interleaved,
                     int channels,
                     int channel)
{
    auto worst = 0.f;
    for (std::size_t f = 0; f < a.samples.size(); ++f)
        worst = std::max(worst, std::abs(a.samples[f] - interleaved[f * channels + channel]));
    return worst;
}

// Builds the per-channel form of an interleaved source. Mono returns one buffer for both sides, so
// that they share their samples and the tests can expect a one-channel file. With more than two
// channels the rest would be left out, and `channels` must not be 0.
stereo_buffer from_interleaved(const std::vector<float>& samples, int channels, int rate)
{
    auto frames = samples.size() / static_cast<std::size_t>(channels);
    auto left = buffer{ make_array(samples.data(), frames, channels), rate };
    if (channels == 1)
        return { left, left };
    // Starting one value later with the same stride picks the right side: from L0 R0 L1 R1 it
    // takes R0 and R1. The frame count stays the same, as both sides hold one value per frame.
    return { left, buffer{ make_array(samples.data() + 1, frames, channels), rate } };
}

// The name matters for its extension, which selects the format; saving returns bytes and the tests
// decide where they go. A rate of 0 keeps the rate of the buffer, so resampling happens just where
// a test passes one.
settings output(std::string name, int bits = 16, int rate = 0)
{
    auto s = settings{};
    s.device = std::move(name);
    s.bit_depth = bits;
    s.sample_rate = rate;
    return s;
}

} // namespace

TEST(audio_file, mono_file_loads_as_one_shared_channel_and_saves_as_one_channel)
{
    auto dir = temp_folder{};
    auto path = dir.file("mono.wav");
    auto samples = zan::test::tone(1000, 1, 44100);
    zan::test::write_sound(path, samples, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    auto loaded = load_file(path);
    EXPECT_TRUE(loaded.shares_samples());
    EXPECT_EQ(loaded.frames(), 1000);
    EXPECT_EQ(loaded.left.sample_rate, 44100);
    EXPECT_EQ(loaded.right.sample_rate, 44100);
    // A 16-bit sample has a step of 1/32768, so this bound of two steps leaves room for rounding
    // on the way out and back.
    EXPECT_LT(max_difference(loaded.left, samples, 1, 0), 1.0f / 16384);

    auto saved = dir.file("again.wav");
    // Both sides of `loaded` share one array, and the probe below shows that this is enough for
    // the encoder to write a single channel.
    zan::test::write_bytes(saved, save_file_content(loaded, output("again.wav")));
    auto info = zan::test::probe(saved);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 1000);
}

TEST(audio_file, reading_keeps_the_first_two_channels_and_every_frame)
{
    struct row
    {
        int channels;
        long frames;
    };
    // 5001 frames end on a short read; 8192 are whole reads, then one of none.
    const row rows[] = { { 6, 5001 }, { 2, 8192 }, { 1, 8192 }, { 3, 1 } };
    auto dir = temp_folder{};
    for (auto& r : rows) {
        auto path = dir.file(std::to_string(r.channels) + "x" + std::to_string(r.frames) + ".wav");
        auto samples = zan::test::tone(r.frames, r.channels, 48000);
        // Float samples go into the file without being quantized, which lets the comparisons below
        // ask for a difference of exactly 0.
        zan::test::write_sound(path, samples, r.channels, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        auto loaded = load_file(path);
        EXPECT_EQ(loaded.shares_samples(), r.channels == 1) << path;
        EXPECT_EQ(loaded.left.size(), r.frames) << path;
        EXPECT_EQ(loaded.right.size(), r.frames) << path;
        EXPECT_EQ(max_difference(loaded.left, samples, r.channels, 0), 0.f) << path;
        // The right side comes from source channel 1 if there is one and from channel 0 otherwise:
        // 6 channels give min(5, 1) = 1, mono gives min(0, 1) = 0.
        EXPECT_EQ(max_difference(loaded.right, samples, r.channels, std::min(r.channels - 1, 1)),
                  0.f)
          << path;
    }
}

TEST(audio_file, a_file_read_from_memory_equals_the_same_file_read_from_disk)
{
    auto dir = temp_folder{};
    for (auto [name, format] : { std::pair{ "t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
                                 std::pair{ "t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
                                 std::pair{ "t.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 } }) {
        auto path = dir.file(name);
        zan::test::write_sound(path, zan::test::tone(20000, 2, 48000), 2, 48000, format);
        auto from_disk = load_file(path);
        auto from_memory = load_file_from_content(zan::test::read_bytes(path));
        // Without this check two empty results would count as equal below.
        EXPECT_GT(from_disk.frames(), 0) << name;
        // The two decoded sounds are compared with each other, not with the tone, so lossy Vorbis
        // can take part as well.
        EXPECT_EQ(from_memory, from_disk) << name;
        EXPECT_EQ(from_memory.left.sample_rate, 48000) << name;
    }
}

TEST(audio_file, unreadable_sources_fail_with_the_channel_message_and_missing_ones_say_so)
{
    auto dir = temp_folder{};
    auto text = dir.file("notes.txt");
    zan::test::write_bytes(text, "not a sound at all, just some words\n");
    auto missing = dir.file("missing.wav");

    // A missing file and a missing parent folder give the same text. Sources that exist but cannot
    // be decoded are told apart from both by the message about channels, and content from memory
    // stands as <content> where the path would be.
    EXPECT_EQ(error_of([&] { load_file(missing); }),
              "error while loading file '" + missing + "': file not found");
    EXPECT_EQ(error_of([&] { load_file(dir.file("gone/missing.wav")); }),
              "error while loading file '" + dir.file("gone/missing.wav") + "': file not found");
    EXPECT_EQ(error_of([&] { load_file(text); }),
              "error while loading file '" + text + "': bad number of channels");
    EXPECT_EQ(error_of([&] { load_file_from_content("RIFF but not really"); }),
              "error while loading file '<content>': bad number of channels");
    EXPECT_EQ(error_of([&] { load_file_from_content(""); }),
              "error while loading file '<content>': bad number of channels");
}

// Such a path in a document would block its loading worker (a FIFO waits for
// a writer) or read for good (a device), and with it the application's exit.
TEST(audio_file, a_path_that_is_no_regular_file_is_refused_before_it_is_read)
{
    auto dir = temp_folder{};
    auto fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto folder = dir.file("folder.wav");
    std::filesystem::create_directory(folder);
    for (auto const& path : { fifo, folder, std::string{ "/dev/zero" } }) {
        // The load runs on a thread of its own so that a load which blocks shows up as a failure
        // after a minute instead of hanging the test run.
        auto loading =
          std::async(std::launch::async, [&] { return error_of([&] { load_file(path); }); });
        if (loading.wait_for(std::chrono::minutes{ 1 }) != std::future_status::ready) {
            // Lets a blocked open of the FIFO return before the test ends.
            auto writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // O_NONBLOCK makes the open for writing fail at once when nobody has the FIFO open for
            // reading, so `writer` can be negative here and is closed just when it is not.
            ADD_FAILURE() << "loading " << path << " did not return";
            if (writer >= 0)
                ::close(writer);
        }
        // get() waits for the loading thread, so a load stuck on the FIFO has to be released above
        // before this line is reached.
        EXPECT_EQ(loading.get(), "error while loading file '" + path + "': not a regular file");
    }
}

TEST(audio_file, every_written_format_round_trips_with_its_frame_count)
{
    struct row
    {
        std::string name;
        int bits;
        int rate;
        bool lossy;
    };
    // The .caf and .alac rows are written as ALAC, which is why 20 bits is allowed there while
    // .wav refuses it. The upper-case .WAV shows that case does not matter.
    const row rows[] = {
        { "a.wav", 16, 44100, false },  { "a.wav", 24, 44100, false },
        { "a.WAV", 32, 48000, false },  { "a.aiff", 16, 44100, false },
        { "a.aiff", 24, 96000, false }, { "a.flac", 16, 44100, false },
        { "a.flac", 24, 48000, false }, { "a.caf", 16, 44100, false },
        { "a.caf", 20, 44100, false },  { "a.alac", 24, 44100, false },
        { "a.caf", 32, 48000, false },  { "a.ogg", 16, 44100, true },
        { "a.opus", 16, 48000, true },  { "a.mp3", 16, 44100, true },
    };
    for (auto& r : rows) {
        for (int channels : { 1, 2 }) {
            // As many frames as the rate, so one second of sound; the frame checks below can
            // therefore compare with r.rate.
            auto samples = zan::test::tone(r.rate, channels, r.rate);
            auto in = from_interleaved(samples, channels, r.rate);
            auto bytes = save_file_content(in, output(r.name, r.bits));
            auto out = load_file_from_content(bytes);
            auto what = r.name + " " + std::to_string(r.bits) + " bits, " +
                        std::to_string(channels) + " channels";
            EXPECT_EQ(out.shares_samples(), channels == 1) << what;
            EXPECT_EQ(out.left.sample_rate, r.rate) << what;
            if (!r.lossy) {
                EXPECT_EQ(out.frames(), r.rate) << what;
                EXPECT_LT(max_difference(out.left, samples, channels, 0), 1.0f / 16384) << what;
                // channels - 1 is the last source channel: 0 for mono, where both sides hold the
                // same samples, and 1 for stereo.
                EXPECT_LT(max_difference(out.right, samples, channels, channels - 1), 1.0f / 16384)
                  << what;
            } else {
                // Lossy codecs work in blocks and may add or drop some frames at the ends, so 1 %
                // is allowed, which is 441 frames at 44100 Hz.
                EXPECT_NEAR(static_cast<double>(out.frames()), r.rate, 0.01 * r.rate) << what;
                auto energy = 0.0;
                // Lossy samples cannot be compared one by one with the source. The mean energy
                // still shows that the tone survived at its level, and dividing by the source's
                // frame count makes lost sound lower it.
                for (auto s : out.left.samples)
                    energy += double{ s } * s;
                // A 0.5 sine carries 0.125 per frame.
                EXPECT_NEAR(energy / r.rate, 0.125, 0.02) << what;
            }
        }
    }
}

TEST(audio_file, saving_resamples_to_the_output_rate)
{
    auto bytes = save_file_content(from_interleaved(zan::test::tone(44100, 1, 44100), 1, 44100),
                                   output("x.wav", 24, 48000));
    auto out = load_file_from_content(bytes);
    EXPECT_EQ(out.left.sample_rate, 48000);
    // One second stays one second, so 44100 frames become 48000; the two frames of slack are for
    // rounding at the converter's ends.
    EXPECT_NEAR(static_cast<double>(out.frames()), 48000, 2);
    EXPECT_TRUE(out.shares_samples());
}

TEST(audio_file, lossy_formats_take_the_compression_level)
{
    auto samples = zan::test::tone(96000, 1, 48000, 1000.0);
    // Some noise, so that the encoders have something to spend bits on.
    auto seed = 1u;
    for (auto& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        // The unsigned sequence wraps by definition and starts from a fixed seed, so every run
        // encodes the same noise. The shift leaves 24 bits, below 16777216, so the quotient lies
        // from 0 up to 1 and the noise between -0.1 and 0.1.
        s += static_cast<float>(seed >> 8) / 16777216.f * 0.2f - 0.1f;
    }
    auto in = from_interleaved(samples, 1, 48000);
    for (auto name : { "x.ogg", "x.opus", "x.mp3" }) {
        auto fine = output(name);
        fine.compression = 0.0;
        auto coarse = output(name);
        coarse.compression = 1.0;
        auto big = save_file_content(in, fine).size();
        auto small = save_file_content(in, coarse).size();
        // Level 0 must give more than twice the bytes of level 1. A level that never reached the
        // encoder would give equal sizes and fail here.
        EXPECT_LT(small * 2, big) << name;
    }
}

TEST(audio_file, mp3_is_written_with_a_variable_bit_rate)
{
    auto bytes = save_file_content(from_interleaved(zan::test::tone(44100, 1, 44100), 1, 44100),
                                   output("x.mp3"));
    // LAME tags a variable-rate stream "Xing" and a constant-rate one "Info".
    EXPECT_NE(bytes.find("Xing"), std::string::npos);
    EXPECT_EQ(bytes.find("Info"), std::string::npos);
}

TEST(audio_file, encoding_errors_name_what_is_wrong)
{
    auto mono = buffer{ zan::persist::array<float>{ 0.1f, 0.2f }, 44100 };
    auto in = stereo_buffer{ mono, mono };
    EXPECT_EQ(error_of([&] { save_file_content(in, output("x.aif")); }), "unknown extension: .aif");
    // The extension is matched without regard to case, so .CAF gets as far as the check of the
    // depth, and 28 is not a depth it takes.
    EXPECT_EQ(error_of([&] { save_file_content(in, output("x.CAF", 28)); }),
              "invalid bit depth: 28");
    EXPECT_EQ(error_of([&] { save_file_content(in, output("x.wav", 20)); }),
              "invalid bit depth: 20");
    // FLAC at 32 bits is not reported as an invalid bit depth but as a failure to open the
    // encoder. Just the prefix is compared, since the rest of the text is not fixed by this test.
    EXPECT_TRUE(error_of([&] {
                    save_file_content(in, output("x.flac", 32));
                }).starts_with("error while vio for write: "));
    // The Opus codec knows 48000 Hz but not 44100 Hz.
    EXPECT_TRUE(error_of([&] {
                    save_file_content(in, output("x.opus", 16, 44100));
                }).starts_with("error while vio for write: "));
}

TEST(audio_file, make_array_takes_every_stride_th_value)
{
    const float data[] = { 1, 2, 3, 4, 5, 6 };
    // The count is that of the values taken, not of those stepped over: 3 values with stride 2
    // read elements 0, 2 and 4.
    EXPECT_EQ(make_array(data, 3, 2), (zan::persist::array<float>{ 1, 3, 5 }));
    EXPECT_EQ(make_array(data + 1, 3, 2), (zan::persist::array<float>{ 2, 4, 6 }));
    EXPECT_EQ(make_array(data, 4, 1), (zan::persist::array<float>{ 1, 2, 3, 4 }));
    EXPECT_TRUE(make_array(data, 0, 1).empty());
}

TEST(audio_file, samples_beyond_full_scale_are_clipped_not_wrapped)
{
    // Without clipping, 1.5 in 16 bits would be 49152, which wraps to -16384 and reads back as
    // -0.5.
    auto loud = buffer{ zan::persist::array<float>{ 1.0f, 1.5f, -1.5f, 0.5f }, 44100 };
    for (auto [name, bits] :
         { std::pair{ "x.wav", 16 }, std::pair{ "x.wav", 32 }, std::pair{ "x.flac", 24 } }) {
        auto out = load_file_from_content(
          save_file_content(stereo_buffer{ loud, loud }, output(name, bits)));
        // The fixed indexes below need four frames, so a wrong count has to end the test here.
        ASSERT_EQ(out.frames(), 4) << name << bits;
        // The largest 16-bit value is 32767/32768, about 0.00003 below 1, so full scale cannot be
        // expected exactly.
        EXPECT_NEAR(out.left.samples[0], 1.f, 1e-4) << name << bits;
        EXPECT_NEAR(out.left.samples[1], 1.f, 1e-4) << name << bits;
        EXPECT_NEAR(out.left.samples[2], -1.f, 1e-4) << name << bits;
        EXPECT_NEAR(out.left.samples[3], 0.5f, 1e-4) << name << bits;
    }
}
