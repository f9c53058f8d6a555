/*
 * Drives a force-directed graph layout one timer tick at a time and checks when it iterates,
 * publishes positions, stops and starts again. No event loop is needed: a test sends the timer
 * event itself, and a fake clock that advances on being read decides how many simulation calls fit
 * into that tick. A parameter must be set before connecting or ticking to shape the run from its
 * first step. Results are read back from the layout state, the countdown and the update signal,
 * whose spies are created late enough to leave out the setup.
 */
#include "model/graph/graph_components.hpp"
#include "qml/graph/force_directed_section_graph.hpp"
#include "tests/qml/section_graph_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using namespace std::chrono_literals;
using test::arrangement_states;
using test::graph_builder;
using test::sid;

model::section_id const fa = sid(21), fb = sid(22), fc = sid(23), fd = sid(24);

// Opens the base class's layout state and positions to the tests and replaces real time with a
// counter, so the work done in a tick is the same on a slow or a fast machine.
class open_force : public force_directed_section_graph
{
  public:
    // Each read of the clock moves it on by `step`.
    open_force()
    {
        // The step is added before returning, so the first read gives `step`, not zero. With 9 ms,
        // a tick reads 9 and then 18, and sees 9 ms elapsed. The lambda holds `this`, so the clock
        // lives exactly as long as the object it counts for.
        set_clock([this] {
            ++reads;
            now += step;
            return now;
        });
    }
    using SectionGraph::layout_state;
    using SectionGraph::positions;

    void tick()
    {
        // The id is a fixed 1 and is not taken from timer_id(). sendEvent delivers before it
        // returns, so a test can check the outcome on the next line.
        QTimerEvent event{ 1 };
        QCoreApplication::sendEvent(this, &event);
    }

    // Just above the 8 ms budget, so by default a tick makes a single simulation call. Tests that
    // want more calls per tick lower it.
    std::chrono::nanoseconds step = 9ms;
    std::chrono::nanoseconds now{};
    int reads = 0;
};

// Four sections in one path from start to end, so they form a single connected component.
graph_builder force_chain()
{
    return graph_builder{}
      .add(fa, 1)
      .add(fb, 1)
      .add(fc, 1)
      .add(fd, 1)
      .start(fa)
      .edge(fa, fb)
      .edge(fb, fc)
      .edge(fc, fd)
      .to_end(fd);
}

// A repulsion strong enough that the chain does not settle within a restart.
constexpr double restless = 1e6;

TEST(qml_force_directed_graph, parameters_start_at_their_defaults)
{
    force_directed_section_graph g;
    EXPECT_EQ(g.attraction(), 1.0);
    EXPECT_EQ(g.attractionPower(), 2.0);
    EXPECT_EQ(g.repulsion(), 1.0);
    EXPECT_EQ(g.repulsionPower(), 2.5);
    EXPECT_EQ(g.gridWidth(), 1000.0);
    EXPECT_EQ(g.gridHeight(), 1000.0);
    EXPECT_EQ(g.coolingIterations(), 20.0);
    EXPECT_EQ(g.coolingTemp(), 1.0);
}

TEST(qml_force_directed_graph, unbound_the_first_tick_settles_the_empty_graph)
{
    open_force g;
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    EXPECT_TRUE(g.running());
    EXPECT_EQ(g.countdown(), 300);
    g.tick();
    EXPECT_FALSE(g.running());
    // Done with no positions: with nothing to move, the layout counts as converged after one tick.
    EXPECT_EQ(g.layout_state().get(), (model::layout_state{ {}, true }));
    EXPECT_EQ(updates.count(), 0) << "the positions stayed empty";
}

TEST(qml_force_directed_graph, a_restart_iterates_at_most_299_ticks)
{
    // The countdown starts at 300 and the tick that uses it up does no work, which leaves 299 that
    // iterate.
    auto states = arrangement_states{ force_chain(), { fa, fb, fc, fd } };
    open_force g;
    g.setRepulsion(restless);
    states.connect(g);
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    // Over budget after every call: one call, two clock reads per tick.
    for (int i = 1; i <= 299; ++i) {
        g.tick();
        ASSERT_TRUE(g.running()) << i;
    }
    // `reads` was not reset after setup, so the exact total also shows that constructing and
    // connecting the graph leave the clock alone.
    EXPECT_EQ(g.reads, 2 * 299);
    EXPECT_EQ(updates.count(), 299);
    // Running out of ticks is not convergence: the timer stops below while the state still says it
    // is not done.
    EXPECT_FALSE(g.layout_state().get().done);
    g.tick();
    EXPECT_FALSE(g.running());
    EXPECT_EQ(g.reads, 2 * 299) << "the last tick only stops";
    EXPECT_EQ(updates.count(), 299);
}

TEST(qml_force_directed_graph, a_tick_ends_on_convergence_on_its_budget_or_after_1000_calls)
{
    struct tick_case
    {
        char const* name;
        double repulsion;
        std::chrono::nanoseconds step;
        // Clock reads expected in the one tick; a negative number leaves the count open. With 2 ms
        // steps the elapsed time after each call is 2, 4, 6, 8 and then 10 ms. Only 10 exceeds the
        // budget, so five calls are made, and with the read at the start that gives six.
        int reads;
        bool converged;
    };
    // Reads: one at the start, one after every call but the last.
    std::vector<tick_case> const cases{
        { "settles within the tick", 1.0, 0ns, -1, true },
        { "over budget after the first call", restless, 8ms + 1ns, 2, false },
        { "exactly 8 ms goes on", restless, 2ms, 6, false },
        { "the call limit", restless, 0ns, 1000, false },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        auto states = arrangement_states{ force_chain(), { fa, fb, fc, fd } };
        open_force g;
        g.setRepulsion(row.repulsion);
        states.connect(g);
        // Set after connecting, so that only what the tick itself does is counted.
        g.step = row.step;
        g.reads = 0;
        g.tick();
        EXPECT_EQ(g.layout_state().get().done, row.converged);
        // Convergence stops the timer, while a tick cut short by its budget or call limit leaves
        // it running for the next one.
        EXPECT_EQ(g.running(), !row.converged);
        if (row.reads >= 0) {
            EXPECT_EQ(g.reads, row.reads);
        } else {
            EXPECT_GT(g.reads, 1) << "more than one call before it settled";
        }
    }
}

TEST(qml_force_directed_graph, each_tick_continues_from_the_state_the_last_one_left)
{
    auto const builder = force_chain();
    auto states = arrangement_states{ builder, { fa, fb, fc, fd } };
    open_force g;
    g.setRepulsion(restless);
    states.connect(g);
    // Taken before the first tick, so both simulations set out from the same positions.
    auto const start = g.positions().get();

    // The same simulation run by hand, one call per tick.
    auto params = model::force_layout_params{};
    // Only the repulsion is set; the other values rely on the model's defaults agreeing with those
    // of the graph.
    params.repulsion = restless;
    auto const graph = builder.graph();
    auto const info = model::make_graph_info(graph);
    auto const args = model::force_layout_args{
        graph,
        params,
        info,
        model::get_min_section_order_index(section_order_t{ fa, fb, fc, fd }, info.components),
        model::make_per_component_map(info.components.component),
        builder.f.transition_probabilities
    };
    auto expected = model::to_force_layout_state({ start, false }, args);
    for (int i = 0; i < 3; ++i) {
        g.tick();
        // The expected state is carried on in the simulation's own form and converted only to
        // compare. A tick that began again from the start would agree in the first round and
        // differ later.
        expected = model::force_layout_iterate(expected, args);
        EXPECT_EQ(g.layout_state().get(), model::from_force_layout_state(expected, args)) << i;
    }
}

TEST(qml_force_directed_graph, writes_signal_changes_and_bound_restart_the_layout)
{
    zan::test::log_capture log;
    auto states = arrangement_states{ force_chain(), { fa, fb, fc, fd } };
    open_force g;
    QSignalSpy attraction{ &g, &force_directed_section_graph::attractionChanged };
    g.setAttraction(3.0);
    ASSERT_EQ(attraction.count(), 1);
    EXPECT_EQ(attraction.at(0).at(0).toDouble(), 3.0);

    states.connect(g);
    // Time stands still, so a tick ends on convergence or the call limit and the loop needs few
    // ticks. The countdown bounds it in any case.
    g.step = 0ns;
    while (g.running())
        g.tick();
    ASSERT_TRUE(g.layout_state().get().done);

    g.setAttraction(3.0);
    EXPECT_EQ(attraction.count(), 1);
    EXPECT_FALSE(g.running()) << "an equal value restarts nothing";

    // One row for each parameter. Member pointers let the same checks run over all eight setters,
    // and the name must match the one in the log message.
    struct setter
    {
        char const* name;
        void (force_directed_section_graph::*set)(double);
        double (force_directed_section_graph::*get)() const;
        void (force_directed_section_graph::*changed)(double);
    };
    using F = force_directed_section_graph;
    std::vector<setter> const setters{
        { "attraction", &F::setAttraction, &F::attraction, &F::attractionChanged },
        { "attractionPower",
          &F::setAttractionPower,
          &F::attractionPower,
          &F::attractionPowerChanged },
        { "repulsion", &F::setRepulsion, &F::repulsion, &F::repulsionChanged },
        { "repulsionPower", &F::setRepulsionPower, &F::repulsionPower, &F::repulsionPowerChanged },
        { "gridWidth", &F::setGridWidth, &F::gridWidth, &F::gridWidthChanged },
        { "gridHeight", &F::setGridHeight, &F::gridHeight, &F::gridHeightChanged },
        { "coolingIterations",
          &F::setCoolingIterations,
          &F::coolingIterations,
          &F::coolingIterationsChanged },
        { "coolingTemp", &F::setCoolingTemp, &F::coolingTemp, &F::coolingTempChanged },
    };
    // The rows share one graph, so changed values stay in force for later rows. Each row needs the
    // timer stopped at its start, or the check that a refused value restarts nothing would fail;
    // the loop at its end sees to that.
    for (auto const& s : setters) {
        SCOPED_TRACE(s.name);
        QSignalSpy changed{ &g, s.changed };
        // Refused, logged, and nothing restarts.
        for (auto const v : { std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity() }) {
            log.clear();
            auto const before = (g.*s.get)();
            (g.*s.set)(v);
            EXPECT_EQ((g.*s.get)(), before);
            EXPECT_EQ(log.texts(),
                      std::vector<std::string>{ std::string{ "error on " } + s.name +
                                                ": non-finite value" });
            EXPECT_FALSE(g.running());
        }
        EXPECT_EQ(changed.count(), 0);
        // A new value is signalled and restarts the simulation.
        auto const next = (g.*s.get)() * 1.5;
        (g.*s.set)(next);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toDouble(), next);
        EXPECT_TRUE(g.running());
        EXPECT_EQ(g.countdown(), 300);
        // A restart also clears the done flag left by the previous run.
        EXPECT_FALSE(g.layout_state().get().done);
        while (g.running())
            g.tick();
    }

    // Detached: the timer stops at once and writes no longer restart it.
    g.setAttraction(4.0);
    // The table left the attraction at 3.0 * 1.5 = 4.5, so 4.0 is a real change.
    ASSERT_TRUE(g.running());
    g.stop();
    EXPECT_FALSE(g.running());
    g.setAttraction(5.0);
    // Four changes in all: 3.0, 4.5, 4.0 and 5.0. The last one is still signalled, although it
    // starts no timer.
    EXPECT_EQ(attraction.count(), 4);
    EXPECT_FALSE(g.running());
}

TEST(qml_force_directed_graph, randomize_scatters_inside_the_grid_and_rearms_the_countdown)
{
    auto states = arrangement_states{ force_chain(), { fa, fb, fc, fd } };
    open_force g;
    g.setRepulsion(restless);
    // A fixed seed makes the scatter the same in each run.
    g.set_seed_source([] { return 42u; });
    states.connect(g);
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    g.tick();
    g.tick();
    EXPECT_EQ(g.countdown(), 298);
    auto const timer = g.timer_id();

    g.randomize();
    EXPECT_EQ(g.countdown(), 300);
    EXPECT_EQ(g.timer_id(), timer) << "the running timer keeps going";
    // Two from the ticks and one from randomize(), which publishes at once instead of waiting for
    // a tick.
    ASSERT_EQ(updates.count(), 3);
    auto const scattered = test::published(updates, 2);
    ASSERT_EQ(scattered.size(), 4u);
    // A tenth of the grid stays free at each edge: 100 to 900 out of 1000, with the upper bound
    // excluded.
    for (auto const& [id, p] : scattered) {
        EXPECT_GE(p.x, 100.0);
        EXPECT_LT(p.x, 900.0);
        EXPECT_GE(p.y, 100.0);
        EXPECT_LT(p.y, 900.0);
    }
    // The next tick starts from the scatter.
    g.tick();
    EXPECT_NE(g.layout_state().get().positions, scattered);
}

TEST(qml_force_directed_graph, a_tick_that_would_publish_an_infinite_position_stops_instead)
{
    struct overflow_case
    {
        char const* name;
        double width, height;
        // Whether a tick surely reaches an infinite coordinate; otherwise it
        // may settle first, depending on how the build rounds.
        bool overflows;
    };
    // 1.7e308 is finite, so the setters accept it, but it lies so near the largest double, about
    // 1.8e308, that doubling it already gives infinity.
    std::vector<overflow_case> const cases{
        { "a wide grid", 1.7e308, 1000.0, true },
        { "a wide and high grid", 1.7e308, 1.7e308, false },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        zan::test::log_capture log;
        // Two linked components, scattered over the whole grid.
        auto states = arrangement_states{
            graph_builder{}.add(fa, 1).add(fb, 1).add(fc, 1).add(fd, 1).edge(fa, fb).edge(fc, fd),
            { fa, fb, fc, fd }
        };
        open_force g;
        g.set_seed_source([] { return 7u; });
        states.connect(g);
        // The size must be set before randomize(), which spreads the sections over the grid as it
        // is then.
        g.setGridWidth(row.width);
        g.setGridHeight(row.height);
        g.randomize();
        QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
        // The limit equals the countdown and keeps a timer that fails to stop from hanging the
        // test.
        for (int i = 0; i < 300 && g.running(); ++i)
            g.tick();
        EXPECT_FALSE(g.running());
        for (qsizetype i = 0; i < updates.count(); ++i)
            EXPECT_TRUE(test::all_points_finite(test::published(updates, i))) << i;
        // The state kept after the stop must be finite too, not just what was signalled.
        EXPECT_TRUE(test::all_points_finite(g.layout_state().get().positions));
        if (row.overflows) {
            EXPECT_FALSE(g.layout_state().get().done);
        }
        // A run that merely used up its countdown would also be not done, but would log nothing
        // and fail here.
        if (!g.layout_state().get().done) {
            EXPECT_EQ(log.texts(),
                      std::vector<std::string>{ "error on timerEvent: non-finite position" });
        }
    }
}

} // namespace
} // namespace zan::qml
