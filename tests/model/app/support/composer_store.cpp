/*
 * Supplies the composer tests with documents, actions and a real store working in a scratch
 * folder. An action passed to run() goes to the store, whose reducer first logs it as a line of
 * text, then shows it to the test's watch function and last hands it to update. The loop is
 * stepped until the action is done, and tests read the outcome from the model or from the log. The
 * store is built on first use, so a test can set up what it needs beforehand.
 */
#include "tests/model/app/support/composer_store.hpp"

#include "bench/support/large_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/editor.hpp"
#include "tests/model/app/document_cache_store.hpp"
#include "tests/model/app/session_fixture.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>
#include <variant>

namespace zan::model::test {

net::string_response composer_unused_http_client::send_request(net::string_request,
                                                               std::string,
                                                               std::string,
                                                               boost::asio::yield_context)
{
    // The failure is recorded before the throw, so the test fails even if the caller catches the
    // exception.
    ADD_FAILURE() << "the composer sent an HTTP request";
    throw std::logic_error{ "no network in this test" };
}

net::string_response composer_unused_http_client::send_request_file(
  net::file_request,
  std::string,
  std::string,
  std::function<void(std::uint64_t)>,
  boost::asio::yield_context)
{
    ADD_FAILURE() << "the composer sent an HTTP request";
    throw std::logic_error{ "no network in this test" };
}

// There is no catch-all branch, so a new kind of record needs a line here before this compiles.
// Visiting also demands one return type, hence the explicit strings around bare literals.
std::string describe(const history_record& record)
{
    return std::visit(
      overloaded{ [](const edit_action&) { return std::string{ "edit" }; },
                  [](const gesture_action& g) { return "gesture " + std::to_string(g.mode); },
                  [](const clear_action&) { return std::string{ "clear" }; },
                  [](const loaded_action& a) { return "loaded " + a.path; },
                  [](const saved_action& a) { return "saved " + a.path; },
                  [](const restored_action& a) {
                      return "restored " + a.path + (a.base ? " +base" : " -base");
                  } },
      record);
}

// Sub-actions are described by their own overloads behind a prefix, so one log line tells both the
// route and the content, as in "record_at edit".
std::string describe(const composer_app_action& action)
{
    return std::visit(
      overloaded{
        [](const load_from_bundle_content_action& a) { return "app_bundle " + a.path; },
        [](const load_action& a) { return "app_load " + a.path; },
        [](const save_action& a) { return "app_save " + a.path; },
        [](const save_and_collect_audio_action& a) { return "app_save_collect " + a.path; },
        [](const save_current_session_action&) { return std::string{ "save_current_session" }; },
        [](const backup_time_action&) { return std::string{ "backup_time" }; },
        [](const session_action& a) { return "session " + describe(a); },
        [](const bundle_action&) { return std::string{ "bundle" }; },
        [](const render_action& a) {
            if (auto const* start = std::get_if<start_render_action>(&a))
                return "render " + start->base;
            // get throws for any other alternative, so a third kind of render action would need a
            // branch of its own before this line.
            auto const& r = std::get<render_report_action>(a).report;
            // Three fixed decimals keep the line stable: a finished report with progress 1 and no
            // error reads "render report 1.000 done".
            return fmt::format("render report {:.3f}{}{}{}",
                               r.progress,
                               r.done ? " done" : "",
                               r.cancelled ? " cancelled" : "",
                               r.error.empty() ? "" : " error " + r.error);
        },
        [](const audio_cache_action& a) { return "audio " + describe(a); },
        [](const document_cache_action& a) { return "document " + describe(a); },
        [](const history_action& a) {
            // Records arrive in two ways: bare, as composer_new_document sends them, giving
            // "record clear", or wrapped with a time by composer_at, giving "record_at ...". Other
            // history actions share one word.
            if (auto* r = std::get_if<history_record>(&a))
                return "record " + describe(*r);
            if (auto* r = std::get_if<record_action>(&a))
                return "record_at " + describe(r->record);
            return std::string{ "history" };
        },
        [](const messenger_action& a) { return describe(a); },
        [](const settings_action&) { return std::string{ "settings" }; },
        [](const status_action&) { return std::string{ "status" }; },
        [](const preview_action&) { return std::string{ "preview" }; },
        [](const audio_insert_measured_action& a) {
            return std::string{ a.record ? "insert measured"
                                         : "insert measured, nothing readable" };
        } },
      action);
}

document_t composer_document(int sections, int tracks, int regions_per_lane)
{
    document_t d;
    d.arrangement = bench::large_arrangement(sections, tracks, regions_per_lane);
    // The editor is derived from the arrangement, so the arrangement has to be in place first.
    d.editor = reset_editor(editor{}, d.arrangement);
    return d;
}

history_action composer_at(history_record record, int seconds)
{
    return record_action{ std::move(record), history_time{ std::chrono::seconds{ seconds } } };
}

history_action composer_loaded(const document_t& d, const std::string& path)
{
    // Loaded at second 0, so the seconds given to later edits count from the opening of the
    // document.
    return composer_at(loaded_action{ path, d }, 0);
}

history_action composer_new_document(std::uint32_t seed)
{
    // Sent as a bare record without a time of its own, unlike the records from composer_at. The
    // same seed gives the same random engine.
    return history_record{ clear_action{ util::random_engine{ seed } } };
}

history_action composer_gain_edit(float gain, int seconds)
{
    return composer_at(edit_action{ arrangement_action{ change_master_gain_action{ gain } } },
                       seconds);
}

composer_app composer_reduce(composer_app app, composer_app_action action)
{
    return update(std::move(app), std::move(action)).first;
}

// The old working directory is remembered before it is changed, and the new one must exist before
// it can be entered. The working directory belongs to the whole process, so relative paths used by
// the code under test land in the scratch folder.
composer_store::composer_store()
  : previous_directory_{ fs::current_path() }
{
    fs::create_directories(work());
    fs::current_path(work());
}

// The pool is joined while all members are still alive, as running jobs may use them. Leaving the
// work folder comes next, before the scratch folder's own member is destroyed.
composer_store::~composer_store()
{
    pool.join();
    fs::current_path(previous_directory_);
}

app_dirs composer_store::dirs() const
{
    return { (scratch.root / "config").string(), (scratch.root / "data").string() };
}

composer_store::store_t& composer_store::store()
{
    // The renderer is handed over once, at this first call, so setting it later has no effect on
    // the store. The clock and watch are read through this on each action and can be replaced at
    // any time.
    if (!store_)
        store_ = std::make_unique<store_t>(
          composer_app{},
          [this](const composer_app& app, composer_app_action action) {
              // The line must be made before the action is moved into update. It also comes before
              // the reduction, so an action whose reduction throws is still in the log.
              reduced_.push_back(describe(action));
              if (watch)
                  watch(app, action);
              return update(app, std::move(action), clock);
          },
          loop,
          pool,
          store_clock,
          http,
          dirs(),
          ids,
          net::publish_settings{},
          renderer);
    return *store_;
}

void composer_store::run(composer_app_action action)
{
    auto done = store().dispatch(std::move(action));
    // Dispatching alone is not enough: the loop and the store have to be stepped for the work to
    // advance and for done to become ready.
    zan::test::step_until(loop, store(), [&] { return done.ready(); });
}

// A position from mark() limits the result to what came after it; one at or past the end gives an
// empty list.
std::vector<std::string> composer_store::reduced(std::size_t first,
                                                 std::vector<std::string> const& kinds) const
{
    std::vector<std::string> out;
    for (auto i = first; i < reduced_.size(); ++i) {
        auto const& line = reduced_[i];
        bool wanted = kinds.empty();
        // A kind matches as a prefix: rfind with position 0 looks only at the start of the line.
        // So "record" also selects "record_at" lines, and "app_save" selects "app_save_collect"
        // too.
        for (auto const& k : kinds)
            wanted = wanted || line.rfind(k, 0) == 0;
        if (wanted)
            out.push_back(line);
    }
    return out;
}

std::vector<message> composer_store::messages()
{
    // Copies the messages out, so the list stays as it was when later actions change the model.
    return { app().messenger.messages.begin(), app().messenger.messages.end() };
}

} // namespace zan::model::test
