#pragma once

#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/composer_app_store.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "net/http_client.hpp"
#include "tests/model/app/document_cache_store.hpp"
#include "tests/model/app/session_fixture.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The composer's real store with its five dependencies, in a scratch folder
// that is also the working directory and the system's temporary folder, and
// with a log of every action it reduced.
namespace zan::model::test {

// Publishing is not under test here: reaching the network fails the test.
class composer_unused_http_client : public net::http_client
{
  public:
    using net::http_client::http_client;

    net::string_response send_request(net::string_request,
                                      std::string,
                                      std::string,
                                      boost::asio::yield_context) override
    {
        ADD_FAILURE() << "the composer sent an HTTP request";
        throw std::logic_error{ "no network in this test" };
    }
    net::string_response send_request_file(net::file_request,
                                           std::string,
                                           std::string,
                                           std::function<void(std::uint64_t)>,
                                           boost::asio::yield_context) override
    {
        ADD_FAILURE() << "the composer sent an HTTP request";
        throw std::logic_error{ "no network in this test" };
    }
};

inline std::string describe(const history_record& record)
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

// One line per action; sub-actions in the words of their own store tests.
inline std::string describe(const composer_app_action& action)
{
    return std::visit(
      overloaded{
        [](const load_from_bundle_content_action& a) { return "app_bundle " + a.path; },
        [](const load_action& a) { return "app_load " + a.path; },
        [](const save_action& a) { return "app_save " + a.path; },
        [](const save_and_collect_audio_action& a) { return "app_save_collect " + a.path; },
        [](const save_current_session_action&) { return std::string{ "save_current_session" }; },
        [](const session_action& a) { return "session " + describe(a); },
        [](const bundle_action&) { return std::string{ "bundle" }; },
        [](const audio_cache_action& a) { return "audio " + describe(a); },
        [](const document_cache_action& a) { return "document " + describe(a); },
        [](const history_action& a) {
            if (auto* r = std::get_if<history_record>(&a))
                return "record " + describe(*r);
            if (auto* r = std::get_if<record_action>(&a))
                return "record_at " + describe(r->record);
            return std::string{ "history" };
        },
        [](const messenger_action& a) { return describe(a); },
        [](const settings_action&) { return std::string{ "settings" }; },
        [](const status_action&) { return std::string{ "status" }; },
        [](const preview_action&) { return std::string{ "preview" }; } },
      action);
}

// A document of the given size whose editor is fresh for its arrangement.
inline document_t composer_document(int sections, int tracks, int regions_per_lane)
{
    document_t d;
    d.arrangement = bench::large_arrangement(sections, tracks, regions_per_lane);
    d.editor = reset_editor(editor{}, d.arrangement);
    return d;
}

// A record stamped `seconds` after the epoch: records more than a second
// apart never merge.
inline history_action composer_at(history_record record, int seconds)
{
    return record_action{ std::move(record), history_time{ std::chrono::seconds{ seconds } } };
}

// Opens `d` as if loaded from `path`.
inline history_action composer_loaded(const document_t& d, const std::string& path = "/doc.zan")
{
    return composer_at(loaded_action{ path, d }, 0);
}

inline history_action composer_new_document(std::uint32_t seed = 7)
{
    return history_record{ clear_action{ util::random_engine{ seed } } };
}

inline history_action composer_gain_edit(float gain, int seconds)
{
    return composer_at(edit_action{ arrangement_action{ change_master_gain_action{ gain } } },
                       seconds);
}

// The model after one reduction; the effect is dropped.
inline composer_app composer_reduce(composer_app app, composer_app_action action)
{
    return update(std::move(app), std::move(action)).first;
}

class composer_store : public testing::Test
{
  protected:
    using store_t = composer_app_store;

    composer_store()
      : previous_directory_{ fs::current_path() }
    {
        fs::create_directories(work());
        fs::current_path(work());
    }
    ~composer_store() override
    {
        pool.join();
        fs::current_path(previous_directory_);
    }

    fs::path work() const { return scratch.root / "work"; }
    app_dirs dirs() const
    {
        return { (scratch.root / "config").string(), (scratch.root / "data").string() };
    }

    store_t& store()
    {
        if (!store_)
            store_ = std::make_unique<store_t>(
              composer_app{},
              [this](const composer_app& app, composer_app_action action) {
                  reduced_.push_back(describe(action));
                  if (watch)
                      watch(app, action);
                  return update(app, std::move(action), clock);
              },
              loop,
              pool,
              http,
              dirs(),
              ids,
              net::publish_settings{});
        return *store_;
    }
    const composer_app& app() { return store().get(); }

    // Dispatches and steps until the action and everything it started have
    // been applied.
    void run(composer_app_action action)
    {
        auto done = store().dispatch(std::move(action));
        zan::test::step_until(loop, store(), [&] { return done.ready(); });
    }

    // What was reduced from position `first` on, or only the lines that
    // begin with one of `kinds`.
    std::vector<std::string> reduced(std::size_t first = 0,
                                     std::vector<std::string> const& kinds = {}) const
    {
        std::vector<std::string> out;
        for (auto i = first; i < reduced_.size(); ++i) {
            auto const& line = reduced_[i];
            bool wanted = kinds.empty();
            for (auto const& k : kinds)
                wanted = wanted || line.rfind(k, 0) == 0;
            if (wanted)
                out.push_back(line);
        }
        return out;
    }
    std::size_t mark() const { return reduced_.size(); }

    std::vector<message> messages()
    {
        return { app().messenger.messages.begin(), app().messenger.messages.end() };
    }

    // Sees every action with the model it is about to change.
    std::function<void(const composer_app&, const composer_app_action&)> watch;
    // Stamps the history's records; a test sets its own to decide merges.
    history_clock clock = system_history_time;

    // Loggers, files and the loop outlive the pool's threads.
    zan::test::log_capture logs;
    session_scratch scratch;
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 2 };
    boost::asio::io_context io;
    boost::asio::ssl::context tls{ boost::asio::ssl::context::tls_client };
    composer_unused_http_client http{ io, tls };
    session_params ids{ session_number(1), session_number(2) };

  private:
    fs::path previous_directory_;
    std::vector<std::string> reduced_;
    std::unique_ptr<store_t> store_;
};

} // namespace zan::model::test
