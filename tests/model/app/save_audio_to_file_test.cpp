/*
 * Checks writing a stereo buffer as a WAV file, once to an exact path and once to a free name in
 * the first usable folder of a list. Each test builds a ramp signal, saves it into a temporary
 * folder, then probes the file or lists the folder. Saving to an exact path reports failure by
 * throwing, while the free-name call returns an empty path and logs. In both cases the tests also
 * look at what a failure leaves on disk, so earlier files must survive and no partial file may
 * remain.
 */
#include "model/app/save_audio_to_file.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::ThrowsMessage;

// The ramp repeats every 100 frames and stays below the amplitude: at 0.5, frame 50 is 0.25 and
// frame 99 is 0.495. Two channels of different amplitude therefore differ in nearly every sample.
audio::buffer channel(std::size_t frames, int rate, float amplitude)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(i % 100) / 100.0f;
    return { persist::array<float>(samples.begin(), samples.end()), rate };
}

class save_audio_to_file_test : public testing::Test
{
  protected:
    zan::test::temp_folder folder;
};

TEST_F(save_audio_to_file_test, mono_take_is_a_one_channel_16_bit_wav_at_its_rate)
{
    auto path = folder.file("take.wav");
    save_audio_to_file(audio::stereo_buffer::from_mono(channel(4800, 48000, 0.5f)),
                       local_file_path{ path });
    auto info = zan::test::probe(path);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, 4800);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 44 header bytes and two bytes per frame.
    EXPECT_EQ(fs::file_size(path), 44u + 2u * 4800u);
}

TEST_F(save_audio_to_file_test, two_different_sides_give_two_channels)
{
    auto path = folder.file("take.wav");
    // Both sides share length and rate and differ only in level, so the second channel can come
    // only from comparing samples. The mono test covers a buffer made from one side.
    save_audio_to_file({ channel(100, 44100, 0.5f), channel(100, 44100, 0.25f) },
                       local_file_path{ path });
    auto info = zan::test::probe(path);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, 100);
}

TEST_F(save_audio_to_file_test, a_missing_folder_throws_and_creates_nothing)
{
    auto path = folder.file("missing/take.wav");
    EXPECT_THAT(
      [&] {
          save_audio_to_file(audio::stereo_buffer::from_mono(channel(10, 48000, 0.5f)),
                             local_file_path{ path });
      },
      ThrowsMessage<std::runtime_error>(HasSubstr(path)));
    // An exact path does not get its parent folder made, unlike the folders handed to the
    // free-name call below.
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(save_audio_to_file_test, failed_write_keeps_previous_file)
{
    auto path = folder.file("take.wav");
    zan::test::write_bytes(path, "the earlier take");
    {
        // The take needs 44 + 2 * 48000 = 96044 bytes, so the write fails after it has begun, not
        // when the file is opened.
        zan::test::file_size_limit limit{ 1000 };
        EXPECT_THAT(
          [&] {
              save_audio_to_file(audio::stereo_buffer::from_mono(channel(48000, 48000, 0.5f)),
                                 local_file_path{ path });
          },
          ThrowsMessage<std::runtime_error>(HasSubstr(path)));
    }
    EXPECT_EQ(zan::test::read_bytes(path), "the earlier take");
    // The listing also rules out a leftover temporary file, which reading the old take back would
    // not show.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{ "take.wav" });
}

TEST_F(save_audio_to_file_test, takes_written_at_once_under_one_name_each_get_their_own_file)
{
    // Every writer looks for a free name at the same moment: a name chosen
    // twice must not let the second take replace the first.
    constexpr int writers = 8;
    zan::test::write_bytes(folder.file("Guitar.wav"), "an older file");
    std::vector<std::string> written(writers);
    {
        // Declared before the threads, so it is destroyed after them: the jthreads join at the
        // closing brace while the latch still exists.
        std::latch start{ writers };
        std::vector<std::jthread> threads;
        for (int k = 0; k < writers; ++k)
            threads.emplace_back([&, k] {
                // Lengths of 100 to 107 frames tell the takes apart later. They are built before
                // the latch so that the saves start close together.
                auto const take = audio::stereo_buffer::from_mono(
                  channel(100 + static_cast<std::size_t>(k), 48000, 0.5f));
                start.arrive_and_wait();
                // Each thread writes just its own element of a vector that is already full size,
                // so no lock is needed.
                written[static_cast<std::size_t>(k)] =
                  save_audio_to_free_name(take, "Guitar.wav", { folder.path() });
            });
    }
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), std::size_t{ writers });
    for (int k = 0; k < writers; ++k) {
        auto const& path = written[static_cast<std::size_t>(k)];
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(fs::path{ path }.parent_path(), folder.path());
        // The length ties each returned path to its own writer, which distinct names alone would
        // not prove.
        EXPECT_EQ(zan::test::probe(path).frames, 100 + k) << path;
    }
    EXPECT_EQ(zan::test::read_bytes(folder.file("Guitar.wav")), "an older file");
    // Eight takes plus the older file make nine entries.
    EXPECT_EQ(folder.entries().size(), std::size_t{ writers + 1 });
}

TEST_F(save_audio_to_file_test, a_take_at_a_free_name_goes_to_the_first_folder_that_holds_it)
{
    auto const take = audio::stereo_buffer::from_mono(channel(4800, 48000, 0.5f));
    zan::test::write_bytes(folder.file("blocked"), "a file, not a folder");
    struct folder_case
    {
        std::vector<std::string> folders;
        bool size_limited;
        std::string expected; // empty: no folder takes it
    };
    // In order: missing parents are created, an unusable folder is passed over for the next, a
    // lone unusable folder gives no path, and a 9644-byte take past the 1000-byte limit gives none
    // either.
    folder_case const cases[] = {
        { { "made/on/demand" }, false, "made/on/demand/Voice.wav" },
        { { "blocked/below", "second" }, false, "second/Voice.wav" },
        { { "blocked/below" }, false, "" },
        { { "third" }, true, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folders.front());
        // Also keeps the logged failures off a standard error that may be a
        // file past the lowered limit.
        zan::test::log_capture log;
        std::vector<fs::path> folders;
        for (auto const& f : c.folders)
            folders.push_back(folder.path() / f);
        std::string written;
        {
            // The optional lets one block serve both kinds of case, and the limit ends before the
            // result is probed.
            std::optional<zan::test::file_size_limit> limit;
            if (c.size_limited)
                limit.emplace(1000);
            written = save_audio_to_free_name(take, "Voice.wav", folders);
        }
        if (c.expected.empty()) {
            EXPECT_EQ(written, "");
            EXPECT_EQ(
              log.count("failed to write recording Voice.wav in " + folders.back().string() + ": "),
              1u);
            // A failed attempt may leave a folder it made, but nothing inside it.
            for (auto const& f : folders)
                EXPECT_TRUE(!fs::is_directory(f) || fs::is_empty(f)) << f;
            continue;
        }
        EXPECT_EQ(written, folder.file(c.expected));
        EXPECT_EQ(zan::test::probe(written).frames, 4800);
    }
}

} // namespace
} // namespace zan::model
