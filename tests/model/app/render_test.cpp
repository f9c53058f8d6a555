/*
 * Checks how a render request names its files, is planned into one job per file, and is followed
 * through the store until its closing message, without any sound being rendered. The naming and
 * plan tests call the functions directly and compare what they return. The store tests load a
 * document through open(), run a render_action, and let scripted_renderer answer each job with a
 * fixed list of reports. They then compare the actions logged since a mark, the messages left over
 * and the requests still held. The requests started here share one work id, so a test can look its
 * own request up.
 */
#include "model/app/render.hpp"

#include "model/timeline/timeline_pick.hpp"
#include "tests/model/app/support/composer_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zan::model::test {
namespace {

util::work_id render_work_id()
{
    // The engine starts from the same seed on each call, so each call gives the same id. The tests
    // rely on this to find a request they started without keeping its id.
    auto random = util::random_engine{ 99 };
    return util::work_id::generate(random);
}

// Builds a request at 8000 Hz whose seed is 42; the plan test seeds its own generator with the
// same number to predict the engines of the jobs.
start_render_action render_of(render_what what, std::string base, std::uint64_t versions = 1)
{
    auto settings = audio::settings{};
    settings.sample_rate = 8000;
    return start_render_action{ what, std::move(base), ".wav",          versions,
                                42,   settings,        render_work_id() };
}

// A renderer that reports what its script says for every job, in order,
// and keeps the files it was asked for.
struct scripted_renderer
{
    // Read by the jobs without the mutex, so it may be replaced between runs but not while one is
    // going on.
    std::vector<render_report> script;
    // Guards files, since the jobs of one request may call the renderer at the same time.
    std::mutex mutex;
    // Holds the order in which jobs got the mutex, which need not be the order of their versions.
    std::vector<std::string> files;

    file_renderer get()
    {
        // Captures this, not a copy of the script: the object has to outlive the renderer and stay
        // where it is, and a script assigned after get() is what the next job plays.
        return { [this](render_job const& job,
                        std::function<void(render_report)> const& report,
                        util::cancellation_token const&) {
            {
                // The inner block releases the mutex before the reports go out, so one job's
                // reports do not hold up another job.
                auto lock = std::lock_guard{ mutex };
                files.push_back(job.settings.device);
            }
            for (auto const& r : script)
                report(r);
        } };
    }
};

class render_store : public composer_store
{
  protected:
    // Opens a document with the store rendering through `with`.
    void open(std::optional<file_renderer> with)
    {
        // The renderer is put in place before the document is loaded; std::nullopt leaves the
        // store without one.
        renderer = std::move(with);
        run(composer_loaded(composer_document(2, 2, 1)));
    }

    scripted_renderer scripted;
};

// The index counts from zero and the name from one, padded with zeros to the digits of the count:
// index 0 of 12 gives _v01, index 99 of 100 gives _v100. A count of 0 or 1 adds no suffix.
TEST(render_names, versions_are_numbered_to_the_width_of_their_count_and_regions_from_one)
{
    struct row
    {
        std::uint64_t index;
        std::uint64_t count;
        char const* expected;
    };
    row const rows[] = {
        { 0, 0, "/out/song.wav" },        { 0, 1, "/out/song.wav" },
        { 0, 9, "/out/song_v1.wav" },     { 8, 9, "/out/song_v9.wav" },
        { 0, 10, "/out/song_v01.wav" },   { 9, 10, "/out/song_v10.wav" },
        { 0, 12, "/out/song_v01.wav" },   { 11, 12, "/out/song_v12.wav" },
        { 0, 100, "/out/song_v001.wav" }, { 99, 100, "/out/song_v100.wav" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(get_rendered_file_path("/out/song", ".wav", r.index, r.count), r.expected)
          << r.index << " of " << r.count;
    // Without a count the number goes into the name as it is, neither raised by one nor padded.
    EXPECT_EQ(get_rendered_file_path("/out/clip", ".wav", 1), "/out/clip_1.wav");
    EXPECT_EQ(get_rendered_file_path("/out/clip", ".flac", 12), "/out/clip_12.flac");
}

// Each version renders the document with the editor's playback parameters
// and an engine of its own: the j-th output of the standard generator seeded
// with the request's seed.
TEST(render_plan, versions_take_the_source_asked_for_and_an_engine_each)
{
    auto const d = composer_document(2, 2, 1);
    auto e = d.editor;
    e.player.solo = { d.arrangement.track_order[1] };
    auto const seconds = render_source{ 12.5 };
    auto const timeline = render_source{ e.timeline.ids };
    auto const on_timeline = render_source{ std::pair{ e.timeline, e.selection } };
    struct row
    {
        render_what what;
        // Only refers to the source, so the sources are named locals that outlive the loop.
        render_source const& source;
        double asked; // a fresh draw's length, which its files are held to
    };
    for (auto const& r : { row{ render_current_timeline{}, timeline, 0.0 },
                           row{ render_current_selection{}, on_timeline, 0.0 },
                           row{ render_generated{ 12.5 }, seconds, 12.5 } }) {
        SCOPED_TRACE(r.what.index());
        auto const plan = plan_render(render_of(r.what, "/out/song", 3), d.arrangement, e, {});
        // The first two numbers are the files expected as versions and as regions; a request for
        // versions leaves the second at 0 and is labelled with its base path.
        auto expected = render_request{ 3, 0, "render::/out/song", "/out/song" };
        expected.asked = r.asked;
        EXPECT_EQ(plan.request, expected);
        ASSERT_EQ(plan.jobs.size(), 3u);
        // Made anew for each row and drawn from once per job in order, so job 0 is compared with
        // the first output of seed 42, job 1 with the second and job 2 with the third.
        auto seeds = std::mt19937{ 42 };
        for (std::size_t j = 0; j < 3; ++j) {
            auto const& job = plan.jobs[j];
            EXPECT_EQ(job.settings.device, "/out/song_v" + std::to_string(j + 1) + ".wav");
            EXPECT_EQ(job.settings.sample_rate, 8000);
            EXPECT_TRUE(job.engine == util::random_engine{ static_cast<std::uint32_t>(seeds()) })
              << j;
            EXPECT_TRUE(job.source == r.source);
            EXPECT_TRUE(job.params == e.player);
            EXPECT_TRUE(job.document == d.arrangement);
        }
    }
    // Zero versions is accepted and gives a plan without jobs instead of an error.
    EXPECT_TRUE(
      plan_render(render_of(render_current_timeline{}, "/out/song", 0), d.arrangement, e, {})
        .jobs.empty());
}

// One file per selected region whose audio is decoded, numbered from 1,
// each a document of its own that plays the region alone, whatever the
// open document solos or mutes.
TEST(render_plan, regions_render_alone_and_only_with_their_audio_loaded)
{
    auto d = composer_document(1, 3, 1);
    auto const a1 = audio_file_id::generate(d.arrangement.generator);
    auto const a2 = audio_file_id::generate(d.arrangement.generator);
    auto const& order = d.arrangement.track_order;
    auto const section = d.arrangement.timeline[0];
    d.arrangement.sections = d.arrangement.sections.update(section, [&](model::section s) {
        for (std::size_t t = 0; t < order.size(); ++t)
            s.regions = s.regions.update(order[t], [&](lane l) {
                return l.update(0, [&](region r) {
                    // Tracks 0 and 2 play a1 and track 1 plays a2, so of the three regions
                    // selected below only the middle one lacks its samples.
                    r.audio_id = t == 1 ? a2 : a1;
                    // With a probability of 0 here, the 100 expected of each job below can only
                    // come from the plan.
                    r.probability = 0.0f;
                    return r;
                });
            });
        return s;
    });
    auto cache = audio_cache{};
    // An entry that holds a buffer counts as decoded, even an empty buffer; the loading entry for
    // a2 makes the plan pass over its region.
    cache.entries = cache.entries.set(
      a1, audio_cache_entry{ local_file_path{ "/a1.wav" }, audio::stereo_buffer{} });
    cache.entries = cache.entries.set(
      a2, audio_cache_entry{ local_file_path{ "/a2.wav" }, audio_data{ audio_data_loading{} } });
    auto e = reset_editor(editor{}, d.arrangement);
    // Solo is on the track that is left out and mute on one that is rendered, so carrying either
    // over into a job would silence it.
    e.player.solo = { order[1] };
    e.player.mute = { order[0] };
    auto picks = region_selection{};
    for (int t = 0; t < 3; ++t)
        picks.regions =
          picks.regions.insert(pick_timeline(d.arrangement, e.timeline.items, 0, t, 0));
    e.selection = picks;

    auto const plan =
      plan_render(render_of(render_selected_regions{}, "/out/clip"), d.arrangement, e, cache);
    // Three regions were picked but only two count, and the label gives the number of files rather
    // than a path.
    EXPECT_EQ(plan.request, (render_request{ 0, 2, "render::/out/clip", "2 files" }));
    ASSERT_EQ(plan.jobs.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        auto const& job = plan.jobs[k];
        SCOPED_TRACE(k);
        // Numbers go to the files that are made, not to the picks: tracks 0 and 2 become clip_1
        // and clip_2, with no gap for track 1.
        EXPECT_EQ(job.settings.device, "/out/clip_" + std::to_string(k + 1) + ".wav");
        EXPECT_TRUE(job.params.solo.empty());
        EXPECT_TRUE(job.params.mute.empty());
        ASSERT_FALSE(job.document.track_order.empty());
        auto const& lane_of = job.document.sections.at(job.document.timeline[0])
                                .regions.at(job.document.track_order[0]);
        ASSERT_EQ(lane_of.size(), 1u);
        EXPECT_EQ(lane_of[0].audio_id, a1);
        // The region is made certain to play and moved to the start of its own document, so its
        // file does not depend on chance or on where the region stood.
        EXPECT_EQ(lane_of[0].probability, 100.0f);
        EXPECT_EQ(lane_of[0].start_time, 0.0);
        // The open document was given no path for a1 in this test, so the path in the job's
        // document is the one from the cache entry.
        EXPECT_TRUE(job.document.audio_files.at(a1) ==
                    audio_file_path{ local_file_path{ "/a1.wav" } });
    }

    // A selection of time is not one of regions, and is refused even though the cache still holds
    // decoded audio.
    e.selection = time_selection{};
    // The inner catch checks the text and throws again, so that EXPECT_THROW still sees the
    // exception and checks its type.
    EXPECT_THROW(
      {
          try {
              plan_render(
                render_of(render_selected_regions{}, "/out/clip"), d.arrangement, e, cache);
          } catch (std::runtime_error const& error) {
              EXPECT_STREQ(error.what(), "Couldn't render files because regions weren't selected");
              throw;
          }
      },
      std::runtime_error);
}

// The request's progress is the store's while its jobs run: each report
// moves it on and shows it, the last one drops it and its message.
TEST_F(render_store, a_render_shows_its_progress_and_ends_when_its_files_are_done)
{
    // Each progress is an increment and not a position: 0.25 and then 0.75 add up to 1.0.
    scripted.script = {
        { .progress = 0.0 }, { .progress = 0.25 }, { .progress = 0.75 }, { .done = true }
    };
    open(scripted.get());
    std::vector<double> held;
    // Called once the action has been applied: the final report finds no request any more and adds
    // nothing to held.
    watch = [&](composer_app const& app, composer_app_action const& action) {
        if (std::holds_alternative<render_action>(action))
            if (auto const* r = app.renders.requests.find(render_work_id()))
                held.push_back(r->progress);
    };
    auto const from = mark();
    run(render_action{ render_of(render_current_timeline{}, "/out/song") });

    EXPECT_EQ(reduced(from, { "render" }),
              (std::vector<std::string>{ "render /out/song",
                                         "render report 0.000",
                                         "render report 0.250",
                                         "render report 0.750",
                                         "render report 0.000 done" }));
    EXPECT_EQ(reduced(from, { "message", "dismiss" }),
              (std::vector<std::string>{
                "message cancellable_progress [render::/out/song] Rendering /out/song... 0.000000",
                "message cancellable_progress [render::/out/song] Rendering /out/song... 0.250000",
                "message cancellable_progress [render::/out/song] Rendering /out/song... 1.000000",
                "dismiss [render::/out/song]" }));
    // Five render actions leave four values: the start and the first report both stand at 0, the
    // next two at 0.25 and 1.0, and the last has already dropped the request.
    EXPECT_EQ(held, (std::vector<double>{ 0.0, 0.0, 0.25, 1.0 }));
    EXPECT_TRUE(app().renders.requests.empty());
    EXPECT_TRUE(app().messenger.messages.empty());
    EXPECT_EQ(scripted.files, std::vector<std::string>{ "/out/song.wav" });
}

TEST_F(render_store, versions_share_one_message_that_fills_up_and_goes)
{
    // Each job adds 0.5 twice, and a third of that reaches the shared message, so six steps of 1/6
    // fill it. The 4 seconds reported equal the length asked for, so no note about a short render
    // takes the place of the dismissal.
    scripted.script = { { .progress = 0.0 },
                        { .progress = 0.5 },
                        { .progress = 0.5 },
                        { .done = true, .seconds = 4.0 } };
    open(scripted.get());
    std::vector<float> factors;
    watch = [&](composer_app const&, composer_app_action const& action) {
        if (auto const* m = std::get_if<messenger_action>(&action))
            if (auto const* shown = std::get_if<message>(m)) {
                EXPECT_EQ(shown->content, "Rendering 3 versions of /out/song...");
                EXPECT_EQ(shown->type, message_type::cancellable_progress);
                EXPECT_EQ(shown->work_id, render_work_id());
                factors.push_back(shown->factor);
            }
    };
    run(render_action{ render_of(render_generated{ 4.0 }, "/out/song", 3) });
    // Every report but the last shows where the request stands.
    ASSERT_EQ(factors.size(), 11u);
    // Three jobs with four reports each make 12, and the one that ends the request dismisses the
    // message instead of showing it, which leaves 11. The jobs may interleave, but as no report
    // takes progress away the factors never fall.
    EXPECT_TRUE(std::is_sorted(factors.begin(), factors.end()));
    EXPECT_FLOAT_EQ(factors.back(), 1.0f);
    EXPECT_EQ(reduced().back(), "dismiss [render::/out/song]");
    EXPECT_TRUE(app().renders.requests.empty());
    // Sorted because the jobs may have reached the renderer in any order.
    auto files = scripted.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(
      files,
      (std::vector<std::string>{ "/out/song_v1.wav", "/out/song_v2.wav", "/out/song_v3.wav" }));
}

// A fresh draw that met the form's end before the length asked says so once
// its files are done, in place of going without a word; one that lacks only
// a rounding of its length to frames goes as any other.
TEST_F(render_store, a_generated_render_shorter_than_asked_says_why_and_how_to_go_on)
{
    struct row
    {
        std::uint64_t versions;
        double seconds;
        char const* shown; // empty: the message goes
    };
    // Against the 30 s asked for, 8.0 and 12.5 are short and get the note, worded for several
    // versions or for one file. 29.995 lacks 5 ms and passes as full length, as does 30.0 itself.
    row const rows[] = {
        { 3,
          8.0,
          "Rendered, but shorter than asked: All 3 versions of /out/song are 8.0 s long, not "
          "30.0 s, because the form reaches its end. Sections and tracks › Connect current "
          "timeline joins the timeline's sections in the form." },
        { 1,
          12.5,
          "Rendered, but shorter than asked: /out/song is 12.5 s long, not 30.0 s, because the "
          "form reaches its end. Sections and tracks › Connect current timeline joins the "
          "timeline's sections in the form." },
        { 3, 29.995, "" },
        { 2, 30.0, "" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.versions << " of " << r.seconds << " s");
        scripted.script = { { .progress = 0.0 }, { .done = true, .seconds = r.seconds } };
        open(scripted.get());
        run(render_action{ render_of(render_generated{ 30.0 }, "/out/song", r.versions) });
        EXPECT_TRUE(app().renders.requests.empty());
        if (*r.shown == '\0') {
            EXPECT_TRUE(app().messenger.messages.empty());
            continue;
        }
        // The note carries the id that the progress message had, and it is the only message left,
        // so no progress stays on screen beside it.
        ASSERT_EQ(app().messenger.messages.size(), 1u);
        auto const& shown = app().messenger.messages[0];
        EXPECT_EQ(shown.type, message_type::info);
        EXPECT_EQ(shown.id, "render::/out/song");
        EXPECT_EQ(shown.content, r.shown);
    }
}

// A failed file ends the request with its error once every file is done; a
// cancelled one at once, and what its other jobs report later changes
// nothing.
TEST_F(render_store, a_failure_or_a_cancel_ends_the_request_with_its_message)
{
    struct row
    {
        char const* name;
        std::vector<render_report> script;
        std::uint64_t versions;
        std::string last;
    };
    // When both versions fail, the first error leaves the request waiting for the second file.
    // With a cancel, the progress and done that follow in the script, and whatever the other job
    // still sends, reach a request that is already gone.
    std::vector<row> const rows{
        { "failed",
          { { .progress = 0.0 }, { .error = "Error while rendering file: (x): disk full" } },
          2,
          "message error [render::/out/song] Error while rendering file: (x): disk full 0.000000" },
        { "cancelled",
          { { .progress = 0.0 }, { .cancelled = true }, { .progress = 0.5 }, { .done = true } },
          2,
          "message error [render::/out/song] Rendering /out/song is cancelled 0.000000" },
    };
    // Opened once for both rows; the renderer reads the script through its owner, so assigning a
    // new script in the loop is enough.
    open(scripted.get());
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        scripted.script = r.script;
        auto const from = mark();
        run(render_action{ render_of(render_current_timeline{}, "/out/song", r.versions) });
        auto const shown = reduced(from, { "message", "dismiss" });
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(
          shown.front(),
          "message cancellable_progress [render::/out/song] Rendering 2 versions of /out/song... "
          "0.000000");
        EXPECT_EQ(shown.back(), r.last);
        // Exactly one closing message, although both jobs play the same script and so both report
        // the error or the cancel.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), r.last), 1);
        EXPECT_TRUE(app().renders.requests.empty());
        ASSERT_EQ(app().messenger.messages.size(), 1u);
        // The error stays until it is dismissed, so it is cleared here to let the next row start
        // without messages.
        run(messenger_action{ dismiss_all_action{} });
    }
}

// Without a renderer every file fails with its reason, and so does the
// request; without selected regions nothing starts.
TEST_F(render_store, what_cannot_render_says_so_and_holds_nothing)
{
    // With no renderer the job still yields an error naming its file, so the request ends the way
    // a failed render does and is not left waiting.
    open(std::nullopt);
    run(render_action{ render_of(render_current_timeline{}, "/out/song") });
    ASSERT_EQ(app().messenger.messages.size(), 1u);
    EXPECT_EQ(app().messenger.messages[0].type, message_type::error);
    EXPECT_EQ(app().messenger.messages[0].content,
              "Error while rendering file: (/out/song.wav): rendering is not available");
    EXPECT_TRUE(app().renders.requests.empty());

    auto const from = mark();
    run(render_action{ render_of(render_selected_regions{}, "/out/clip") });
    // The start action is the only one logged: no job reports and no message is shown. The reason
    // that plan_render throws goes to the log, and no request is left held.
    EXPECT_EQ(reduced(from), std::vector<std::string>{ "render /out/clip" });
    EXPECT_TRUE(logs.contains("Couldn't render files because regions weren't selected"));
    EXPECT_TRUE(app().renders.requests.empty());
}

// A report of a request the store no longer holds, as a job cancelled
// earlier may still send, changes nothing.
TEST(render_reports, of_no_held_request_change_nothing)
{
    auto held = renders{};
    held.requests = held.requests.set(render_work_id(), render_request{ 2, 0, "render::a", "a" });
    // Seeded differently from render_work_id, so the report carries an id that is not among the
    // held requests.
    auto other = util::random_engine{ 7 };
    auto const [next, effect] = update(
      held,
      render_action{ render_report_action{ util::work_id::generate(other), { .done = true } } },
      {},
      {},
      {});
    EXPECT_TRUE(next == held);
}

} // namespace
} // namespace zan::model::test
