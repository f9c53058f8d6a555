/*
 * Renders small songs to real files in temporary folders through a store and a worker pool, then
 * checks the files, the messages and the log. A test builds an arrangement and passes it to
 * render_song or render_regions, which fill the harness's document, editor and cache and dispatch
 * one request. It then calls finish, which joins the workers and applies their reports on the
 * test's thread; before that, files and messages may still be incomplete. The cancelling test
 * holds a worker between two reports to act at a known point. The cached sounds have a constant
 * level, so exact frame positions and counts can be asserted.
 */
#include "playback/render.hpp"

#include "audio/processors/buffer_reader.hpp"

#include "model/edit/take_regions.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/playback/render_fixture.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zan::playback {
namespace {

using test::rate;
using test::read_file;
using test::render_harness;
using test::render_settings;

// The work id of every request of these tests.
util::work_id expected_work_id()
{
    // A fresh engine with a fixed seed gives the same id on every call, so a test can compare
    // against a new call instead of keeping the id it sent.
    auto random = util::random_engine{ 1234u };
    return util::work_id::generate(random);
}

// One section of `beats` at 120 bpm holding a region of `seconds` at beat 1
// (0.5 s) over audio 1 on track 1, which plays on the left only.
model::arrangement one_region_song(double beats, double seconds)
{
    // At 120 bpm a beat is 0.5 s, or 24000 frames at 48 kHz: 6 beats with a region of 1 s give
    // 144000 frames that sound from 24000 up to 72000.
    auto doc = model::test::document{};
    auto r = test::sound_region(10, 1.0, seconds, 1);
    auto const s =
      doc.add_section(1, beats, model::lanes{ { test::track_id_of(1), model::lane{ r } } });
    auto const f = doc.add_form(1);
    doc.start(f, s, 1.0f);
    doc.a.timeline = { s };
    doc.a = test::with_track(doc.a, 1);
    // The document needs no details of the audio file here; the samples come from the cache entry
    // with the same id.
    doc.a.audio_files = doc.a.audio_files.set(test::id<model::audio_file_id>(1), {});
    // Output 0 alone leaves the right channel silent, which shows that the render follows the
    // track's routing.
    doc.a.tracks = doc.a.tracks.update(test::track_id_of(1), [](model::track t) {
        t.audio_outputs = { 0 };
        return t;
    });
    return doc.a;
}

model::audio_cache song_cache()
{
    // At 8 s the sounds are longer than the regions laid over them by one_region_song and
    // three_regions, so those regions end by their own length and not for want of audio.
    return test::cache_of(
      { { 1, test::level_sound(8 * rate, 0.25f) }, { 2, test::level_sound(8 * rate, 0.25f) } });
}

// Renders `count` versions of `a` to `base` (WAV files unless told otherwise) over the songs'
// audio, with default playback parameters: the source is the editor's timeline, its
// selection on that timeline, or a draw of so many seconds.
void render_song(render_harness& h,
                 unsigned long count,
                 std::string const& base,
                 model::arrangement const& a,
                 model::render_source const& source,
                 std::uint32_t seed,
                 std::string const& extension = ".wav",
                 audio::settings const& settings = render_settings())
{
    // The harness's reducer reads document, editor and cache from the harness itself, so they are
    // filled in before the dispatch.
    h.document = a;
    // A cache that the test has already filled is kept; render_one_region relies on this to render
    // its own sound.
    if (h.cache.entries.size() == 0)
        h.cache = song_cache();
    // The type held by `source` picks the kind of render. Section ids keep this default and
    // replace the editor's timeline, a number of seconds asks for a drawn piece, and a pair asks
    // for a selection.
    auto what = model::render_what{ model::render_current_timeline{} };
    if (auto const* ids = std::get_if<persist::flex_vector<model::section_id>>(&source))
        h.editor.timeline.ids = *ids;
    else if (auto const* seconds = std::get_if<double>(&source))
        what = model::render_generated{ *seconds };
    else {
        // The selection is made on this very timeline, so both go into the editor together.
        auto const& [timeline, selection] =
          std::get<std::pair<model::timeline_state, model::selection>>(source);
        h.editor.timeline = timeline;
        h.editor.selection = selection;
        what = model::render_current_selection{};
    }
    // The seed travels with the request, which is what makes drawn versions repeatable.
    h.store.dispatch(model::render_action{ model::start_render_action{
      what, base, extension, count, seed, settings, expected_work_id() } });
}

// Renders each region of `selection` to its own file after `base`.
void render_regions(render_harness& h,
                    std::string const& base,
                    model::region_selection const& selection,
                    model::arrangement const& a,
                    model::audio_cache const& cache,
                    model::playback_params const& params)
{
    // Unlike render_song, this replaces the cache even with an empty one, so a test can render
    // with no audio loaded.
    h.document = a;
    h.cache = cache;
    h.editor.selection = selection;
    h.editor.player = params;
    h.store.dispatch(
      model::render_action{ model::start_render_action{ model::render_selected_regions{},
                                                        base,
                                                        ".wav",
                                                        1,
                                                        5,
                                                        render_settings(),
                                                        expected_work_id() } });
}

std::vector<float> factors_of(std::vector<model::message> const& messages)
{
    // Errors and infos carry no progress and are left out; the rest stay in the order in which the
    // store reduced them.
    auto f = std::vector<float>{};
    for (auto const& m : messages)
        if (m.type == model::message_type::cancellable_progress)
            f.push_back(m.factor);
    return f;
}

bool is_dismissal_of(model::messenger_action const& a, std::string const& id)
{
    // An action of another kind gives a null pointer and so counts as no dismissal.
    auto const* d = std::get_if<model::dismiss_message_by_id_action>(&a);
    return d && d->id == id;
}

TEST(render, a_file_is_stepped_in_chunks_of_65536_frames_and_reports_each)
{
    // The rows cover a length with a remainder, one of exactly a single chunk, and an empty one.
    struct row
    {
        char const* name;
        double beats;
        // Selection of no length on the timeline instead of the sequence.
        bool empty_selection;
        std::int64_t frames;
        // One report at 0 comes first, then one after each chunk with the frames done over the
        // total. A length of exactly one chunk gets no extra empty step, and an empty render
        // reports 0 again rather than dividing 0 by 0.
        std::vector<double> factors;
    };
    // 3 s at 48 kHz: 144000 = 65536 + 65536 + 12928 frames.
    row const rows[] = {
        { "three seconds", 6.0, false, 144000, { 0.0, 65536.0 / 144000, 131072.0 / 144000, 1.0 } },
        { "one chunk", 65536.0 / 24000, false, 65536, { 0.0, 1.0 } },
        { "nothing", 6.0, true, 0, { 0.0, 0.0 } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const dir = zan::test::temp_folder{};
        auto const base = dir.file("song");
        auto const a = one_region_song(r.beats, 1.0);
        auto source = model::render_source{ a.timeline };
        if (r.empty_selection)
            source = std::pair{ model::initial_timeline(util::random_engine{}, a, a.timeline),
                                model::selection{ model::time_selection{} } };
        // Declared before the harness, the capture is in place when the workers start and, as
        // locals are destroyed in reverse order, goes away after them.
        auto log = zan::test::log_capture{};
        auto h = render_harness{};
        render_song(h, 1, base, a, source, 7);
        h.finish();

        auto const factors = factors_of(h.messages());
        // Asserted first, because the loop below indexes both lists by the same k.
        ASSERT_EQ(factors.size(), r.factors.size());
        for (std::size_t k = 0; k < factors.size(); ++k)
            EXPECT_FLOAT_EQ(factors[k], static_cast<float>(r.factors[k])) << k;
        for (auto const& m : h.messages()) {
            EXPECT_EQ(m.content, "Rendering " + base + "...");
            EXPECT_EQ(m.id, "render::" + base);
            EXPECT_EQ(m.work_id, expected_work_id());
        }
        ASSERT_FALSE(h.actions.empty());
        // A render that succeeds ends by taking its progress message away, so the store is left
        // with none.
        EXPECT_TRUE(is_dismissal_of(h.actions.back(), "render::" + base));
        EXPECT_TRUE(h.store->messenger.messages.empty());
        EXPECT_TRUE(log.contains("success rendering file: " + base + ".wav"));

        auto const file = read_file(base + ".wav");
        EXPECT_EQ(file.frames, r.frames);
        // A lone version keeps the plain base name, without the _v1 suffix that several versions
        // get, and nothing else is left in the folder.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{ "song.wav" });
        // Only this row holds the whole region: the one-chunk file ends at frame 65536, before the
        // region's end at 72000, and the empty file has no samples to look at.
        if (r.frames == 144000) {
            // The region at 0.5 s sounds from exactly that frame: the
            // limiter's delay is not in the file.
            EXPECT_EQ(test::first_sounding_frame(file.channels[0]), rate / 2);
            // Exactly 1 s sounds, so the region neither loses its last frames nor gains a tail.
            EXPECT_EQ(test::sounding_frames(file.channels[0]), rate);
            EXPECT_EQ(test::sounding_frames(file.channels[1]), 0);
        }
    }
}

TEST(render, no_versions_post_nothing)
{
    auto const dir = zan::test::temp_folder{};
    auto const a = one_region_song(6.0, 1.0);
    auto h = render_harness{};
    render_song(h, 0, dir.file("song"), a, a.timeline, 7);
    h.finish();
    // Not even a dismissal is sent, since there was no progress message to take away.
    EXPECT_TRUE(h.actions.empty());
    EXPECT_TRUE(dir.entries().empty());
}

// Three versions of a piece drawn for 12 s from an endless form whose
// regions play at random.
struct versions
{
    versions()
    {
        auto doc = test::two_sections{ 1.5, 50.0f };
        doc.endless();
        arrangement = doc.doc.a;
        // The 12.0 is a double, so render_song takes it as a draw of 12 s; the seed 42 is used
        // again below to work out the engine of version 2.
        render_song(h, 3, base(), arrangement, 12.0, 42);
        h.finish();
    }

    std::string base() const { return dir.file("song"); }
    std::string file(int n) const { return base() + "_v" + std::to_string(n) + ".wav"; }

    // Declared before the harness and so destroyed after it: the folder outlives the worker pool
    // that writes into it.
    zan::test::temp_folder dir;
    model::arrangement arrangement;
    render_harness h;
};

TEST(render, the_same_seed_gives_the_same_files_and_each_version_its_own_engine)
{
    // The two runs use different folders and two threads each, so equal bytes also show that
    // neither the path nor the order in which jobs finish gets into a file.
    auto const first = versions{};
    auto const again = versions{};
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(zan::test::read_bytes(first.file(n)) == zan::test::read_bytes(again.file(n)))
          << n;
    EXPECT_FALSE(zan::test::read_bytes(first.file(1)) == zan::test::read_bytes(first.file(2)));
    EXPECT_FALSE(zan::test::read_bytes(first.file(2)) == zan::test::read_bytes(first.file(3)));

    // Version 2 plays with an engine seeded by the second output of the
    // standard generator seeded with the request's seed.
    auto seeds = std::mt19937{ 42 };
    // Skips the first output, which belongs to version 1.
    seeds();
    auto const second = static_cast<std::uint32_t>(seeds());
    auto const dir = zan::test::temp_folder{};
    auto settings = render_settings();
    // When render_file is called directly, the output path is the device of the settings.
    settings.device = dir.file("alone.wav");
    // Runs on the test's own thread, without pool or store, and ignores the reports: the engine's
    // seed alone has to account for what version 2 contains.
    render_file(
      model::render_job{
        first.arrangement, song_cache(), {}, 12.0, settings, util::random_engine{ second } },
      [](model::render_report) {},
      {});
    EXPECT_TRUE(zan::test::read_bytes(settings.device) == zan::test::read_bytes(first.file(2)));
}

// Versions drawn for longer than the form plays stop at its end, and the
// request says so once they are written: their length and why.
TEST(render, versions_that_meet_the_forms_end_say_how_long_they_came_out)
{
    auto const dir = zan::test::temp_folder{};
    auto const base = dir.file("song");
    auto h = render_harness{};
    // One section of 4 beats at 120 bpm, then the end: every draw is 2 s.
    render_song(h, 2, base, one_region_song(4.0, 1.0), 30.0, 7);
    h.finish();
    // 4 beats are 2 s, so each file has 96000 frames instead of the 1440000 that 30 s would take.
    for (auto const* version : { "_v1.wav", "_v2.wav" })
        EXPECT_EQ(read_file(base + version).frames, 2 * rate) << version;
    // The progress message is gone by now and a single info stands for both versions, not one for
    // each.
    ASSERT_EQ(h.store->messenger.messages.size(), 1u);
    auto const& said = h.store->messenger.messages[0];
    EXPECT_EQ(said.type, model::message_type::info);
    EXPECT_EQ(said.content,
              "Rendered, but shorter than asked: All 2 versions of " + base +
                " are 2.0 s long, not 30.0 s, because the form reaches its end. Sections and "
                "tracks › Connect current timeline joins the timeline's sections in the form.");
}

TEST(render, versions_share_one_progress_message_that_fills_up_and_goes)
{
    auto const v = versions{};
    auto const messages = v.h.messages();
    ASSERT_FALSE(messages.empty());
    for (auto const& m : messages) {
        EXPECT_EQ(m.type, model::message_type::cancellable_progress);
        EXPECT_EQ(m.content, "Rendering 3 versions of " + v.base() + "...");
        EXPECT_EQ(m.id, "render::" + v.base());
        EXPECT_EQ(m.work_id, expected_work_id());
    }
    auto const factors = factors_of(messages);
    // The jobs run on two threads and their reports interleave, yet the shared progress must not
    // step back.
    EXPECT_TRUE(std::is_sorted(factors.begin(), factors.end()));
    EXPECT_FLOAT_EQ(factors.front(), 0.0f);
    EXPECT_FLOAT_EQ(factors.back(), 1.0f);
    EXPECT_TRUE(is_dismissal_of(v.h.actions.back(), "render::" + v.base()));
    EXPECT_TRUE(v.h.store->messenger.messages.empty());
}

TEST(render, cancelling_stops_every_job_leaves_no_file_and_freezes_the_message)
{
    // Held at the first report of the first job, before it opens its file,
    // or at its report after the first chunk, with the file half written.
    for (int held_post : { 1, 2 }) {
        SCOPED_TRACE(held_post);
        auto const dir = zan::test::temp_folder{};
        auto const base = dir.file("song");
        auto doc = test::two_sections{};
        auto log = zan::test::log_capture{};
        // With one thread the first job blocks the pool while it is held, so the other two cannot
        // start before the cancellation.
        auto h = render_harness{ 1 };
        // Set before the request is dispatched, because hold_at writes without taking the lock and
        // no worker may be reporting yet. Reports are counted over the whole harness, not per job.
        h.hold.hold_at(held_post);
        render_song(h, 3, base, doc.doc.a, doc.doc.a.timeline, 1);
        h.hold.wait_until_held();
        // Applies the reports made so far, which puts the progress message into the store; without
        // it there would be nothing at index 0 to cancel.
        h.loop.run();
        ASSERT_EQ(h.store->messenger.messages.size(), 1u);
        h.store.dispatch(model::cancel_at_index_action{ 0 });
        // Counted after the cancel action, so the one action expected on top of it is the message
        // that says the render is cancelled.
        auto const before = h.actions.size();
        // Has to come before finish, which would otherwise wait forever for the held worker.
        h.hold.release();
        h.finish();

        // The first cancelled report replaces the message; nothing after it
        // changes anything.
        ASSERT_EQ(h.actions.size(), before + 1);
        ASSERT_EQ(h.store->messenger.messages.size(), 1u);
        auto const& last = h.store->messenger.messages[0];
        EXPECT_EQ(last.type, model::message_type::error);
        EXPECT_EQ(last.content, "Rendering " + base + " is cancelled");
        EXPECT_EQ(last.id, "render::" + base);
        // This also covers the run held at the second report, where a half-written file existed
        // and had to be removed.
        EXPECT_TRUE(dir.entries().empty());
        // The two jobs that were still waiting log their cancellation as well, although they never
        // got to write.
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(log.contains("cancelled rendering file (" + base + "_v" +
                                     std::to_string(n) + ".wav)"))
              << n;
        EXPECT_FALSE(log.contains("success rendering file"));
    }
}

TEST(render, a_version_that_cannot_open_its_file_fails_alone)
{
    auto const dir = zan::test::temp_folder{};
    auto const base = dir.file("song");
    auto const blocked = base + "_v2.wav";
    // A directory under the name of version 2 makes the opening fail for any user, while missing
    // permissions would not stop root.
    std::filesystem::create_directory(blocked);
    auto const a = one_region_song(6.0, 1.0);
    auto log = zan::test::log_capture{};
    auto h = render_harness{};
    render_song(h, 3, base, a, a.timeline, 1);
    h.finish();

    EXPECT_EQ(read_file(base + "_v1.wav").frames, 144000);
    EXPECT_EQ(read_file(base + "_v3.wav").frames, 144000);
    auto const reason = "error while opening file '" + blocked + "': is a directory";
    // The single message left is the error: the two versions that succeed neither dismiss it nor
    // add one of their own.
    ASSERT_EQ(h.store->messenger.messages.size(), 1u);
    EXPECT_EQ(h.store->messenger.messages[0].type, model::message_type::error);
    EXPECT_EQ(h.store->messenger.messages[0].content,
              "Error while rendering file: (" + blocked + "): " + reason);
    EXPECT_TRUE(log.contains("error rendering file (" + blocked + "): " + reason));
}

TEST(render, a_file_size_limit_hit_while_writing_or_completing_fails_the_render_and_leaves_no_file)
{
    struct row
    {
        char const* extension;
        // A share of the size of the complete file, not a number of bytes.
        double limit;
    };
    // Half way through; and the last bytes, which a FLAC file only writes
    // when it is completed.
    row const rows[] = { { ".wav", 0.5 }, { ".wav", 0.999 }, { ".flac", 0.999 } };
    auto const a = one_region_song(6.0, 1.0);
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string{ r.extension } + " at " + std::to_string(r.limit));
        auto const dir = zan::test::temp_folder{};
        // A first render without a limit gives the real size, which for a compressed format cannot
        // be worked out from the frame count.
        auto const whole = dir.file("whole");
        {
            auto h = render_harness{};
            render_song(h, 1, whole, a, a.timeline, 1, r.extension);
            h.finish();
        }
        auto const size = std::filesystem::file_size(whole + r.extension);

        auto const base = dir.file("song");
        auto const path = base + r.extension;
        auto log = zan::test::log_capture{};
        auto h = render_harness{};
        {
            // The limit covers the whole process and so the worker threads too. finish has to run
            // inside this scope, since the workers write while it waits, and the limit is lifted
            // before anything is checked. For the WAV, 144000 frames of 4 bytes make 576000 bytes
            // of samples: 0.5 stops it near 288000, and 0.999 cuts off only about the last 576.
            auto limit = zan::test::file_size_limit{ static_cast<rlim_t>(
              r.limit * static_cast<double>(size)) };
            render_song(h, 1, base, a, a.timeline, 1, r.extension);
            h.finish();
        }
        ASSERT_EQ(h.store->messenger.messages.size(), 1u);
        auto const& shown = h.store->messenger.messages[0];
        EXPECT_EQ(shown.type, model::message_type::error);
        // Only the beginning is compared; the reason after the last colon is left open.
        EXPECT_TRUE(shown.content.starts_with("Error while rendering file: (" + path +
                                              "): error while writing file '" + path + "': "))
          << shown.content;
        EXPECT_TRUE(log.contains("error rendering file (" + path + "): error while writing file"));
        EXPECT_FALSE(log.contains("success rendering file"));
        // The reference file is all that remains, so the partly written one was removed.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{ std::string{ "whole" } + r.extension });
    }
}

// Section 1 of 8 beats at 120 bpm: track 1 holds regions of 1 s at beat 0
// and 0.75 s at beat 4 over audio 1, track 2 one of 1.25 s at beat 0 over
// audio 2.
// A level of 0.25 for 4 s at `file_rate`.
audio::stereo_buffer level_at(int file_rate)
{
    // The length is given in frames, so 4 s take 176400 of them at 44100 Hz; the rate is then set
    // on both channels to match.
    auto b = test::level_sound(4 * static_cast<std::int64_t>(file_rate), 0.25f);
    b.left.sample_rate = b.right.sample_rate = file_rate;
    return b;
}

// The song of one region at 0.5 s sounding for 1 s of its 3 s, over
// `sound`, rendered with `settings` into the folder.
read_file render_one_region(zan::test::temp_folder const& dir,
                            render_harness& h,
                            audio::stereo_buffer const& sound,
                            audio::settings const& settings)
{
    auto const a = one_region_song(6.0, 1.0);
    // Filled before render_song, which would otherwise put in its own sounds.
    h.cache = test::cache_of({ { 1, sound } });
    render_song(h, 1, dir.file("song"), a, a.timeline, 7, ".wav", settings);
    h.finish();
    // Read after finish, when the file is complete. If there is no file, the result has -1 frames
    // and no channels.
    return read_file(dir.file("song") + ".wav");
}

TEST(render, at_every_rate_the_file_starts_with_the_timeline_and_keeps_its_end)
{
    // The region sounds from its exact frame on and at full level at once:
    // what is left out of the file is the limiter's delay at that rate.
    for (int file_rate : { 44100, 48000, 96000, 192000, 705600, 768000 }) {
        SCOPED_TRACE(file_rate);
        auto const dir = zan::test::temp_folder{};
        auto settings = render_settings();
        settings.sample_rate = file_rate;
        auto h = render_harness{};
        // The sound has the rate of the file, so no conversion blurs the edges of the region. The
        // highest rate here, 768000, is still accepted, while the next test sees 768001 refused.
        auto const file = render_one_region(dir, h, level_at(file_rate), settings);
        ASSERT_EQ(file.frames, 3 * file_rate);
        // At 44100 Hz the region starts at frame 22050, at 768000 Hz at frame 384000.
        EXPECT_EQ(test::first_sounding_frame(file.channels[0]), file_rate / 2);
        // 0.25 is 8192 / 32768, which 16 bits hold exactly, so a start at full level reads back
        // without rounding.
        EXPECT_FLOAT_EQ(file.channels[0][static_cast<std::size_t>(file_rate / 2)], 0.25f);
        EXPECT_EQ(test::sounding_frames(file.channels[0]), file_rate);
    }
}

TEST(render, audio_at_another_rate_is_converted_once_before_the_first_block)
{
    auto const dir = zan::test::temp_folder{};
    // The count is shared by the whole process and earlier tests may have raised it, so it is
    // compared with its value before the render and not with zero.
    auto const calls = audio::processors::buffer_reader::converter_calls();
    auto h = render_harness{};
    auto const file = render_one_region(dir, h, level_at(44100), render_settings());
    ASSERT_EQ(file.frames, 3 * rate);
    EXPECT_EQ(test::first_sounding_frame(file.channels[0]), rate / 2);
    EXPECT_EQ(test::sounding_frames(file.channels[0]), rate);
    // Frame 48000 lies in the middle of the region, which sounds from 24000 to 72000, away from
    // edges where converted audio may waver; the tolerance allows for the conversion itself.
    EXPECT_NEAR(file.channels[0][rate], 0.25f, 1e-3f);
    EXPECT_EQ(audio::processors::buffer_reader::converter_calls(), calls);
}

TEST(render, a_rate_out_of_range_is_refused_with_an_error_and_writes_nothing)
{
    // Zero, a negative rate, the first value above the range, and the largest int, where even
    // doubling the rate would overflow an int.
    for (int file_rate : { 0, -48000, 768001, std::numeric_limits<int>::max() }) {
        SCOPED_TRACE(file_rate);
        auto const dir = zan::test::temp_folder{};
        auto settings = render_settings();
        settings.sample_rate = file_rate;
        auto log = zan::test::log_capture{};
        auto h = render_harness{};
        // The sound itself has a normal rate, so the refusal can only come from the settings. The
        // returned file is ignored because none is written.
        render_one_region(dir, h, level_at(rate), settings);

        ASSERT_EQ(h.store->messenger.messages.size(), 1u);
        EXPECT_EQ(h.store->messenger.messages[0].type, model::message_type::error);
        EXPECT_EQ(h.store->messenger.messages[0].content,
                  "Error while rendering file: (" + dir.file("song") +
                    ".wav): unsupported sample rate: " + std::to_string(file_rate) + " Hz");
        EXPECT_TRUE(dir.entries().empty());
        EXPECT_FALSE(log.contains("success rendering file"));
    }
}

struct three_regions
{
    three_regions()
    {
        auto doc = model::test::document{};
        auto r1 = test::sound_region(11, 0.0, 1.0, 1);
        auto r2 = test::sound_region(12, 4.0, 0.75, 1);
        auto r3 = test::sound_region(13, 0.0, 1.25, 2);
        // A draw of the timeline would never play this region, yet rendered by itself it must
        // sound.
        r1.probability = 0.0f;
        auto const s =
          doc.add_section(1,
                          8.0,
                          model::lanes{ { test::track_id_of(1), model::lane{ r1, r2 } },
                                        { test::track_id_of(2), model::lane{ r3 } } });
        auto const f = doc.add_form(1);
        doc.start(f, s, 1.0f);
        doc.a.timeline = { s };
        doc.a = test::with_track(doc.a, 1);
        doc.a = test::with_track(doc.a, 2);
        for (std::uint64_t k : { 1, 2 })
            doc.a.audio_files = doc.a.audio_files.set(test::id<model::audio_file_id>(k), {});
        arrangement = doc.a;
        auto const items =
          model::initial_timeline(util::random_engine{}, arrangement, arrangement.timeline).items;
        // The pairs are the track and the place of the region in its lane: (0, 0) is r1, (0, 1) is
        // r2 and (1, 0) is r3.
        for (auto [track, index] : { std::pair{ 0, 0 }, { 0, 1 }, { 1, 0 } })
            selection.regions =
              selection.regions.insert(model::pick_timeline(arrangement, items, 0, track, index));
    }

    // The lengths of the regions in the order their files are numbered.
    std::vector<double> lengths_in_file_order() const
    {
        // The order comes from the picks that copy_regions returns, not from the order of
        // insertion above; each pick's id then finds the copy that holds its length in seconds.
        auto const [unused, regions, picks] = model::copy_regions(arrangement, selection);
        auto lengths = std::vector<double>{};
        for (auto const& p : picks)
            lengths.push_back(regions.at(p.region_id).duration_raw);
        return lengths;
    }

    model::arrangement arrangement;
    model::region_selection selection;
};

TEST(render_regions, each_region_alone_from_frame_zero_for_its_length_whatever_is_soloed)
{
    auto const doc = three_regions{};
    auto const dir = zan::test::temp_folder{};
    auto const base = dir.file("clip");
    auto params = model::playback_params{};
    // In playback this solo and mute would silence both regions of track 1, so hearing them shows
    // that neither setting is applied.
    params.solo = { test::track_id_of(2) };
    params.mute = { test::track_id_of(1) };
    // One thread renders the files one after another, which makes the progress steps below
    // predictable.
    auto h = render_harness{ 1 };
    render_regions(h, base, doc.selection, doc.arrangement, song_cache(), params);
    h.finish();

    auto const lengths = doc.lengths_in_file_order();
    ASSERT_EQ(lengths.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto const file = read_file(base + "_" + std::to_string(k + 1) + ".wav");
        // The lengths of 0.75, 1 and 1.25 s come to 36000, 48000 and 60000 frames, each below one
        // chunk of 65536.
        auto const frames = static_cast<std::int64_t>(std::llround(lengths[k] * rate));
        ASSERT_EQ(file.frames, frames);
        // Sounding from the first frame to the last, its probability of 0
        // and the document's solo and mute notwithstanding.
        // At full level from its first frame.
        EXPECT_FLOAT_EQ(file.channels[0][0], 0.25f);
        EXPECT_FLOAT_EQ(file.channels[0][193], 0.25f);
        // The last frame only has to be above the threshold that first_sounding_frame uses for
        // silence; its exact level is left open.
        EXPECT_GT(std::abs(file.channels[0].back()), 1e-6f);
    }
    auto const factors = factors_of(h.messages());
    auto distinct = factors;
    // Removes neighbouring repeats, which leaves one value per step. No factor of 1 is among them:
    // after 2/3 the message is dismissed.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    ASSERT_EQ(distinct.size(), 3u);
    EXPECT_FLOAT_EQ(distinct[0], 0.0f);
    EXPECT_FLOAT_EQ(distinct[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(distinct[2], 2.0f / 3);
    for (auto const& m : h.messages()) {
        EXPECT_EQ(m.content, "Rendering 3 files...");
        EXPECT_EQ(m.id, "render::" + base);
    }
    EXPECT_TRUE(is_dismissal_of(h.actions.back(), "render::" + base));
}

TEST(render_regions, a_region_whose_audio_is_not_loaded_is_neither_rendered_nor_counted)
{
    auto const doc = three_regions{};
    for (auto const& state : { model::audio_data{ model::audio_data_loading{} },
                               model::audio_data{ model::audio_data_error{ "no such file" } },
                               model::audio_data{ model::audio_data_none{} } }) {
        SCOPED_TRACE(state.index());
        auto const dir = zan::test::temp_folder{};
        auto const base = dir.file("clip");
        auto cache = song_cache();
        // Audio 2 is used by one region only, the one on track 2, so the two over audio 1 remain.
        cache.entries = cache.entries.set(test::id<model::audio_file_id>(2),
                                          model::audio_cache_entry{ {}, state });
        auto h = render_harness{};
        render_regions(h, base, doc.selection, doc.arrangement, cache, {});
        h.finish();

        auto entries = dir.entries();
        // Two workers may finish in either order and a folder listing promises none, so the names
        // are sorted before the comparison.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{ "clip_1.wav", "clip_2.wav" }));
        // The count is of the files really rendered, 2, not of the 3 selected regions.
        for (auto const& m : h.messages())
            EXPECT_EQ(m.content, "Rendering 2 files...");
        EXPECT_TRUE(is_dismissal_of(h.actions.back(), "render::" + base));
    }
}

TEST(render_regions, nothing_renderable_posts_nothing)
{
    auto const doc = three_regions{};
    auto const dir = zan::test::temp_folder{};
    auto h = render_harness{};
    // The empty cache leaves all three regions without audio.
    render_regions(h, dir.file("clip"), doc.selection, doc.arrangement, {}, {});
    h.finish();
    // Leaving out every region is no error: the request ends without a message of any kind.
    EXPECT_TRUE(h.actions.empty());
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
} // namespace zan::playback
