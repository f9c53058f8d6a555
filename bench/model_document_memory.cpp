// The resident size while a large document and a small one are opened in
// turns through the composer's store, on a worker pool as large as the
// application's: after the small one is open, the large one's memory should
// be back with the system (apart from what the store keeps of it), cycle
// after cycle. Counters in MB: resident with the large one open the first
// time, after the first cycle and after the last, and the growth per cycle
// between them; the program's heap is set up as the launcher's is.
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "lib/flux/clock.hpp"
#include "lib/flux/event_loop.hpp"
#include "model/app/composer_app_store.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "net/http_client.hpp"
#include "util/heap.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

using namespace zan;
namespace fs = std::filesystem;

namespace ZAN_BENCH_FILE {

// After a moment for the work a load leaves on the pool.
double resident_mb()
{
    std::this_thread::sleep_for(std::chrono::milliseconds{ 200 });
    long pages = 0, resident = 0;
    std::ifstream{ "/proc/self/statm" } >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

std::string write_document(fs::path const& path, int sections)
{
    model::document_t d;
    d.arrangement = bench::large_arrangement(sections, 2, 1);
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    model::save_document(path.string(), d, {}, model::document_location_none{});
    return path.string();
}

// Steps the store until `path` is the open document and no load runs;
// false when its load failed.
bool open(model::composer_app_store& store, flux::manual_event_loop& loop, std::string const& path)
{
    store.dispatch(model::composer_app_action{ model::load_action{ path } });
    for (;;) {
        loop.run();
        store.step();
        auto const& app = store.get();
        if (!model::is_working(app.document_cache)) {
            if (model::current_file_path(app.history) == path)
                return true;
            auto const* data = app.document_cache.documents.find(path);
            if (data && std::holds_alternative<model::document_data_load_error>(*data))
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
    }
}

void reopen_large_and_small(benchmark::State& state)
{
    util::limit_heap_arenas();
    auto const sections = static_cast<int>(state.range(0));
    std::string pattern = (fs::temp_directory_path() / "zan-bench-memory-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    fs::path const dir = pattern;
    auto const large = write_document(dir / "large.zancomposer", sections);
    auto const small = write_document(dir / "small.zancomposer", 1);
    {
        flux::manual_event_loop loop;
        flux::manual_clock clock;
        util::thread_pool_workers pool;
        boost::asio::io_context io;
        boost::asio::ssl::context tls{ boost::asio::ssl::context::tls_client };
        net::http_client_asio http{ io, tls };
        // Each open also saves the session, as the application's does.
        auto const dirs = model::app_dirs{ (dir / "config").string(), (dir / "data").string() };
        auto const session =
          model::session_params{ {}, model::session_id{ util::uuid{ { 0, 1 } } } };
        auto store = model::make_composer_app_store(
          loop, pool, clock, http, dirs, session, std::nullopt, std::nullopt);
        constexpr int cycles = 6;
        double large_open = 0.0, first = 0.0, last = 0.0;
        for (auto _ : state) {
            for (int cycle = 0; cycle < cycles; ++cycle) {
                if (!open(*store, loop, large)) {
                    state.SkipWithError("the large document did not load");
                    break;
                }
                if (cycle == 0)
                    large_open = resident_mb();
                if (!open(*store, loop, small)) {
                    state.SkipWithError("the small document did not load");
                    break;
                }
                (cycle == 0 ? first : last) = resident_mb();
            }
        }
        state.counters["resident_large_open_mb"] = large_open;
        state.counters["resident_first_mb"] = first;
        state.counters["resident_last_mb"] = last;
        state.counters["growth_per_cycle_mb"] = (last - first) / (cycles - 1);
    }
    fs::remove_all(dir);
}
BENCHMARK(reopen_large_and_small)
  ->Arg(50000)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();

} // namespace ZAN_BENCH_FILE
