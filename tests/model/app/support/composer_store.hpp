#pragma once

#include "lib/flux/clock.hpp"
#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/composer_app_store.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "net/http_client.hpp"
#include "tests/model/app/support/session_scratch.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/step_store.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The composer's real store with its six dependencies, in a scratch folder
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
                                      boost::asio::yield_context) override;
    net::string_response send_request_file(net::file_request,
                                           std::string,
                                           std::string,
                                           std::function<void(std::uint64_t)>,
                                           boost::asio::yield_context) override;
};

std::string describe(const history_record& record);
// One line per action; sub-actions in the words of their own store tests.
std::string describe(const composer_app_action& action);

// A document of the given size whose editor is fresh for its arrangement.
document_t composer_document(int sections, int tracks, int regions_per_lane);

// A record stamped `seconds` after the epoch: records more than a second
// apart never merge.
history_action composer_at(history_record record, int seconds);

// Opens `d` as if loaded from `path`.
history_action composer_loaded(const document_t& d, const std::string& path = "/doc.zan");

history_action composer_new_document(std::uint32_t seed = 7);

history_action composer_gain_edit(float gain, int seconds);

// The model after one reduction; the effect is dropped.
composer_app composer_reduce(composer_app app, composer_app_action action);

// Its parts are built and reduced in one source file: the store's
// construction over its reducer is the costliest code of a test, and most
// of the interface's tests stand on this fixture.
class composer_store : public testing::Test
{
  protected:
    using store_t = composer_app_store;

    composer_store();
    ~composer_store() override;

    fs::path work() const { return scratch.root / "work"; }
    app_dirs dirs() const;

    store_t& store();
    const composer_app& app() { return store().get(); }

    // Dispatches and steps until the action and everything it started have
    // been applied.
    void run(composer_app_action action);

    // What was reduced from position `first` on, or only the lines that
    // begin with one of `kinds`.
    std::vector<std::string> reduced(std::size_t first = 0,
                                     std::vector<std::string> const& kinds = {}) const;
    std::size_t mark() const { return reduced_.size(); }

    std::vector<message> messages();

    // Sees every action with the model it is about to change.
    std::function<void(const composer_app&, const composer_app_action&)> watch;
    // Stamps the history's records; a test sets its own to decide merges.
    history_clock clock = system_history_time;

    // Loggers, files and the loop outlive the pool's threads.
    zan::test::log_capture logs;
    session_scratch scratch;
    flux::manual_event_loop loop;
    // The store's waits; time moves only when a test advances it.
    flux::manual_clock store_clock;
    util::thread_pool_workers pool{ 2 };
    boost::asio::io_context io;
    composer_unused_http_client http{ io };
    session_params ids{ session_number(1), session_number(2) };
    // What a render's jobs run; a test sets it before its first use of the store.
    std::optional<file_renderer> renderer;

  private:
    fs::path previous_directory_;
    std::vector<std::string> reduced_;
    std::unique_ptr<store_t> store_;
};

} // namespace zan::model::test
