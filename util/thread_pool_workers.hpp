#pragma once

#include "lib/persist/atom.hpp"
#include "lib/persist/map.hpp"
#include "util/workers.hpp"

#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zan::util {

// The worker pool: a thread pool plus a table of the ids whose jobs have not
// finished yet, each with its shared token and its count of unfinished jobs.
class thread_pool_workers final : public workers
{
  public:
    // One thread per hardware thread, at least one.
    thread_pool_workers();
    explicit thread_pool_workers(std::size_t threads);
    // Joins: every queued job runs to its end first.
    ~thread_pool_workers() override;

    thread_pool_workers(const thread_pool_workers&) = delete;
    thread_pool_workers& operator=(const thread_pool_workers&) = delete;

    void post(job_t job) override;
    void post(work_id id, cancellable_job_t job) override;
    void cancel(work_id id) override;

    // Any thread.
    void cancel_all();
    // Any thread. True while any job posted with an id has not finished.
    bool has_cancellable_work() const;
    // Runs every queued job, then stops the threads; later posts never run.
    void join();

  private:
    using entry_t = std::pair<cancellation_token, std::uint64_t>;
    using table_t = persist::map<work_id, entry_t>;

    void finished(work_id id);

    boost::asio::thread_pool pool_;
    persist::atom<table_t> jobs_;
};

} // namespace zan::util
