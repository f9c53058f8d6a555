/*
 * Keeps posted jobs in order until run() executes them or drop() discards them, so the caller
 * decides when the work happens.
 */
#pragma once

#include "util/workers.hpp"

#include <utility>
#include <vector>

namespace zan::bench {

// Runs the posted jobs when told, on the calling thread.
class queued_workers final : public util::workers
{
  public:
    void post(job_t job) override { jobs_.push_back(std::move(job)); }
    void post(util::work_id, cancellable_job_t job) override
    {
        jobs_.push_back([job = std::move(job)] { job(util::cancellation_token{}); });
    }
    void cancel(util::work_id) override {}

    void run()
    {
        // Taken out first: a job that posts another leaves it for the next run() instead of
        // growing the vector being walked.
        auto jobs = std::move(jobs_);
        jobs_.clear();
        for (auto& job : jobs)
            job();
    }
    void drop() { jobs_.clear(); }

  private:
    std::vector<job_t> jobs_;
};

} // namespace zan::bench
