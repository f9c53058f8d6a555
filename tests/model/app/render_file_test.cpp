#include "model/app/render.hpp"

#include "playback/render.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/support/composer_store.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace zan::model::test {
namespace {

constexpr int file_rate = 8000;

// The composer's store rendering with the playback layer, over a document of
// one section of 2 beats (1 s at 120 bpm) whose two tracks each play a
// region of 1 s over a tone written to a real file.
class rendering_store : public composer_store
{
  protected:
    rendering_store()
    {
        renderer = playback::offline_file_renderer();
        auto const tone = (work() / "tone.wav").string();
        zan::test::write_sound(tone,
                               zan::test::tone(file_rate, 2, file_rate),
                               2,
                               file_rate,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        auto d = composer_document(1, 2, 1);
        auto const audio = audio_file_id::generate(d.arrangement.generator);
        d.arrangement.audio_files = d.arrangement.audio_files.set(audio, local_file_path{ tone });
        d.arrangement.audio_file_order = d.arrangement.audio_file_order.push_back(audio);
        auto const section = d.arrangement.timeline[0];
        d.arrangement.sections = d.arrangement.sections.update(section, [&](model::section s) {
            for (auto const& t : d.arrangement.track_order)
                s.regions = s.regions.update(t, [&](lane l) {
                    return l.update(0, [&](region r) {
                        r.audio_id = audio;
                        return r;
                    });
                });
            return s;
        });
        d.editor = reset_editor(editor{}, d.arrangement);
        run(composer_loaded(d, (work() / "song.zan").string()));
        zan::test::step_until(
          loop,
          store(),
          [&] { return find_audio(app().audio_cache, audio) != nullptr; },
          "the tone");
    }

    void render(std::string const& base, std::uint64_t versions)
    {
        auto settings = audio::settings{};
        settings.channels = 2;
        settings.sample_rate = file_rate;
        settings.bit_depth = 16;
        auto random = util::random_engine{ 3 };
        run(render_action{ start_render_action{ render_current_timeline{},
                                                (work() / base).string(),
                                                ".wav",
                                                versions,
                                                5,
                                                settings,
                                                util::work_id::generate(random) } });
    }
};

// Frames of the file and of its left channel above silence; -1 when it
// cannot be read.
std::pair<sf_count_t, sf_count_t> sounding(std::filesystem::path const& file)
{
    auto info = SF_INFO{};
    auto* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f)
        return { -1, -1 };
    auto samples = std::vector<float>(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    sf_count_t loud = 0;
    for (std::size_t k = 0; k < samples.size(); k += static_cast<std::size_t>(info.channels))
        loud += std::abs(samples[k]) > 1e-3f ? 1 : 0;
    return { info.frames, loud };
}

TEST_F(rendering_store, a_document_renders_to_a_real_file_and_its_message_goes)
{
    auto const from = mark();
    render("song", 1);
    auto const [frames, loud] = sounding(work() / "song.wav");
    EXPECT_EQ(frames, file_rate);
    // The tone sounds all through, but where a sine crosses zero.
    EXPECT_GT(loud, file_rate * 9 / 10);
    auto const shown = reduced(from, { "message", "dismiss" });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(),
              "message cancellable_progress [render::" + (work() / "song").string() +
                "] Rendering " + (work() / "song").string() + "... 0.000000");
    EXPECT_EQ(shown.back(), "dismiss [render::" + (work() / "song").string() + "]");
    EXPECT_TRUE(app().messenger.messages.empty());
    EXPECT_TRUE(app().renders.requests.empty());
    EXPECT_TRUE(logs.contains("success rendering file: " + (work() / "song.wav").string()));
}

// A version that cannot write its file fails alone; the request ends with
// its error once the other is written.
TEST_F(rendering_store, a_version_that_cannot_write_fails_the_request_with_its_reason)
{
    auto const blocked = work() / "song_v2.wav";
    std::filesystem::create_directory(blocked);
    render("song", 2);
    EXPECT_EQ(sounding(work() / "song_v1.wav").first, file_rate);
    ASSERT_EQ(app().messenger.messages.size(), 1u);
    auto const& shown = app().messenger.messages[0];
    EXPECT_EQ(shown.type, message_type::error);
    EXPECT_EQ(shown.content,
              "Error while rendering file: (" + blocked.string() + "): error while opening file '" +
                blocked.string() + "': is a directory");
    EXPECT_TRUE(app().renders.requests.empty());
}

} // namespace
} // namespace zan::model::test
