/*
 * Feeds a SectionGraph from four writable states in place of a store, and gives helpers to read
 * the layouts it publishes. A test builds the states from a graph_builder, calls connect and then
 * edits them; each set is seen by the object immediately, so an edit of two states passes through
 * a step in between.
 */
#pragma once

#include "lib/flux/state.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

// The arrangement side of the layout objects as automatic states, so that a
// write reaches the object at once, without a store.
namespace zan::qml::test {

using model::test::graph_builder;
using model::test::sid;

template<typename T>
using auto_state = flux::state<T, flux::automatic_tag>;

struct arrangement_states
{
    auto_state<section_table> sections;
    auto_state<section_order_t> order;
    auto_state<model::form> form;
    auto_state<double> bpm;

    // The order is the builder's order of adding.
    arrangement_states(graph_builder const& b, std::vector<model::section_id> const& order_ids)
      : sections{ b.sections }
      , order{ section_order_t{ order_ids.begin(), order_ids.end() } }
      , form{ b.f }
      , bpm{ b.bpm }
    {
    }

    void connect(SectionGraph& g) { g.init(sections, order, form, bpm); }

    // The section is stored before the order names it, so the order does not point to a section
    // that is missing.
    void add_section(model::section_id id, double beats = 1.0)
    {
        auto s = model::section{};
        s.id = id;
        s.duration = beats;
        sections.set(sections.get().insert(s));
        order.set(order.get().push_back(id));
    }
    // The section goes first, so for one step the order still names an id without a section, and
    // the object has to cope with that.
    void remove_section(model::section_id id)
    {
        sections.set(sections.get().erase(id));
        auto kept = section_order_t{};
        for (auto const& o : order.get())
            if (o != id)
                kept = std::move(kept).push_back(o);
        order.set(kept);
    }
    // A weight of 0 is stored as an entry; it does not erase the edge from the map.
    void set_edge(model::section_id from, model::section_id to, float weight)
    {
        auto f = form.get();
        f.transition_probabilities = f.transition_probabilities.set({ from, to }, weight);
        form.set(f);
    }
};

// Expects a spy on a signal whose first argument is the graph layout; i counts emissions from 0.
inline model::layout_positions published(QSignalSpy const& spy, qsizetype i)
{
    return spy.at(i).at(0).value<model::graph_layout>().positions;
}

inline void expect_near_point(model::point_t actual, double x, double y, char const* what)
{
    EXPECT_NEAR(actual.x, x, 5e-5) << what;
    EXPECT_NEAR(actual.y, y, 5e-5) << what;
}

// True for an empty layout as well, so a caller that needs nodes must check the count itself.
inline bool all_points_finite(model::layout_positions const& positions)
{
    for (auto const& [id, p] : positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

} // namespace zan::qml::test
