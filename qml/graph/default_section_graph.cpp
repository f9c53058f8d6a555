/*
 * Gives each section that has a vertex a fixed point computed from its index in the section order.
 * The layout is built in one pass and published as done, at binding and again when the vertices or
 * the order change.
 */
#include "qml/graph/default_section_graph.hpp"

#include "qml/boundary.hpp"

#include <cstdint>

namespace zan::qml {

default_section_graph::default_section_graph(QObject* parent)
  : SectionGraph{ parent }
  , input_{ flux::make_constant(section_vertices_and_order{}) }
{
    input_.watch([this](section_vertices_and_order const& graph) { place(graph); });
}

void default_section_graph::bind()
{
    input_ = vertices_and_order();
    place(input_.get());
}

void default_section_graph::unbind()
{
    input_ = flux::make_constant(section_vertices_and_order{});
}

void default_section_graph::place(section_vertices_and_order const& graph)
{
    guarded("default layout", [&] {
        auto positions = model::layout_positions{};
        std::uint64_t index = 0;
        for (auto const& id : graph.section_order) {
            if (graph.vertices.find(id))
                positions = std::move(positions).set(id, model::get_initial_position(index));
            // Counted for ids without a vertex too: if the second of three has none, the others
            // keep indices 0 and 2.
            ++index;
        }
        layout_state().set(model::layout_state{ std::move(positions), true });
    });
}

} // namespace zan::qml
