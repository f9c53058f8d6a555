#include "model/app/render.hpp"

#include "model/timeline/timeline_pick.hpp"
#include "playback/render.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/support/composer_store.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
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
        song = d;
        run(composer_loaded(d, (work() / "song.zan").string()));
        zan::test::step_until(
          loop,
          store(),
          [&] { return find_audio(app().audio_cache, audio) != nullptr; },
          "the tone");
    }

    // Opens the song again with the region of each track selected.
    void select_every_region()
    {
        auto d = song;
        auto picks = region_selection{};
        for (std::size_t t = 0; t < d.arrangement.track_order.size(); ++t)
            picks.regions = picks.regions.insert(pick_timeline(
              d.arrangement, d.editor.timeline.items, 0, static_cast<std::int64_t>(t), 0));
        d.editor.selection = picks;
        run(composer_loaded(d, (work() / "song.zan").string()));
    }

    void render(std::string const& base,
                std::uint64_t versions,
                render_what what = render_current_timeline{},
                int rate = file_rate)
    {
        auto settings = audio::settings{};
        settings.channels = 2;
        settings.sample_rate = rate;
        settings.bit_depth = 16;
        auto random = util::random_engine{ 3 };
        run(render_action{ start_render_action{ what,
                                                (work() / base).string(),
                                                ".wav",
                                                versions,
                                                5,
                                                settings,
                                                util::work_id::generate(random) } });
    }

    document_t song;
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

// Several files share one message: each report of a version moves it on by
// that version's share of what it stepped, each finished region file by its
// share of the files, and it goes once every file is written.
TEST_F(rendering_store, several_files_show_one_progress_that_fills_up_and_goes)
{
    // The song's second at 192 kHz is two chunks of 65536 frames and 60928
    // more.
    double const chunk = 65536.0 / 192000.0 / 3.0;
    double const rest = 60928.0 / 192000.0 / 3.0;
    struct row
    {
        char const* name;
        render_what what;
        std::uint64_t versions;
        int rate;
        std::vector<std::string> files;
        sf_count_t frames;
        std::string content;
        // Every report but the last of the last file shows the message.
        std::size_t shown;
        std::vector<double> steps;
        double last;
    };
    std::vector<row> const rows{
        { "versions",
          render_current_timeline{},
          3,
          192000,
          { "song_v1.wav", "song_v2.wav", "song_v3.wav" },
          192000,
          "Rendering 3 versions of " + (work() / "song").string() + "...",
          14,
          { 0.0, chunk, rest },
          1.0 },
        { "regions",
          render_selected_regions{},
          1,
          file_rate,
          { "song_1.wav", "song_2.wav" },
          file_rate,
          "Rendering 2 files...",
          5,
          { 0.0, 0.5 },
          0.5 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        if (std::holds_alternative<render_selected_regions>(r.what))
            select_every_region();
        std::vector<float> factors;
        watch = [&](composer_app const&, composer_app_action const& action) {
            if (auto const* m = std::get_if<messenger_action>(&action))
                if (auto const* shown = std::get_if<message>(m)) {
                    EXPECT_EQ(shown->content, r.content);
                    EXPECT_EQ(shown->type, message_type::cancellable_progress);
                    factors.push_back(shown->factor);
                }
        };
        auto const from = mark();
        render("song", r.versions, r.what, r.rate);
        watch = {};

        ASSERT_EQ(factors.size(), r.shown);
        EXPECT_EQ(factors.front(), 0.0f);
        EXPECT_TRUE(std::is_sorted(factors.begin(), factors.end()));
        EXPECT_NEAR(factors.back(), r.last, 1e-6);
        // The jobs run at once and their reports interleave, but each moves
        // the message by one of the steps.
        for (std::size_t k = 1; k < factors.size(); ++k) {
            auto const step = static_cast<double>(factors[k]) - factors[k - 1];
            EXPECT_TRUE(std::any_of(
              r.steps.begin(), r.steps.end(), [&](double s) { return std::abs(step - s) < 1e-6; }))
              << "step " << k << ": " << step;
        }
        EXPECT_EQ(reduced(from, { "message", "dismiss" }).back(),
                  "dismiss [render::" + (work() / "song").string() + "]");
        EXPECT_TRUE(app().messenger.messages.empty());
        EXPECT_TRUE(app().renders.requests.empty());
        for (auto const& file : r.files) {
            auto const [frames, loud] = sounding(work() / file);
            EXPECT_EQ(frames, r.frames) << file;
            EXPECT_GT(loud, r.frames * 9 / 10) << file;
        }
    }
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
