// A session backup of a document of 10000 regions through the session's save
// effect (dispatch to the finishing action reduced, the job on a pool thread,
// the store stepped here) against the bare save_document into the same
// folder: direct_ratio is the session's own cost on top of the document
// writer (record file, folder, hand-over to the pool).

#include "bench/support/fastest_of_five.hpp"
#include "lib/flux/store.hpp"
#include "model/app/session.hpp"
#include "model/document/document_io.hpp"
#include "support/large_arrangement.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace zan;
namespace fs = std::filesystem;

namespace {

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

    fs::path backup() const
    {
        return model::current_session_dir(dirs, params) / model::session_backup_name;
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

    auto const bare = [&] {
        model::save_document(f.backup().string(),
                             f.document,
                             { model::get_temporary_recordings_path() },
                             model::document_location_file{ f.backup() });
        return 0;
    };
    auto const through_session = [&] {
        auto done = store.dispatch(model::save_session_action{ "", f.document });
        while (!done.ready()) {
            loop.run();
            store.step();
            std::this_thread::yield();
        }
        return 0;
    };
    through_session(); // makes the folder
    zan::bench::report_step(state, through_session, zan::bench::fastest_seconds(bare, 3));
    if (model::load_document(f.backup().string(), model::document_location_none{})
          .arrangement.sections.size() != 25)
        state.SkipWithError("the backup did not hold the document");
}
BENCHMARK(session_backup)->Apply(zan::bench::fastest_of_five);

} // namespace
