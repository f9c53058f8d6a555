/*
 * Drives a section graph that lays out its sections inside a disc and checks when it computes,
 * what it publishes and which parameter values it refuses. A subclass counts writes of the layout
 * state, and a chain of four sections supplies the input. Until the graph is connected to an
 * arrangement, setters only signal; from then on a change of an argument computes within the
 * setter call, so the tests read the result straight after it without running an event loop.
 * Stopping it breaks that link until the next connect.
 */
#include "qml/graph/gursoy_atun_graph.hpp"
#include "tests/qml/section_graph_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using test::arrangement_states;
using test::graph_builder;
using test::sid;

model::section_id const ga = sid(11), gb = sid(12), gc = sid(13), gd = sid(14);

// Makes the layout state readable from the tests and turns its writes into a count of
// computations, since equal results publish nothing and a signal count alone would miss them.
class open_gursoy : public gursoy_atun_graph
{
  public:
    open_gursoy()
    {
        // A computation of a settled layout writes the state twice: due, then
        // settled again.
        layout_state().watch([this] { ++state_writes; });
    }
    using SectionGraph::layout_state;
    // Whole division: two writes are one computation and six are three. A lone extra write would
    // round away, so 3 also reads as one.
    int computations() const { return state_writes / 2; }
    // Connecting computes too, so the tests call this first to count only what their next change
    // causes.
    void forget() { state_writes = 0; }

  private:
    int state_writes = 0;
};

// The order is ga, gb, gc, gd, then the end. It has no edge from ga to gc or from gd to ga, which
// lets later tests add those two as new transitions.
graph_builder gursoy_chain()
{
    return graph_builder{}
      .add(ga, 1)
      .add(gb, 1)
      .add(gc, 1)
      .add(gd, 1)
      .start(ga)
      .edge(ga, gb)
      .edge(gb, gc)
      .edge(gc, gd)
      .to_end(gd);
}

// The comparison is negated so that a NaN coordinate fails, as every ordering test with NaN is
// false. The slack of 1e-9 forgives rounding on the rim: (180, 240) lies at 300 and passes for
// radius 300. An empty map passes as well, so check the size where that matters.
bool inside_disc(model::layout_positions const& positions, double radius)
{
    for (auto const& [id, p] : positions)
        if (!(std::hypot(p.x, p.y) <= radius + 1e-9))
            return false;
    return true;
}

TEST(qml_gursoy_atun_graph, parameters_start_at_their_defaults_and_signal_only_changes)
{
    zan::test::log_capture log;
    open_gursoy g;
    EXPECT_EQ(g.radius(), 500.0);
    EXPECT_EQ(g.gridWidth(), 1000.0);
    EXPECT_EQ(g.gridHeight(), 1000.0);
    EXPECT_EQ(g.iterations(), 10000);
    QSignalSpy radius{ &g, &gursoy_atun_graph::radiusChanged };
    QSignalSpy iterations{ &g, &gursoy_atun_graph::iterationsChanged };
    // Writing the value already held must stay silent, or two-way bindings would keep waking each
    // other.
    g.setRadius(500.0);
    g.setIterations(10000);
    EXPECT_EQ(radius.count(), 0);
    EXPECT_EQ(iterations.count(), 0);
    g.setRadius(300.0);
    ASSERT_EQ(radius.count(), 1);
    EXPECT_EQ(radius.at(0).at(0).toDouble(), 300.0);
    g.setIterations(7);
    ASSERT_EQ(iterations.count(), 1);
    EXPECT_EQ(iterations.at(0).at(0).toInt(), 7);
    EXPECT_EQ(g.computations(), 0) << "unbound, writes only signal";

    // A non-finite value would make every position NaN for good.
    struct refused
    {
        char const* name;
        void (gursoy_atun_graph::*set)(double);
        double (gursoy_atun_graph::*get)() const;
    };
    for (auto const& p :
         { refused{ "radius", &gursoy_atun_graph::setRadius, &gursoy_atun_graph::radius },
           refused{ "gridWidth", &gursoy_atun_graph::setGridWidth, &gursoy_atun_graph::gridWidth },
           refused{
             "gridHeight", &gursoy_atun_graph::setGridHeight, &gursoy_atun_graph::gridHeight } }) {
        for (auto const v : { std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() }) {
            // Cleared for each value, because the comparison below expects exactly one message and
            // would otherwise see those of earlier rounds.
            log.clear();
            auto const before = (g.*p.get)();
            (g.*p.set)(v);
            EXPECT_EQ((g.*p.get)(), before) << p.name;
            EXPECT_EQ(log.texts(),
                      std::vector<std::string>{ std::string{ "error on " } + p.name +
                                                ": non-finite value" })
              << p.name;
        }
    }
    // Still the single signal from 300: the three refused writes to the radius announced nothing.
    EXPECT_EQ(radius.count(), 1);
}

TEST(qml_gursoy_atun_graph, bound_it_computes_once_per_change_of_its_arguments)
{
    auto states = arrangement_states{ gursoy_chain(), { ga, gb, gc, gd } };
    open_gursoy g;
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    // The spy has to exist before this call, since connecting computes and publishes at once.
    states.connect(g);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_TRUE(g.layout_state().get().done);
    EXPECT_EQ(test::published(updates, 0).size(), 4u);
    EXPECT_TRUE(inside_disc(test::published(updates, 0), 500.0));

    g.forget();
    g.setRadius(300.0);
    EXPECT_EQ(g.computations(), 1);
    ASSERT_EQ(updates.count(), 2);
    EXPECT_TRUE(inside_disc(test::published(updates, 1), 300.0));

    struct change_case
    {
        char const* name;
        std::function<void()> change;
        int computations;
    };
    // The rows run in order on the same states and build on each other: the step from 40 to 60
    // needs the edge added just before it. Together they show that the layout depends on whether a
    // transition exists, not on its weight: 0 to 50 computes, 40 to 60 does not.
    std::vector<change_case> const cases{
        { "a rename",
          [&] {
              states.sections.set(states.sections.get().update(gb, [](model::section s) {
                  s.name = "renamed";
                  return s;
              }));
          },
          0 },
        { "a new transition at 40", [&] { states.set_edge(ga, gc, 0.4f); }, 1 },
        { "a weight from 40 to 60", [&] { states.set_edge(ga, gc, 0.6f); }, 0 },
        { "a weight from 0 to 50", [&] { states.set_edge(gd, ga, 0.5f); }, 1 },
        { "the tempo", [&] { states.bpm.set(90.0); }, 1 },
        { "an unused grid side still counts", [&] { g.setGridWidth(800.0); }, 1 },
    };
    for (auto const& row : cases) {
        g.forget();
        row.change();
        EXPECT_EQ(g.computations(), row.computations) << row.name;
        EXPECT_TRUE(g.layout_state().get().done) << row.name;
    }

    // Detached: parameters no longer compute, and a restore computes the
    // same layout again, which publishes nothing.
    g.stop();
    g.forget();
    // Away and back to 300, so that the arguments at the next connect equal those of the last
    // computation and the layout comes out the same.
    g.setRadius(200.0);
    g.setRadius(300.0);
    EXPECT_EQ(g.computations(), 0);
    auto const published_before = updates.count();
    states.connect(g);
    // One computation but no further update is how the test tells a repeated result from a skipped
    // one.
    EXPECT_EQ(g.computations(), 1);
    EXPECT_EQ(updates.count(), published_before);
}

TEST(qml_gursoy_atun_graph, trivial_graphs_and_no_iterations_are_settled_at_once)
{
    open_gursoy none;
    auto empty = arrangement_states{ graph_builder{}, {} };
    empty.connect(none);
    // Nothing to place still has to end as done, or whoever waits for a settled layout would wait
    // forever.
    EXPECT_EQ(none.layout_state().get(), (model::layout_state{ {}, true }));

    open_gursoy one;
    auto single = arrangement_states{ graph_builder{}.add(ga, 1), { ga } };
    single.connect(one);
    // A lone section sits exactly at the centre, not at a scattered point.
    EXPECT_EQ(one.layout_state().get(), (model::layout_state{ { { ga, { 0.0, 0.0 } } }, true }));

    // No step: the scatter drawn from the seed, inside the disc.
    open_gursoy scatter;
    scatter.setIterations(0);
    auto states = arrangement_states{ gursoy_chain(), { ga, gb, gc, gd } };
    states.connect(scatter);
    auto const scattered = scatter.layout_state().get();
    EXPECT_TRUE(scattered.done);
    EXPECT_EQ(scattered.positions.size(), 4u);
    EXPECT_TRUE(inside_disc(scattered.positions, 500.0));
    open_gursoy stepped;
    stepped.setIterations(50);
    states.connect(stepped);
    EXPECT_NE(stepped.layout_state().get().positions, scattered.positions);
}

TEST(qml_gursoy_atun_graph, randomize_draws_a_new_seed_and_computes_once_with_it)
{
    auto states = arrangement_states{ gursoy_chain(), { ga, gb, gc, gd } };
    open_gursoy g;
    // One entry for each of the three randomize calls below. A fourth draw would read the front of
    // an empty deque, so the source must not be asked at any other time; the seed of 1 after the
    // first call shows that connecting took none.
    std::deque<std::uint32_t> seeds{ 1, 2, 2 };
    g.set_seed_source([&] {
        auto const s = seeds.front();
        seeds.pop_front();
        return s;
    });
    states.connect(g);
    // Created after connecting, so entry 0 belongs to the first randomize and not to the initial
    // layout.
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };

    g.forget();
    g.randomize();
    EXPECT_EQ(g.seed(), 1u);
    EXPECT_EQ(g.computations(), 1);
    ASSERT_EQ(updates.count(), 1);
    g.randomize();
    EXPECT_EQ(g.seed(), 2u);
    // The count runs on from the forget above: two calls, two computations.
    EXPECT_EQ(g.computations(), 2);
    ASSERT_EQ(updates.count(), 2);
    auto const one = test::published(updates, 0), two = test::published(updates, 1);
    EXPECT_NE(one, two);
    EXPECT_TRUE(inside_disc(one, 500.0));
    EXPECT_TRUE(inside_disc(two, 500.0));

    // The same seed drawn again still computes, and gives the same layout.
    g.randomize();
    EXPECT_EQ(g.computations(), 3);
    EXPECT_EQ(g.layout_state().get().positions, two);

    // Later computations keep the drawn seed.
    g.forget();
    states.set_edge(gd, ga, 0.5f);
    EXPECT_EQ(g.computations(), 1);
    // Builds the expected layout without the graph object, from the defaults checked in the first
    // test and the last drawn seed, 2. The sections are read after the new edge was set, so it is
    // included. A single call from an empty state must already give the settled result.
    auto args =
      model::gursoy_atun_args{ model::make_graph(states.sections.get(), 60.0, states.form.get()),
                               500.0,
                               1000.0,
                               1000.0,
                               10000,
                               2u };
    EXPECT_EQ(g.layout_state().get(), model::gursoy_atun_layout_iterate({}, args));
}

} // namespace
} // namespace zan::qml
