/*
 * Lays the sections out on a circle. Binding joins the section graph and the section order into
 * one reader, and a change of it computes the whole circle anew and publishes it as done, so no
 * work goes on between changes. Label angles are found apart from this, from a position alone.
 */
#include "qml/graph/circle_section_graph.hpp"

#include "qml/boundary.hpp"

#include <cmath>
#include <numbers>

namespace zan::qml {

namespace {

constexpr double circle_pi = std::numbers::pi;

} // namespace

circle_section_graph::circle_section_graph(QObject* parent)
  : SectionGraph{ parent }
  , ordered_{ flux::make_constant(model::section_graph_ordered{}) }
{
    ordered_.watch([this](model::section_graph_ordered const& graph) { place(graph); });
}

void circle_section_graph::bind()
{
    ordered_ = flux::with(section_graph_reader(), section_order())
                 .map([](model::section_graph const& g, section_order_t const& order) {
                     return model::section_graph_ordered{ g, order };
                 });
    place(ordered_.get());
}

void circle_section_graph::unbind()
{
    ordered_ = flux::make_constant(model::section_graph_ordered{});
}

void circle_section_graph::place(model::section_graph_ordered const& graph)
{
    guarded("circle layout", [&] {
        // Three sections give 12 * 3 + 100 = 136, none gives 100.
        auto const radius = 12.0 * static_cast<double>(graph.graph.sections.size()) + 100.0;
        auto positions = model::circle_layout(graph, radius, -circle_pi / 2.0);
        layout_state().set(model::layout_state{ std::move(positions), true });
    });
}

double circle_section_graph::text_angle(QPointF position) const
{
    // atan2 is negative for negative y, so a full turn is added: (0, -1) gives -pi/2, then 3 *
    // pi/2.
    auto a = std::atan2(position.y(), position.x());
    if (a < 0.0)
        a += 2.0 * circle_pi;
    // Within 22.5 degrees of the vertical the angle snaps to it: 80 degrees becomes 90, while 60
    // falls through to 0.
    if (std::abs(a - circle_pi / 2.0) < circle_pi / 8.0)
        return circle_pi / 2.0;
    if (std::abs(a - 3.0 * circle_pi / 2.0) < circle_pi / 8.0)
        return 3.0 * circle_pi / 2.0;
    if (circle_pi / 2.0 <= a && a < 3.0 * circle_pi / 2.0)
        return circle_pi;
    return 0.0;
}

} // namespace zan::qml
