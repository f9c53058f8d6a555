// Loading and saving a document of 10000 regions through the document cache
// (dispatch to reduced result, one pool thread, the store stepped here)
// against the bare loader and writer on the same document, called here and
// on the pool's thread: the second shows the cache's own cost apart from the
// hand-over to another thread.

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/store.hpp"
#include "model/app/document_cache.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "support/large_arrangement.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

using namespace zan;
namespace fs = std::filesystem;

namespace ZAN_BENCH_FILE {

using action_t =
  std::variant<model::document_cache_action, model::audio_cache_action, model::messenger_action>;

struct model_t
{
    model::document_cache documents;
    model::messenger messages;

    friend bool operator==(const model_t&, const model_t&) = default;
};

using effect_t = flux::effect<action_t, flux::ref<util::workers>>;

std::pair<model_t, effect_t> reduce(model_t m, action_t action)
{
    return std::visit(
      model::overloaded{ [&](model::document_cache_action& a) -> std::pair<model_t, effect_t> {
                            auto [documents, effect] = update(std::move(m.documents), std::move(a));
                            m.documents = std::move(documents);
                            return { std::move(m), std::move(effect) };
                        },
                         [&](model::audio_cache_action&) -> std::pair<model_t, effect_t> {
                             return { std::move(m), flux::noop };
                         },
                         [&](model::messenger_action& a) -> std::pair<model_t, effect_t> {
                             auto [messages, effect] = update(std::move(m.messages), std::move(a));
                             m.messages = std::move(messages);
                             return { std::move(m), std::move(effect) };
                         } },
      action);
}

struct fixture
{
    fs::path dir;
    std::string song;
    model::document_t document;

    fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-bench-jobs-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        // Every job logs a line; the figures are about the work.
        spdlog::set_level(spdlog::level::off);
        song = (dir / "song").string();
        document.arrangement = bench::large_arrangement(25, 8, 50);
        model::save_document(song, document, {}, model::document_location_none{});
    }
    ~fixture() { fs::remove_all(dir); }
};

fixture const& shared()
{
    static fixture const f;
    return f;
}

// The pool of one thread, telling the benchmark thread when a job ended so
// that it waits without polling.
class pool_t final : public util::workers
{
  public:
    void post(job_t job) override
    {
        pool_.post([this, job = std::move(job)] {
            job();
            std::lock_guard lock{ mutex_ };
            ++finished_;
            ended_.notify_one();
        });
    }
    void post(util::work_id id, cancellable_job_t job) override { pool_.post(id, std::move(job)); }
    void cancel(util::work_id id) override { pool_.cancel(id); }

    // Waits until `count` jobs have ended in all.
    void wait_for(std::uint64_t count)
    {
        std::unique_lock lock{ mutex_ };
        ended_.wait(lock, [&] { return finished_ >= count; });
    }

  private:
    util::thread_pool_workers pool_{ 1 };
    std::mutex mutex_;
    std::condition_variable ended_;
    std::uint64_t finished_ = 0;
};

// A store with its loop on the benchmark thread.
struct cache_store
{
    flux::manual_event_loop loop;
    pool_t pool;
    std::uint64_t jobs = 0;
    flux::store<action_t, model_t, flux::ref<util::workers>> store{ model_t{}, reduce, loop, pool };

    // Steps the request in, waits for its job, steps the result in.
    template<typename Action>
    void run(Action action)
    {
        auto done = store.dispatch(std::move(action));
        store.step();
        pool.wait_for(++jobs);
        store.step();
        loop.run();
        if (!done.ready())
            std::abort();
    }

    // The bare call on the same thread, waited for the same way.
    template<typename Fn>
    void run_on_pool(Fn fn)
    {
        pool.post(fn);
        pool.wait_for(++jobs);
    }
};

void load_through_cache(benchmark::State& state)
{
    auto const& f = shared();
    cache_store s;
    for (auto _ : state)
        s.run(model::load_document_action{ f.song, model::document_location_none{} });
    if (!std::holds_alternative<model::document_t>(s.store.get().documents.documents.at(f.song)))
        state.SkipWithError("load failed");
}
BENCHMARK(load_through_cache)->Apply(zan::bench::fastest_of_five);

void load_document(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(model::load_document(f.song, model::document_location_none{}));
}
BENCHMARK(load_document)->Apply(zan::bench::fastest_of_five);

void load_document_on_pool(benchmark::State& state)
{
    auto const& f = shared();
    cache_store s;
    for (auto _ : state)
        s.run_on_pool([&] {
            benchmark::DoNotOptimize(model::load_document(f.song, model::document_location_none{}));
        });
}
BENCHMARK(load_document_on_pool)->Apply(zan::bench::fastest_of_five);

void save_through_cache(benchmark::State& state)
{
    auto const& f = shared();
    cache_store s;
    for (auto _ : state)
        s.run(model::save_document_action{ f.song, f.document, {}, std::nullopt });
    if (!std::holds_alternative<model::document_t>(s.store.get().documents.documents.at(f.song)))
        state.SkipWithError("save failed");
}
BENCHMARK(save_through_cache)->Apply(zan::bench::fastest_of_five);

void save_document(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state)
        model::save_document(f.song, f.document, {}, model::document_location_none{});
}
BENCHMARK(save_document)->Apply(zan::bench::fastest_of_five);

void save_document_on_pool(benchmark::State& state)
{
    auto const& f = shared();
    cache_store s;
    for (auto _ : state)
        s.run_on_pool(
          [&] { model::save_document(f.song, f.document, {}, model::document_location_none{}); });
}
BENCHMARK(save_document_on_pool)->Apply(zan::bench::fastest_of_five);

} // namespace
