/*
 * Tests the section graph objects without a view: what they report about the paths and groups of
 * an arrangement, how they keep a layout, where the default and circle layouts put sections, and
 * how QML creates them. An arrangement_states holds the inputs, and connect hands them to a graph,
 * after which facts, positions and signals follow the changes until stop. Stop puts the facts back
 * to their empty values and keeps the layout, which a later connect uses again if the inputs are
 * the same. Spies count the signals, and are made before connect where the first ones matter.
 */
#include "qml/graph/circle_section_graph.hpp"
#include "qml/graph/default_section_graph.hpp"
#include "qml/graph/force_directed_section_graph.hpp"
#include "qml/graph/gursoy_atun_graph.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "tests/qml/section_graph_fixture.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace zan::qml {
namespace {
// Own names for the short ids, apart from other files' in a unity build.
namespace section_graph_cases {

using test::arrangement_states;
using test::graph_builder;
using test::sid;

model::section_id const a = sid(1), b = sid(2), c = sid(3), d = sid(4);

// A layout that places nothing itself: it records the layout state it finds
// at each bind and writes what the test gives it.
class probe_layout : public SectionGraph
{
  public:
    using SectionGraph::layout_state;
    using SectionGraph::positions;

    // One entry for each bind, copied before the test writes to the state, so back() is what the
    // latest connect found.
    std::vector<model::layout_state> at_bind;
    int unbinds = 0;

  protected:
    void bind() override { at_bind.push_back(layout_state().get()); }
    void unbind() override { ++unbinds; }
};

class open_default : public default_section_graph
{
  public:
    using SectionGraph::layout_state;
};

class open_circle : public circle_section_graph
{
  public:
    using SectionGraph::layout_state;
};

struct facts_case
{
    char const* name;
    graph_builder graph;
    SectionGraph::Error shortest_error;
    double shortest_seconds;
    // Without a value the longest path is not checked in that row, and longest_seconds is ignored.
    std::optional<SectionGraph::Error> longest_error;
    double longest_seconds;
};

// A path's length is the sum of its sections in beats and comes out in seconds: 2 and 4 beats in
// the cycle case give 6.0. In the last case the way over c takes 1 + 1 = 2 and the way over b 1 +
// 3 = 4, so the two lengths differ. A cycle makes the longest path an error, while the shortest
// one remains.
TEST(qml_section_graph, facts_report_the_paths_or_why_there_is_none)
{
    // At 60 bpm a beat is one second.
    std::vector<facts_case> const cases{
        { "no start section",
          graph_builder{}.add(a, 1).add(b, 1).edge(a, b).to_end(b),
          SectionGraph::GraphHasNoEntry,
          0.0,
          SectionGraph::GraphHasNoEntry,
          0.0 },
        // A section without a transition ends the form.
        { "nothing leads to the end",
          graph_builder{}.add(a, 1).add(b, 1).start(a).edge(a, b).edge(b, a),
          SectionGraph::GraphHasNoExit,
          0.0,
          std::nullopt,
          0.0 },
        { "the end is out of reach",
          graph_builder{}.add(a, 1).add(b, 1).add(c, 1).start(a).edge(a, b).edge(b, a).to_end(c),
          SectionGraph::GraphHasNoPathFromEntryToExit,
          0.0,
          std::nullopt,
          0.0 },
        { "a cycle still has a shortest path",
          graph_builder{}.add(a, 2).add(b, 4).start(a).edge(a, b).edge(b, a).to_end(b),
          SectionGraph::NoError,
          6.0,
          SectionGraph::GraphHasCycle,
          0.0 },
        { "milliseconds become seconds",
          graph_builder{}.add(a, 1.234).start(a).to_end(a),
          SectionGraph::NoError,
          1.234,
          SectionGraph::NoError,
          1.234 },
        { "the longest way differs from the shortest",
          graph_builder{}
            .add(a, 1)
            .add(b, 3)
            .add(c, 1)
            .start(a)
            .edge(a, b)
            .edge(a, c)
            .to_end(b)
            .to_end(c),
          SectionGraph::NoError,
          2.0,
          SectionGraph::NoError,
          4.0 },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        // The order names c even in rows that do not add it, so the facts are also checked with an
        // order that lists an absent section.
        auto states = arrangement_states{ row.graph, { a, b, c } };
        default_section_graph g;
        states.connect(g);
        EXPECT_EQ(g.shortestPathError(), row.shortest_error);
        EXPECT_DOUBLE_EQ(g.shortestPathDuration(), row.shortest_seconds);
        if (row.longest_error) {
            EXPECT_EQ(g.longestPathError(), *row.longest_error);
            EXPECT_DOUBLE_EQ(g.longestPathDuration(), row.longest_seconds);
        }
        // The path must be empty exactly when an error is reported, so an error does not come with
        // a partial path.
        EXPECT_EQ(g.shortest_path().empty(), row.shortest_error != SectionGraph::NoError);
    }
}

// Joined by transitions in either direction, d, a and b form one component and c the other. The
// strong groups are three, a with b, c alone and d alone, but only two of them hold a cycle, as d
// has no way back to itself.
TEST(qml_section_graph, components_cycles_and_paths_of_each_section)
{
    // d starts and leads into the loop a-b, which ends; c loops on itself apart.
    auto states = arrangement_states{ graph_builder{}
                                        .add(a, 1)
                                        .add(b, 1)
                                        .add(c, 1)
                                        .add(d, 1)
                                        .start(d)
                                        .edge(d, a)
                                        .edge(a, b)
                                        .edge(b, a)
                                        .edge(c, c)
                                        .to_end(a),
                                      { a, b, c, d } };
    default_section_graph g;
    states.connect(g);

    EXPECT_EQ(g.components(), 2);
    EXPECT_EQ(g.section_component(a), g.section_component(d));
    EXPECT_NE(g.section_component(a), g.section_component(c));
    EXPECT_EQ(g.section_component(sid(99)), 0);

    EXPECT_EQ(g.recursiveComponents(), 2);
    EXPECT_EQ(g.strong_components(), 3);
    // -1 marks a known section that is on no cycle. An unknown id reads 0 further down, so 0 alone
    // does not prove that a section belongs to a group.
    EXPECT_EQ(g.section_recursive_component(d), -1);
    EXPECT_GE(g.section_recursive_component(a), 0);
    EXPECT_EQ(g.section_recursive_component(a), g.section_recursive_component(b));
    EXPECT_GE(g.section_recursive_component(c), 0);
    EXPECT_NE(g.section_recursive_component(c), g.section_recursive_component(a));
    EXPECT_EQ(g.section_recursive_component(sid(99)), 0);

    // The map leads from each section of the path to the next, and from the last one to itself: d
    // goes to a, and a ends the form.
    EXPECT_EQ(g.shortest_path(), (section_next_map{ { d, a }, { a, a } }));
    EXPECT_TRUE(g.longest_path().empty());
    EXPECT_EQ(g.longestPathError(), SectionGraph::GraphHasCycle);

    // Every section on a cycle: no acyclic group to leave out.
    states.sections.set(states.sections.get().erase(d));
    // Only the sections lost d; the form still starts at it and has its transition to a. What
    // remains are the loops a-b and c, so both counts are 2.
    EXPECT_EQ(g.recursiveComponents(), 2);
    EXPECT_EQ(g.strong_components(), 2);
}

// Watches the six fact signals of one graph. It must be made before the connect whose signals a
// test wants to count.
struct fact_spies
{
    explicit fact_spies(SectionGraph& g)
    {
        // The order of these calls is relied on by index: spies[0] is the shortest duration and
        // spies[4] the components.
        add(g, &SectionGraph::shortestPathDurationChanged);
        add(g, &SectionGraph::longestPathDurationChanged);
        add(g, &SectionGraph::shortestPathErrorChanged);
        add(g, &SectionGraph::longestPathErrorChanged);
        add(g, &SectionGraph::componentsChanged);
        add(g, &SectionGraph::recursiveComponentsChanged);
    }
    template<typename Signal>
    void add(SectionGraph& g, Signal signal)
    {
        // A QSignalSpy cannot be copied, so the vector holds pointers to be able to grow.
        spies.push_back(std::make_unique<QSignalSpy>(&g, signal));
    }
    std::vector<qsizetype> counts() const
    {
        std::vector<qsizetype> out;
        for (auto const& s : spies)
            out.push_back(s->count());
        return out;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// What a graph reads before its first connect and again after stop. The errors are NoError
// although there is no path, so NoError by itself does not mean that a path exists.
void expect_unconnected_reads(SectionGraph const& g)
{
    EXPECT_EQ(g.components(), 0);
    EXPECT_EQ(g.recursiveComponents(), 0);
    EXPECT_EQ(g.shortestPathDuration(), 0.0);
    EXPECT_EQ(g.longestPathDuration(), 0.0);
    EXPECT_EQ(g.shortestPathError(), SectionGraph::NoError);
    EXPECT_EQ(g.longestPathError(), SectionGraph::NoError);
    EXPECT_TRUE(g.shortest_path().empty());
    EXPECT_TRUE(g.longest_path().empty());
    EXPECT_EQ(g.strong_components(), 0);
}

TEST(qml_section_graph, every_init_signals_each_fact_once_and_stop_falls_back_silently)
{
    auto states = arrangement_states{ graph_builder{}.add(a, 2).start(a).to_end(a), { a } };
    default_section_graph g;
    fact_spies spies{ g };
    expect_unconnected_reads(g);

    states.connect(g);
    // The parentheses matter: (6, 1) is six ones, where braces would make a list of 6 and 1.
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>(6, 1)));
    EXPECT_EQ(spies.spies[0]->at(0).at(0).toDouble(), 2.0);
    EXPECT_EQ(spies.spies[4]->at(0).at(0).toInt(), 1);

    // Nothing changed, and still each fires once more.
    states.connect(g);
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>(6, 2)));

    g.stop();
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>(6, 2)));
    expect_unconnected_reads(g);
    // A stopped object no longer follows the arrangement.
    states.set_edge(a, a, 1.0f);
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>(6, 2)));
    // The edge from a to itself would have made one recursive component, had it still been
    // followed.
    EXPECT_EQ(g.recursiveComponents(), 0);
}

TEST(qml_section_graph, a_change_of_a_fact_signals_its_new_value)
{
    auto states = arrangement_states{ graph_builder{}.add(a, 2).start(a).to_end(a), { a } };
    default_section_graph g;
    states.connect(g);
    // These spies come after connect, so the signals of the init itself are not in their counts.
    QSignalSpy recursive{ &g, &SectionGraph::recursiveComponentsChanged };
    QSignalSpy longest_error{ &g, &SectionGraph::longestPathErrorChanged };
    QSignalSpy shortest{ &g, &SectionGraph::shortestPathDurationChanged };
    // The loop on a raises the recursive components from 0 to 1 and leaves the longest path
    // without a bound, while the shortest way still takes 2 s.
    states.set_edge(a, a, 1.0f);
    ASSERT_EQ(recursive.count(), 1);
    EXPECT_EQ(recursive.at(0).at(0).toInt(), 1);
    ASSERT_EQ(longest_error.count(), 1);
    EXPECT_EQ(longest_error.at(0).at(0).value<SectionGraph::Error>(), SectionGraph::GraphHasCycle);
    EXPECT_EQ(shortest.count(), 0) << "an unchanged value is not signalled";
    // Twice the tempo halves the time: 2 beats at 120 bpm take 1 s.
    states.bpm.set(120.0);
    ASSERT_EQ(shortest.count(), 1);
    EXPECT_EQ(shortest.at(0).at(0).toDouble(), 1.0);
}

using change_fn = std::function<void(arrangement_states&)>;

// Stop keeps the layout together with the inputs it was made for, and the next init gives it back
// only if sections, order, form and tempo equal those. Equality goes by value, so a copied form
// still counts as the same, while a rename alone is enough to discard the layout.
TEST(qml_section_graph, stop_and_init_over_the_same_inputs_restore_the_layout_before_bind)
{
    auto const fixture = graph_builder{}.add(a, 1).add(b, 1).start(a).edge(a, b).to_end(b);
    auto const saved = model::layout_state{ { { a, { 1, 2 } }, { b, { 3, 4 } } }, true };

    struct change_case
    {
        char const* name;
        change_fn change;
        bool restored;
    };
    std::vector<change_case> const cases{
        { "nothing", [](arrangement_states&) {}, true },
        { "an equal form written again",
          [](arrangement_states& s) { s.form.set(model::form{ s.form.get() }); },
          true },
        { "a section renamed",
          [](arrangement_states& s) {
              s.sections.set(s.sections.get().update(a, [](model::section x) {
                  x.name = "renamed";
                  return x;
              }));
          },
          false },
        { "the order",
          [](arrangement_states& s) {
              s.order.set(section_order_t{ b, a });
          },
          false },
        { "the form", [](arrangement_states& s) { s.set_edge(b, a, 0.5f); }, false },
        { "the tempo", [](arrangement_states& s) { s.bpm.set(61.0); }, false },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        auto states = arrangement_states{ fixture, { a, b } };
        probe_layout g;
        states.connect(g);
        EXPECT_EQ(g.at_bind.back(), model::layout_state{}) << "the first init starts empty";
        // probe_layout places nothing, so the test plays the layout's part and writes the state
        // that stop is to keep.
        g.layout_state().set(saved);
        g.stop();
        row.change(states);
        states.connect(g);
        EXPECT_EQ(g.at_bind.back(), row.restored ? saved : model::layout_state{});
    }
}

TEST(qml_section_graph, stops_without_a_connection_save_nothing_and_keep_what_was_saved)
{
    zan::test::log_capture log;
    auto states = arrangement_states{ graph_builder{}.add(a, 1), { a } };
    auto const saved = model::layout_state{ { { a, { 5, 6 } } }, true };

    probe_layout never_connected;
    never_connected.stop();
    // Stop calls unbind even if bind never ran, so a layout's unbind has to bear that.
    EXPECT_EQ(never_connected.unbinds, 1);
    states.connect(never_connected);
    EXPECT_EQ(never_connected.at_bind.back(), model::layout_state{});

    // Hidden twice: the second stop must not overwrite the first's layout.
    probe_layout g;
    states.connect(g);
    g.layout_state().set(saved);
    g.stop();
    g.stop();
    states.connect(g);
    EXPECT_EQ(g.at_bind.back(), saved);
    EXPECT_TRUE(log.entries().empty());
}

// positions answers for the sections there are now: it takes a point from the layout state where
// there is one, fills in the others by their place in the order, and leaves out the points of
// sections that are gone.
TEST(qml_section_graph, positions_complete_the_layout_for_the_current_sections)
{
    auto states = arrangement_states{ graph_builder{}.add(a, 1).add(b, 1), { a, b } };
    probe_layout g;
    EXPECT_TRUE(g.positions().get().empty());
    states.connect(g);
    g.layout_state().set({ { { a, { 1, 2 } }, { b, { 3, 4 } } }, true });
    EXPECT_EQ(g.positions().get(), (model::layout_positions{ { a, { 1, 2 } }, { b, { 3, 4 } } }));

    // Not placed yet: the spiral point of its place in the order.
    states.add_section(c);
    ASSERT_TRUE(g.positions().get().find(c));
    // c is third in the order, and this is the point the default layout gives to a third section
    // in the next test.
    test::expect_near_point(g.positions().get().at(c), -163.5463, 169.7464, "new section");

    states.remove_section(b);
    EXPECT_FALSE(g.positions().get().find(b));
    EXPECT_TRUE(g.layout_state().get().positions.find(b)) << "the layout itself is the layout's";
    EXPECT_EQ(g.positions().get().size(), 2u);
}

TEST(qml_section_graph, the_default_layout_places_by_order_and_ignores_transitions)
{
    auto states =
      arrangement_states{ graph_builder{}.add(a, 1).add(b, 1).add(c, 1).start(a), { a, b, c } };
    open_default g;
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    states.connect(g);
    ASSERT_EQ(updates.count(), 1);
    auto const first = test::published(updates, 0);
    ASSERT_EQ(first.size(), 3u);
    test::expect_near_point(first.at(a), 22.6171, 19.7096, "A");
    test::expect_near_point(first.at(b), -0.6639, 209.999, "B");
    test::expect_near_point(first.at(c), -163.5463, 169.7464, "C");
    EXPECT_TRUE(g.layout_state().get().done);

    // Setting and clearing a transition changes the form but no place in the order, so nothing is
    // published.
    states.set_edge(a, b, 1.0f);
    states.set_edge(a, b, 0.0f);
    EXPECT_EQ(updates.count(), 1);

    // The three points stay and the sections change places: c takes the first point, a the second
    // and b the third.
    states.order.set(section_order_t{ c, a, b });
    ASSERT_EQ(updates.count(), 2);
    auto const moved = test::published(updates, 1);
    EXPECT_EQ(moved.at(c), first.at(a));
    EXPECT_EQ(moved.at(a), first.at(b));
    EXPECT_EQ(moved.at(b), first.at(c));

    // Shown again unchanged: the same layout, published once only.
    g.stop();
    states.connect(g);
    EXPECT_EQ(updates.count(), 2);
}

// Sections go clockwise in equal steps from the top, with y growing downwards. For three the
// radius is 136 and the step 120 degrees, so the second is at x = 136 * sin 120 = 117.78 and y =
// -136 * cos 120 = 68. A section alone sits at a radius of 112.
TEST(qml_section_graph, the_circle_layout_spaces_the_sections_from_the_top)
{
    auto states = arrangement_states{ graph_builder{}.add(a, 1).add(b, 1).add(c, 1), { a, b, c } };
    open_circle g;
    QSignalSpy updates{ &g, &SectionGraph::layoutUpdated };
    states.connect(g);
    ASSERT_EQ(updates.count(), 1);
    auto const three = test::published(updates, 0);
    test::expect_near_point(three.at(a), 0.0, -136.0, "first");
    test::expect_near_point(three.at(b), 117.7795, 68.0, "second");
    test::expect_near_point(three.at(c), -117.7795, 68.0, "third");
    EXPECT_TRUE(g.layout_state().get().done);

    g.stop();
    states.connect(g);
    EXPECT_EQ(updates.count(), 1) << "the same layout again publishes nothing";

    states.remove_section(b);
    states.remove_section(c);
    // Takes the last signal, so the number of signals that the two removals send is left open.
    auto const one = test::published(updates, updates.count() - 1);
    ASSERT_EQ(one.size(), 1u);
    test::expect_near_point(one.at(a), 0.0, -112.0, "alone");

    states.remove_section(a);
    EXPECT_TRUE(test::published(updates, updates.count() - 1).empty());
    // An arrangement without sections counts as laid out: done is set with no positions.
    EXPECT_EQ(g.layout_state().get(), (model::layout_state{ {}, true }));
}

// The direction from the centre snaps to one of four angles: 0 right, pi / 2 below, pi left and 3
// * pi / 2 above. A label goes above or below only within pi / 8, about 0.393, of the vertical:
// (0.3, 0.924) is 0.314 off and goes below, while x = 0.3827 with the same y is on the limit and
// goes to the side. The centre itself gives 0. The default layout gives pi / 2 for all these
// points.
TEST(qml_section_graph, circle_labels_face_away_from_the_centre)
{
    constexpr double pi = std::numbers::pi;
    struct angle_case
    {
        double x, y, angle;
    };
    // Exactly pi/8 from the vertical: a side label.
    std::vector<angle_case> const cases{
        { 0.0, -136.0, 3 * pi / 2 },
        { 117.7795, 68.0, 0.0 },
        { -117.7795, 68.0, pi },
        { 0.0, 136.0, pi / 2 },
        { 0.0, 0.0, 0.0 },
        { -0.3826834323650897, 0.9238795325112867, pi },
        { 0.38268343236508984, 0.9238795325112867, 0.0 },
        { 0.3, 0.9238795325112867, pi / 2 },
        { -0.3, -0.95, 3 * pi / 2 },
    };
    circle_section_graph circle;
    default_section_graph plain;
    for (auto const& row : cases) {
        EXPECT_DOUBLE_EQ(circle.text_angle({ row.x, row.y }), row.angle) << row.x << "," << row.y;
        EXPECT_DOUBLE_EQ(plain.text_angle({ row.x, row.y }), pi / 2);
    }
}

// In QML's JavaScript 0 / 0 is NaN and 1 / 0 is infinity. Both are refused with a logged message,
// and the object is still created.
TEST(qml_section_graph, the_layouts_are_made_in_qml_and_bindings_meet_the_same_checks)
{
    zan::test::log_capture log;
    test::qml_engine qml;
    struct made_case
    {
        char const* source;
        QMetaObject const* type;
    };
    std::vector<made_case> const cases{
        { "DefaultSectionGraph {}", &default_section_graph::staticMetaObject },
        { "CircleSectionGraph {}", &circle_section_graph::staticMetaObject },
        { "GursoyAtunGraph { radius: 0 / 0; iterations: 12 }",
          &gursoy_atun_graph::staticMetaObject },
        { "ForceDirectedSectionGraph { attraction: 1 / 0; repulsion: 3 }",
          &force_directed_section_graph::staticMetaObject },
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.source);
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\nimport Zan.Graph 1.0\n%1\n")
                                   .arg(QString::fromLatin1(row.source)));
        ASSERT_TRUE(object) << qml.errors();
        EXPECT_EQ(object->metaObject(), row.type);
        EXPECT_NE(qobject_cast<SectionGraph*>(object.get()), nullptr);
    }
    // The list is exact, so the finite iterations and repulsion logged nothing. It is compared
    // before the next object is made, which binds the radius to NaN again.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{ "error on radius: non-finite value",
                                         "error on attraction: non-finite value" }));

    auto gursoy =
      qml.create(QStringLiteral("import Zan.Core 1.0\nimport Zan.Graph 1.0\nGursoyAtunGraph { "
                                "radius: 0 / 0; iterations: 12 }\n"));
    ASSERT_TRUE(gursoy) << qml.errors();
    // The refused NaN leaves the radius at 500, while the valid iterations beside it take effect.
    EXPECT_EQ(gursoy->property("radius").toDouble(), 500.0);
    EXPECT_EQ(gursoy->property("iterations").toInt(), 12);

    auto facts = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        import Zan.Graph 1.0
        QtObject {
            property int noExit: SectionGraph.GraphHasNoExit
            property int unreachable: SectionGraph.GraphHasNoPathFromEntryToExit
            property DefaultSectionGraph layout: DefaultSectionGraph {}
            property int error: layout.shortestPathError
        }
    )"));
    ASSERT_TRUE(facts) << qml.errors();
    // Pins the numbers that QML sees, which would shift if an enumerator were inserted before
    // these.
    EXPECT_EQ(facts->property("noExit").toInt(), 4);
    EXPECT_EQ(facts->property("unreachable").toInt(), 5);
    EXPECT_EQ(facts->property("error").toInt(), 0);

    // SectionGraph can be named in QML for its enum, as above, but only the layouts derived from
    // it can be created.
    EXPECT_FALSE(
      qml.create(QStringLiteral("import Zan.Core 1.0\nimport Zan.Graph 1.0\nSectionGraph {}\n")));
}

} // namespace section_graph_cases
} // namespace
} // namespace zan::qml
