#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/tags.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/section.hpp"
#include "model/graph/graph_info.hpp"
#include "model/graph/layouts.hpp"

#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(zan::model::graph_layout)

namespace zan::qml {

using section_table = persist::table<model::section>;
using section_order_t = persist::flex_vector<model::section_id>;
using section_next_map = persist::map<model::section_id, model::section_id>;

// What a layout is computed from; a NaN tempo never equals another.
struct section_graph_layout_inputs
{
    section_table sections;
    section_order_t section_order;
    model::form form;
    double bpm = 0.0;

    friend bool operator==(section_graph_layout_inputs const&,
                           section_graph_layout_inputs const&) = default;
};

// The vertex table of the current graph with the display order of the sections.
struct section_vertices_and_order
{
    model::graph_sections vertices;
    section_order_t section_order;

    friend bool operator==(section_vertices_and_order const&,
                           section_vertices_and_order const&) = default;
};

// The positions of the layout completed for the graph: every section of the
// order that is a vertex has a point (the spiral point of its place in the
// order where the layout gave none), and no other section has one.
model::layout_positions complete_positions(model::layout_positions const& positions,
                                           section_vertices_and_order const& graph);

// The setter of a layout's parameter: a NaN or an infinity from a binding
// would spoil every position for good, so it is refused and logged as
// "error on <name>: non-finite value", and nothing changes.
void set_finite_parameter(char const* name, flux::cursor<double> const& field, double v);

// The base of the layout objects of the section graph view: it follows the
// arrangement after `init`, reports the form's graph facts and publishes the
// layout state that a concrete layout writes. A `stop` keeps the layout, and
// an `init` over the same inputs puts it back. GUI thread only.
class SectionGraph : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("model")
    Q_PROPERTY(int components READ components NOTIFY componentsChanged)
    Q_PROPERTY(int recursiveComponents READ recursiveComponents NOTIFY recursiveComponentsChanged)
    Q_PROPERTY(
      double shortestPathDuration READ shortestPathDuration NOTIFY shortestPathDurationChanged)
    Q_PROPERTY(
      double longestPathDuration READ longestPathDuration NOTIFY longestPathDurationChanged)
    Q_PROPERTY(Error shortestPathError READ shortestPathError NOTIFY shortestPathErrorChanged)
    Q_PROPERTY(Error longestPathError READ longestPathError NOTIFY longestPathErrorChanged)

  public:
    enum Error
    {
        NoError = 0,
        GraphHasCycle = 1,
        GraphHasSelfConnection = 2,
        GraphHasNoEntry = 3,
        GraphHasNoExit = 4,
        GraphHasNoPathFromEntryToExit = 5,
    };
    Q_ENUM(Error)

    using layout_state_t = flux::state<model::layout_state, flux::automatic_tag>;

    explicit SectionGraph(QObject* parent = nullptr);
    ~SectionGraph() override;

    // Connects the layout to the arrangement's readers and starts it.
    void init(flux::reader<section_table> sections,
              flux::reader<section_order_t> section_order,
              flux::reader<model::form> form,
              flux::reader<double> bpm);
    // Keeps the inputs and the layout for the next `init`, and detaches. An
    // object that is not connected saves nothing.
    void stop();
    section_graph_layout_inputs get_inputs() const;

    int components() const;
    int recursiveComponents() const;
    double shortestPathDuration() const;
    double longestPathDuration() const;
    Error shortestPathError() const;
    Error longestPathError() const;

    // 0 for a section the facts do not know.
    int section_component(model::section_id const& id) const;
    // -1 off any cycle, the cycle's group number on one, 0 when unknown.
    int section_recursive_component(model::section_id const& id) const;
    // The groups of the strong components, the acyclic one included.
    int strong_components() const;
    // Each section on the path to the next; empty when there is no path.
    section_next_map shortest_path() const;
    section_next_map longest_path() const;

    // Radians, y down: where the label of the node at `position` goes.
    virtual double text_angle(QPointF position) const;

  Q_SIGNALS:
    void componentsChanged(int count);
    void recursiveComponentsChanged(int count);
    void shortestPathDurationChanged(double seconds);
    void longestPathDurationChanged(double seconds);
    void shortestPathErrorChanged(zan::qml::SectionGraph::Error error);
    void longestPathErrorChanged(zan::qml::SectionGraph::Error error);
    void layoutUpdated(zan::model::graph_layout layout);

  protected:
    // Start computing positions from the readers below; stop doing so.
    virtual void bind() = 0;
    virtual void unbind() = 0;

    layout_state_t& layout_state() { return layout_state_; }
    flux::reader<model::layout_positions> const& positions() const { return positions_; }
    flux::reader<model::section_graph> const& section_graph_reader() const;
    flux::reader<model::graph_info> const& graph_info_reader() const;
    flux::reader<model::form> const& form_reader() const;
    flux::reader<section_order_t> const& section_order() const { return section_order_; }
    flux::reader<section_vertices_and_order> const& vertices_and_order() const
    {
        return vertices_and_order_;
    }

  private:
    struct impl;

    std::unique_ptr<impl> impl_;
    layout_state_t layout_state_;
    flux::reader<model::layout_positions> positions_;
    flux::reader<model::layout_positions> layout_;
    flux::reader<section_order_t> section_order_;
    flux::reader<section_vertices_and_order> vertices_and_order_;
    // The readers whose watchers emit the facts' change signals; each
    // `init` and `stop` assigns them the readers of the new impl.
    flux::reader<double> shortest_duration_;
    flux::reader<double> longest_duration_;
    flux::reader<Error> shortest_error_;
    flux::reader<Error> longest_error_;
    flux::reader<std::uint64_t> components_;
    flux::reader<std::uint64_t> recursive_components_;
    bool connected_ = false;
    std::optional<section_graph_layout_inputs> saved_inputs_;
    model::layout_state saved_layout_;
};

} // namespace zan::qml
