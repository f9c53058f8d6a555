#include "util/thread_pool_workers.hpp"

#include "util/log.hpp"

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <thread>

namespace zan::util {

namespace {

// spdlog makes its registry on first use, behind a guard the thread sanitizer
// cannot see inside the library; making it before the pool's threads exist
// keeps two jobs that log first from being reported as a race.
std::size_t with_logger_ready(std::size_t threads)
{
    spdlog::default_logger_raw();
    return std::max<std::size_t>(1, threads);
}

} // namespace

thread_pool_workers::thread_pool_workers()
  : thread_pool_workers(std::max(1u, std::thread::hardware_concurrency()))
{
}

thread_pool_workers::thread_pool_workers(std::size_t threads)
  : pool_{ with_logger_ready(threads) }
{
}

thread_pool_workers::~thread_pool_workers()
{
    join();
}

void thread_pool_workers::post(job_t job)
{
    boost::asio::post(pool_, std::move(job));
}

void thread_pool_workers::post(work_id id, cancellable_job_t job)
{
    auto table = jobs_.update([&](const table_t& t) {
        return t.update(id, [](entry_t e) {
            if (e.second == 0)
                e.first = cancellation_token::fresh();
            ++e.second;
            return e;
        });
    });
    auto token = table.at(id).first;
    boost::asio::post(pool_, [this, id, token, job = std::move(job)] {
        job(token);
        finished(id);
    });
}

void thread_pool_workers::finished(work_id id)
{
    auto table = jobs_.update([&](const table_t& t) {
        auto& e = t.at(id);
        return e.second == 1 ? t.erase(id) : t.set(id, { e.first, e.second - 1 });
    });
    if (auto* e = table.find(id))
        logging::trace("setting {} to {}", id, e->second);
    else
        logging::trace("erasing {}", id);
}

void thread_pool_workers::cancel(work_id id)
{
    auto table = jobs_.load();
    if (auto* e = table.find(id))
        e->first.cancel();
}

void thread_pool_workers::cancel_all()
{
    for (auto& [id, e] : jobs_.load())
        e.first.cancel();
}

bool thread_pool_workers::has_cancellable_work() const
{
    return !jobs_.load().empty();
}

void thread_pool_workers::join()
{
    pool_.join();
}

} // namespace zan::util
