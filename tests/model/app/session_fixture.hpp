#pragma once

#include "bench/support/large_arrangement.hpp"
#include "lib/flux/store.hpp"
#include "model/app/session.hpp"
#include "model/arrangement/overloaded.hpp"
#include "tests/model/app/support/session_scratch.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/step_store.hpp"
#include "util/thread_pool_workers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// A real store over the session with its three dependencies, in a scratch
// folder that also takes the system's temporary folder, so the temporary
// recordings of a test lie in it.
namespace zan::model::test {

namespace fs = std::filesystem;

struct session_test_model
{
    model::session session;
    std::vector<std::string> reduced;
    friend bool operator==(const session_test_model&, const session_test_model&) = default;
};

inline std::string describe(const session_action& action)
{
    return std::visit(
      overloaded{
        [](const save_session_action& a) {
            return "save " + a.location + (a.document ? " +doc" : "");
        },
        [](const restore_session_action& a) {
            return std::string{ "restore" } + (a.id.empty() ? "" : " " + a.id);
        },
        [](const restore_session_start_action& a) { return "restore_start " + a.data.id; },
        [](const session_restored_action&) { return std::string{ "restored" }; },
        [](const session_finish_action&) { return std::string{ "finish" }; },
        [](const init_session_action&) { return std::string{ "init" }; },
        [](const change_recent_files_action& a) {
            std::string text = "recent";
            for (auto& f : a.recent_files)
                text += " " + f;
            return text;
        },
        [](const previous_session_action& a) {
            auto const standing = a.found.backup == backup_standing::same    ? "same"
                                  : a.found.backup == backup_standing::newer ? "newer"
                                  : a.found.backup == backup_standing::older ? "older"
                                                                             : "missing";
            return std::string{ "previous " } + (a.found.closed ? "closed " : "open ") + standing +
                   (a.found.running ? " running" : "");
        },
        [](const restore_session_ended_action&) { return std::string{ "restore_ended" }; },
        [](const session_backup_written_action& a) {
            return std::string{ "written" } + (a.holds ? " " + a.holds->meta.track_title : "");
        },
        [](const session_backup_failed_action&) { return std::string{ "failed" }; },
        [](const session_offers_action& a) {
            std::string text = "offers";
            for (auto& o : a.offers)
                text += " " + o.id;
            return text;
        },
        [](const dismiss_session_action& a) { return "dismiss " + a.id; } },
      action);
}

inline std::pair<session_test_model, session_effect> reduce_session(session_test_model m,
                                                                    session_action action)
{
    m.reduced.push_back(describe(action));
    auto [next, effect] = update(std::move(m.session), std::move(action));
    m.session = std::move(next);
    return { std::move(m), std::move(effect) };
}

// A document whose arrangement is told apart by its title.
inline document_t titled_document(const std::string& title, int sections = 3)
{
    document_t d;
    d.arrangement = bench::large_arrangement(sections, 2, 2);
    d.arrangement.meta.track_title = title;
    return d;
}

// Keeps the posted jobs until the test runs them on its own thread, so a test
// sees which jobs were started together.
class held_workers final : public util::workers
{
  public:
    void post(job_t job) override
    {
        std::lock_guard lock{ mutex_ };
        jobs_.push_back(std::move(job));
    }
    void post(util::work_id, cancellable_job_t job) override
    {
        post([job = std::move(job)] { job(util::cancellation_token{}); });
    }
    void cancel(util::work_id) override {}

    std::size_t held() const
    {
        std::lock_guard lock{ mutex_ };
        return jobs_.size();
    }
    // Runs the oldest held job.
    void run_one()
    {
        job_t job;
        {
            std::lock_guard lock{ mutex_ };
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<job_t> jobs_;
};

class session_store : public testing::Test
{
  protected:
    using store_t = flux::store<session_action,
                                session_test_model,
                                flux::ref<util::workers>,
                                flux::opt<app_dirs>,
                                flux::opt<session_params>>;

    // The run with the given previous and own ids.
    session_params run{ session_number(1), session_number(2) };

    ~session_store() override { pool.join(); }

    app_dirs dirs() const { return { (scratch.root / "config").string(), data().string() }; }
    fs::path data() const { return scratch.root / "data"; }
    fs::path sessions() const { return sessions_dir(dirs()); }
    fs::path folder_of(session_id id) const
    {
        return sessions() / session_dir_name(id.to_string());
    }
    fs::path own_folder() const { return folder_of(run.session_id); }

    // The store, made on first use with the run's ids as they are then, on
    // the held workers when `hold_jobs` is set then.
    store_t& store()
    {
        if (!store_)
            store_ = std::make_unique<store_t>(session_test_model{},
                                               reduce_session,
                                               loop,
                                               hold_jobs ? static_cast<util::workers&>(held)
                                                         : static_cast<util::workers&>(pool),
                                               dirs(),
                                               run);
        return *store_;
    }
    const model::session& state() { return store().get().session; }
    const std::vector<std::string>& reduced() { return store().get().reduced; }

    // Dispatches and steps until the action and its effects have completed.
    void run_action(session_action action)
    {
        auto done = store().dispatch(std::move(action));
        zan::test::step_until(loop, store(), [&] { return done.ready(); });
    }
    // Applies what has been dispatched, and what that dispatches, without
    // running held jobs.
    void settle()
    {
        do {
            loop.run();
            store().step();
        } while (!loop.empty());
    }
    // Runs the one held job while its own busy phase lasts; no second job
    // may have been started beside it.
    void run_held_job()
    {
        settle();
        ASSERT_EQ(held.held(), 1u) << "not exactly one session job at once";
        ASSERT_TRUE(state().busy) << "a session job runs after its phase ended";
        held.run_one();
        settle();
    }
    void step_until_idle()
    {
        zan::test::step_until(
          loop,
          store(),
          [&] { return !state().busy && !state().pending && !state().pending_record; },
          "the session's jobs to end");
    }

    // A session folder, optionally with a record, whose time is `age`
    // seconds before a fixed moment.
    fs::path make_session_folder(const std::string& name, int age, bool with_record)
    {
        auto const path = sessions() / name;
        fs::create_directories(path);
        auto const when = base_time_ - std::chrono::seconds{ age };
        if (with_record) {
            write_file(path / session_record_name, "{}");
            fs::last_write_time(path / session_record_name, when);
        }
        fs::last_write_time(path, when);
        return path;
    }
    fs::path make_session_folder(session_id id, int age, bool with_record)
    {
        return make_session_folder(session_dir_name(id.to_string()), age, with_record);
    }

    std::vector<std::string> entries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator{ folder })
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Loggers, files and the loop outlive the pool's threads.
    zan::test::log_capture logs;
    session_scratch scratch;
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 1 };
    held_workers held;
    bool hold_jobs = false;

  private:
    fs::file_time_type base_time_ = fs::file_time_type::clock::now();
    std::unique_ptr<store_t> store_;
};

} // namespace zan::model::test
