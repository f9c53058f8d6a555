#include "model/app/save_audio_to_file.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_size_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::ThrowsMessage;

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
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(save_audio_to_file_test, failed_write_keeps_previous_file)
{
    auto path = folder.file("take.wav");
    zan::test::write_bytes(path, "the earlier take");
    {
        zan::test::file_size_limit limit{ 1000 };
        EXPECT_THAT(
          [&] {
              save_audio_to_file(audio::stereo_buffer::from_mono(channel(48000, 48000, 0.5f)),
                                 local_file_path{ path });
          },
          ThrowsMessage<std::runtime_error>(HasSubstr(path)));
    }
    EXPECT_EQ(zan::test::read_bytes(path), "the earlier take");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{ "take.wav" });
}

} // namespace
} // namespace zan::model
