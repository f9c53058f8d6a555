// A session backup of a document of 10000 regions through the session's save
// effect (dispatch to the finishing action reduced, the job on a pool thread,
// the store stepped here) against the bare save_document into the same file,
// also on a pool thread of its own: direct_ratio is the session's own cost on
// top of the document writer (record file, folder, hand-over to the pool).
// Both write the same bytes to the same path through the same atomic, synced
// file writes. The synced writes make single calls vary widely on a shared
// disk, so each repetition takes 32 pairs and compares the fastest call of
// each side; read the median of the five repetitions.

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/store.hpp"
#include "model/app/session.hpp"
#include "model/document/document_io.hpp"
#include "support/large_arrangement.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace zan;
namespace fs = std::filesystem;

namespace ZAN_BENCH_FILE {

using store_t = flux::store<model::session_action,
                            model::session,
                            flux::ref<util::workers>,
                            flux::opt<model::app_dirs>,
                            flux::opt<model::session_params>>;

struct fixture
{
    fs::path dir;
    model::app_dirs dirs;
    model::session_params params;
    model::document_t document;

    fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-bench-session-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        // Every save logs its lines; the figures are about the work.
        spdlog::set_level(spdlog::level::off);
        dirs = { (dir / "config").string(), (dir / "data").string() };
        auto engine = util::random_engine{ 7 };
        params = { {}, model::session_id::generate(engine) };
        document.arrangement = bench::large_arrangement(25, 8, 50);
    }
    ~fixture() { fs::remove_all(dir); }

    // The bare save's file, beside the session's backups.
    fs::path bare_file() const
    {
        return model::current_session_dir(dirs, params) / "bare.zancomposer";
    }
    fs::path record() const
    {
        return model::current_session_dir(dirs, params) / model::session_record_name;
    }
};

fixture const& shared()
{
    static fixture const f;
    return f;
}

void session_backup(benchmark::State& state)
{
    auto const& f = shared();
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 1 };
    auto reduce = [](model::session s, model::session_action a) {
        return model::update(std::move(s), std::move(a));
    };
    store_t store{ model::session{}, reduce, loop, pool, f.dirs, f.params };

    util::thread_pool_workers bare_pool{ 1 };
    auto const bare = [&] {
        std::promise<void> written;
        bare_pool.post([&] {
            model::save_document(f.bare_file().string(),
                                 f.document,
                                 { model::get_temporary_recordings_path() },
                                 model::document_location_file{ f.bare_file() });
            written.set_value();
        });
        written.get_future().wait();
    };
    auto const through_session = [&] {
        auto done = store.dispatch(model::save_session_action{ "", f.document });
        while (!done.ready()) {
            loop.run();
            store.step();
            // Leaves the core to the pool's writer when the machine is busy.
            std::this_thread::sleep_for(std::chrono::microseconds{ 50 });
        }
    };
    auto const seconds_of = [](auto const& call) {
        auto const start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Makes the folder and the files first, so no timed call makes them.
    through_session();
    bare();

    // Pairs taken back to back, in turns of order, so a change of load on the
    // shared machine falls on both sides alike.
    auto fastest_session = 1e300;
    auto fastest_direct = 1e300;
    bool session_first = true;
    for (auto _ : state) {
        double session = 0;
        double direct = 0;
        if (session_first) {
            session = seconds_of(through_session);
            direct = seconds_of(bare);
        } else {
            direct = seconds_of(bare);
            session = seconds_of(through_session);
        }
        session_first = !session_first;
        state.SetIterationTime(session);
        fastest_session = std::min(fastest_session, session);
        fastest_direct = std::min(fastest_direct, direct);
    }
    state.counters["direct_ratio"] = fastest_session / fastest_direct;
    auto const backup = model::load_json<model::session_data>(f.record()).backup_path;
    if (model::load_document(backup, model::document_location_none{}).arrangement.sections.size() !=
        25)
        state.SkipWithError("the backup did not hold the document");
}
BENCHMARK(session_backup)->Apply(zan::bench::fastest_of_five)->UseManualTime()->Iterations(32);

} // namespace
