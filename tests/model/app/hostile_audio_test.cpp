// Audio entries of bundles made to exhaust memory, read in a child whose
// memory and time are capped: each reader refuses them naming the entry,
// while real audio of some size still loads.
#include "model/app/audio_cache_service.hpp"
#include "model/app/collect_destinations.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/capped_child.hpp"
#include "tests/support/zero_zip.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/random_engine.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;

// The cap of 512 MiB lies well below the 1536 MiB that the hostile entry unpacks to, so a reader
// that unpacked it into memory could not finish, while the 16 MiB of the real file fit.
constexpr std::size_t audio_room = std::size_t{ 512 } << 20;
constexpr unsigned audio_seconds = 20;

class hostile_audio : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!zan::test::address_space_can_be_capped)
            GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address cap";
    }

    // Runs the work in a child process, so running out of memory ends the child and not the test
    // program. The text is "ok: " and the result when the work returns, or "error: " and the
    // message when it throws. A signal other than 0 means the child was killed instead of
    // refusing.
    static std::string capped(std::function<std::string()> const& work)
    {
        auto const outcome = zan::test::run_capped(work, audio_room, audio_seconds);
        EXPECT_EQ(outcome.signal, 0);
        return outcome.text;
    }

    zan::test::temp_folder folder;
};

TEST_F(hostile_audio, a_bundled_entry_of_gigabytes_of_zeros_is_refused_by_each_reader)
{
    auto const bundle = folder.path() / "bomb.zip";
    zan::test::write_zero_zip(bundle, "zeros.wav", 1536);
    auto const refusal = "error: zeros.wav in " + bundle.string() + " is too large";
    bundled_file_path const entry{ bundle.string(), "zeros.wav" };

    // A load that went through would answer "ok: loaded" and so fail the comparison.
    EXPECT_EQ(capped([&] {
                  load_local_audio(entry);
                  return std::string{ "loaded" };
              }),
              refusal);

    // Collecting compares the entry with a file already at its destination.
    auto const collected = folder.path() / "doc" / "collected";
    fs::create_directories(collected);
    zan::test::write_bytes((collected / "zeros.wav").string(), std::string(1000, '\0'));
    // Grows the file to the entry's full unpacked size, so that a difference in length cannot
    // settle the comparison before the contents are looked at.
    fs::resize_file(collected / "zeros.wav", std::uintmax_t{ 1536 } << 20);
    EXPECT_EQ(capped([&] {
                  util::random_engine engine{ 5 };
                  auto const id = audio_file_id::generate(engine);
                  persist::map<audio_file_id, audio_file_path> files;
                  files = files.set(id, entry);
                  return collect_destinations(files, folder.path() / "doc").at(id).second.path;
              }),
              refusal);
}

TEST_F(hostile_audio, a_real_silent_wav_inside_a_bundle_loads)
{
    // 16 MiB of silence compresses far past the ratio refused above 64 MiB.
    auto const wav = folder.path() / "silence.wav";
    // 8 Mi frames of one channel at 2 bytes a sample make the 16 MiB.
    long const frames = 8L << 20;
    zan::test::write_sound(wav.string(),
                           std::vector<float>(static_cast<std::size_t>(frames), 0.0f),
                           1,
                           44100,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto const bundle = folder.path() / "quiet.zip";
    zan::test::write_zip(bundle, { { "silence.wav", zan::test::read_bytes(wav.string()) } });
    // Guards the premise: the bundle must really be more than 100 times smaller than the sound in
    // it.
    EXPECT_GT(fs::file_size(wav), fs::file_size(bundle) * 100);
    EXPECT_EQ(
      capped([&] {
          auto const audio = load_local_audio(bundled_file_path{ bundle.string(), "silence.wav" });
          // A missing buffer counts as 0 frames and fails the comparison, rather than crashing the
          // child.
          return std::to_string(audio ? static_cast<long>(audio->frames()) : 0L);
      }),
      "ok: " + std::to_string(frames));
}

} // namespace
} // namespace zan::model
