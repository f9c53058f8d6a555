// The list model on 10,000 ids. follow_ratio (goal at most 1.5): one append
// and one move, from the commit to the last row signal, against a bare dtl
// diff of the same two vectors. dead_rows_ratio (goal at most 1.2): a commit
// that changes one entity after 10,000 row objects were made from script,
// dropped and collected, against the same commit before they were made; it
// stays near 1 only while dead rows' readers are unlinked.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/track.hpp"
#include "qml/object_list_model.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <benchmark/benchmark.h>
#include <dtl/dtl.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

using track_table = persist::table<model::track>;
using track_ids = persist::flex_vector<model::track_id>;

constexpr int bench_rows = 10000;

// Qt allows one application object per process, so both benchmarks share this static one.
// QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are static
// too.
QCoreApplication& bench_application()
{
    static int argc = 1;
    static char name[] = "bench_qml_list_model";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app{ argc, argv };
    return app;
}

// Distinct n give distinct ids, since n is added to the low half. The document holds 0 to 9,999,
// so bench_id(bench_rows) is an id that no track has.
model::track_id bench_id(int n)
{
    return model::track_id{ util::uuid{
      { 0x3333'0000'0000'4000ull, 0x8000'0000'0000'0000ull + static_cast<std::uint64_t>(n) } } };
}

// A row object that only holds its entity's reader, as the lists' rows do.
class bench_row : public QObject
{
  public:
    explicit bench_row(flux::reader<model::track> track, int& alive)
      : track_{ std::move(track) }
      , alive_{ alive }
    {
        ++alive_;
    }
    ~bench_row() override { --alive_; }
    bench_row(bench_row const&) = delete;
    bench_row& operator=(bench_row const&) = delete;

  private:
    flux::reader<model::track> track_;
    // Refers to the counter in bench_tracks, which the destructor still writes to, so the model
    // must outlive its rows.
    int& alive_;
};

class bench_tracks : public qml::object_list_model<model::track, track_table>
{
  public:
    using object_list_model::object_list_model;
    // Mutable because make_object is const and hands out a reference that rows change.
    mutable int alive = 0;

  protected:
    QObject* make_object(model::track_id, flux::reader<model::track> track) const override
    {
        // No parent is given here: the QML collector leaves objects with a parent alone.
        return new bench_row{ std::move(track), alive };
    }
};

struct bench_document
{
    bench_document()
    {
        // Transients take the 10,000 insertions in place, without a new persistent version for
        // each.
        auto tracks = track_table{}.transient();
        auto ids = track_ids{}.transient();
        for (int n = 0; n < bench_rows; ++n) {
            model::track t;
            t.id = bench_id(n);
            t.name = "track " + std::to_string(n);
            tracks.insert(t);
            ids.push_back(t.id);
        }
        items.set(tracks.persistent());
        order.set(ids.persistent());
        flux::commit(items, order);
    }

    flux::state<track_table> items;
    flux::state<track_ids> order;
    flux::state<model::arrangement_id> document{ model::arrangement_id{ util::uuid{ { 1, 1 } } } };
};

void list_model_append_and_move(benchmark::State& st)
{
    bench_application();
    bench_document doc;
    bench_tracks rows{ doc.items, doc.order, doc.document };
    int last_signal = 0;
    // Insertions and removals both raise the count, so a move reported as a removal and an
    // insertion counts twice.
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&] { ++last_signal; });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, [&] { ++last_signal; });

    auto const before = doc.order.get();
    auto const moved = before[5000];
    // The id at 5000 goes to 100, which shifts the ids from 100 to 4,999 down by one row, and a
    // new id goes to the end: 10,000 ids become 10,001.
    auto const after = before.erase(5000).insert(100, moved).push_back(bench_id(bench_rows));
    bool forth = true;
    auto const step = [&] {
        // Alternating the two orders gives each commit a real change; every second step undoes the
        // move and the append.
        doc.order.set(forth ? after : before);
        forth = !forth;
        flux::commit(doc.order);
        return last_signal;
    };

    // Copied out here so that the timed diff does not pay for flattening the persistent vectors.
    std::vector<model::track_id> const from(before.begin(), before.end());
    std::vector<model::track_id> const to(after.begin(), after.end());
    auto const bare = [&] {
        // Shares the direction flag with step, so a step run after an odd number of these calls
        // could set the order already in place and measure nothing.
        dtl::Diff<model::track_id, std::vector<model::track_id>> diff{ forth ? from : to,
                                                                       forth ? to : from };
        diff.compose();
        forth = !forth;
        return diff.getSes().getSequence().size();
    };

    for (auto _ : st)
        benchmark::DoNotOptimize(step());
    // Either size is right: 10,001 rows after an odd number of steps, 10,000 after an even number.
    if (rows.rowCount() != bench_rows && rows.rowCount() != bench_rows + 1)
        st.SkipWithError("the rows did not follow");
    auto const follow = bench::fastest_seconds(step, 20);
    auto const diff = bench::fastest_seconds(bare, 20);
    st.counters["follow_ratio"] = follow / diff;
    st.counters["follow_us"] = follow * 1e6;
    st.counters["diff_us"] = diff * 1e6;
}
BENCHMARK(list_model_append_and_move)->Apply(bench::fastest_of_five);

void list_model_commit_after_dead_rows(benchmark::State& st)
{
    bench_application();
    bench_document doc;
    bench_tracks rows{ doc.items, doc.order, doc.document };

    auto const plain = doc.items.get();
    auto renamed_track = *plain.find(bench_id(7));
    renamed_track.name = "renamed";
    // Replaces the track of the same id in a new table; plain keeps the old name, so the two
    // differ in one entity.
    auto const renamed = plain.insert(renamed_track);
    bool forth = true;
    auto const step = [&] {
        doc.items.set(forth ? renamed : plain);
        forth = !forth;
        flux::commit(doc.items);
        return forth;
    };
    // Timed before any row object exists, as the baseline for the later run.
    auto const fresh = bench::fastest_seconds(step, 5000);

    // The engine lives on, so only its collector can have deleted the rows.
    QQmlEngine engine;
    // The model lives on the stack. Without this, newQObject would leave the parentless object to
    // the collector, which would try to delete it.
    QJSEngine::setObjectOwnership(&rows, QJSEngine::CppOwnership);
    engine.globalObject().setProperty("rows", engine.newQObject(&rows));
    // Rows are held only in a temporary of the loop, so none stays reachable once the function
    // returns its count.
    auto const made = engine.evaluate(QStringLiteral(R"(
        (function() {
            let made = 0;
            for (let i = 0; i < rows.rowCount(); ++i)
                if (rows.data(rows.index(i, 0), 258))
                    ++made;
            return made;
        })()
    )"));
    st.counters["rows_made"] = made.toInt();
    engine.evaluate(QStringLiteral("gc()"));
    // The collector may delete objects through deleteLater, and no event loop runs here, so the
    // pending deletions are carried out by hand before timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (made.isError())
        st.SkipWithError(made.toString().toStdString().c_str());
    // Drops to 0 when every row made has been destroyed; a higher figure means that live readers
    // still weigh on the second timing.
    st.counters["rows_alive"] = rows.alive;

    for (auto _ : st)
        benchmark::DoNotOptimize(step());
    // The same step and call count as the baseline, so the ratio reflects only what happened in
    // between.
    auto const after = bench::fastest_seconds(step, 5000);
    st.counters["dead_rows_ratio"] = after / fresh;
    st.counters["commit_us"] = after * 1e6;
}
BENCHMARK(list_model_commit_after_dead_rows)->Apply(bench::fastest_of_five);

} // namespace
