/*
 * Publishes figures about the section graph, such as path durations, path errors and component
 * counts, as Qt signals and getters, and holds the layout state. Data flows from sections, form
 * and tempo into a graph, from there into graph_info, and then into one reader per figure. init
 * connects these sources and stop puts constants back in their place. stop also saves the inputs
 * and the layout, and a later init with equal inputs restores that layout.
 */
#include "qml/graph/section_graph_object.hpp"

#include "model/graph/section_graph.hpp"
#include "qml/boundary.hpp"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

using graph_error = SectionGraph::Error;

double graph_path_seconds(model::section_graph_path const& path)
{
    // A path duration of 2500 becomes 2.5.
    return static_cast<double>(path.duration) / 1000.0;
}

template<typename Result>
double graph_path_duration(Result const& result)
{
    // A search result that holds no path gives 0, so the matching error reader is needed to tell a
    // failed search from a path of zero length.
    auto const* path = std::get_if<model::section_graph_path>(&result);
    return path ? graph_path_seconds(*path) : 0.0;
}

// Why a path search found no path; NoError when it found one.
template<typename Result>
graph_error path_error_of(Result const& result)
{
    return std::visit(
      [](auto const& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, model::no_entry>)
              return SectionGraph::GraphHasNoEntry;
          else if constexpr (std::is_same_v<R, model::no_exit>)
              return SectionGraph::GraphHasNoExit;
          else if constexpr (std::is_same_v<R, model::no_path_from_entry_to_exit>)
              return SectionGraph::GraphHasNoPathFromEntryToExit;
          else if constexpr (std::is_same_v<R, model::graph_has_cycles>)
              return SectionGraph::GraphHasCycle;
          else
              return SectionGraph::NoError;
      },
      result);
}

template<typename Result>
section_next_map graph_path_next(Result const& result)
{
    auto const* path = std::get_if<model::section_graph_path>(&result);
    return path ? path->next : section_next_map{};
}

std::uint64_t graph_cyclic_groups(model::strong_components_info const& strong)
{
    // When single_section_component is set, that component is left out: a count of 4 gives 3.
    return strong.single_section_component ? strong.count - 1 : strong.count;
}

} // namespace

// Gives a position to each listed section that lacks one, then drops positions of sections not in
// the graph. The index also advances past placed sections, so a default spot depends on the place
// in the order: with A and C placed in the order A, B, C, B gets initial position 1.
model::layout_positions complete_positions(model::layout_positions const& positions,
                                           section_vertices_and_order const& graph)
{
    auto completed = positions;
    std::uint64_t index = 0;
    for (auto const& id : graph.section_order) {
        if (!completed.find(id))
            completed = std::move(completed).set(id, model::get_initial_position(index));
        ++index;
    }
    // Erasing from a second copy keeps the map being iterated unchanged.
    auto result = completed;
    for (auto const& [id, point] : completed)
        if (!graph.vertices.find(id))
            result = std::move(result).erase(id);
    return result;
}

// The graph readers; constants until connected.
struct SectionGraph::impl
{
    flux::reader<section_table> sections = flux::make_constant(section_table{});
    flux::reader<model::form> form = flux::make_constant(model::form{});
    flux::reader<double> bpm = flux::make_constant(0.0);
    flux::reader<model::section_graph> graph = flux::make_constant(model::section_graph{});
    flux::reader<model::graph_info> info = flux::make_constant(model::graph_info{});
    flux::reader<double> shortest_duration = flux::make_constant(0.0);
    flux::reader<double> longest_duration = flux::make_constant(0.0);
    flux::reader<graph_error> shortest_error = flux::make_constant(SectionGraph::NoError);
    flux::reader<graph_error> longest_error = flux::make_constant(SectionGraph::NoError);
    flux::reader<std::uint64_t> components = flux::make_constant(std::uint64_t{ 0 });
    flux::reader<std::uint64_t> recursive_components = flux::make_constant(std::uint64_t{ 0 });

    void connect(flux::reader<section_table> s, flux::reader<model::form> f, flux::reader<double> b)
    {
        sections = std::move(s);
        form = std::move(f);
        bpm = std::move(b);
        // The three sources must be assigned before this line, since the graph reader is built
        // from the members. The figures below all derive from info.
        graph = model::make_graph_reader(sections, form, bpm);
        info = model::make_graph_stats_reader(graph);
        shortest_duration =
          info.map([](model::graph_info const& i) { return graph_path_duration(i.shortest_path); });
        longest_duration =
          info.map([](model::graph_info const& i) { return graph_path_duration(i.longest_path); });
        shortest_error =
          info.map([](model::graph_info const& i) { return path_error_of(i.shortest_path); });
        longest_error =
          info.map([](model::graph_info const& i) { return path_error_of(i.longest_path); });
        components = info.map([](model::graph_info const& i) { return i.components.count; });
        recursive_components = info.map(
          [](model::graph_info const& i) { return graph_cyclic_groups(i.strong_components); });
    }
};

SectionGraph::SectionGraph(QObject* parent)
  : QObject{ parent }
  , impl_{ std::make_unique<impl>() }
  , layout_state_{ model::layout_state{} }
  , positions_{ flux::make_constant(model::layout_positions{}) }
  , layout_{ layout_state_[&model::layout_state::positions] }
  , vertices_and_order_{ flux::make_constant(section_vertices_and_order{}) }
  , shortest_duration_{ impl_->shortest_duration }
  , longest_duration_{ impl_->longest_duration }
  , shortest_error_{ impl_->shortest_error }
  , longest_error_{ impl_->longest_error }
  , components_{ impl_->components }
  , recursive_components_{ impl_->recursive_components }
{
    // The watches are registered once, here. init and stop later assign new readers to the same
    // members, so the signals need no reconnecting.
    layout_.watch([this](model::layout_positions const& positions) {
        Q_EMIT layoutUpdated(model::graph_layout{ positions });
    });
    shortest_duration_.watch([this](double v) { Q_EMIT shortestPathDurationChanged(v); });
    longest_duration_.watch([this](double v) { Q_EMIT longestPathDurationChanged(v); });
    shortest_error_.watch([this](graph_error v) { Q_EMIT shortestPathErrorChanged(v); });
    longest_error_.watch([this](graph_error v) { Q_EMIT longestPathErrorChanged(v); });
    components_.watch([this](std::uint64_t v) { Q_EMIT componentsChanged(static_cast<int>(v)); });
    recursive_components_.watch(
      [this](std::uint64_t v) { Q_EMIT recursiveComponentsChanged(static_cast<int>(v)); });
}

SectionGraph::~SectionGraph() = default;

void SectionGraph::init(flux::reader<section_table> sections,
                        flux::reader<section_order_t> section_order,
                        flux::reader<model::form> form,
                        flux::reader<double> bpm)
{
    // The old binding goes before its readers are replaced, and bind() comes last, once the layout
    // state is in place.
    unbind();
    impl_ = std::make_unique<impl>();
    impl_->connect(std::move(sections), std::move(form), std::move(bpm));
    connected_ = true;
    shortest_duration_ = impl_->shortest_duration;
    longest_duration_ = impl_->longest_duration;
    shortest_error_ = impl_->shortest_error;
    longest_error_ = impl_->longest_error;
    components_ = impl_->components;
    recursive_components_ = impl_->recursive_components;
    // Every signal once after each init, changed or not.
    shortest_duration_.nudge();
    longest_duration_.nudge();
    shortest_error_.nudge();
    longest_error_.nudge();
    components_.nudge();
    recursive_components_.nudge();

    section_order_ = std::move(section_order);
    vertices_and_order_ = flux::with(impl_->graph, section_order_)
                            .map([](model::section_graph const& g, section_order_t const& order) {
                                return section_vertices_and_order{ g.sections, order };
                            });
    positions_ = flux::with(layout_, vertices_and_order_).map(complete_positions);

    // Both the new impl and section_order_ must be set by now, because get_inputs reads them.
    // Equal inputs bring back the layout saved by stop; otherwise the layout starts afresh.
    if (saved_inputs_ && *saved_inputs_ == get_inputs())
        layout_state_.set(saved_layout_);
    else
        layout_state_.set(model::layout_state{});
    bind();
}

void SectionGraph::stop()
{
    // Must run before impl_ is replaced, as get_inputs reads from it. The test keeps a second stop
    // in a row from overwriting the saved inputs with those of the empty impl.
    if (connected_) {
        saved_inputs_ = get_inputs();
        saved_layout_ = layout_state_.get();
    }
    connected_ = false;
    impl_ = std::make_unique<impl>();
    shortest_duration_ = impl_->shortest_duration;
    longest_duration_ = impl_->longest_duration;
    shortest_error_ = impl_->shortest_error;
    longest_error_ = impl_->longest_error;
    components_ = impl_->components;
    recursive_components_ = impl_->recursive_components;
    vertices_and_order_ = flux::make_constant(section_vertices_and_order{});
    unbind();
}

section_graph_layout_inputs SectionGraph::get_inputs() const
{
    // section_order_ receives its source in init; until it has one, an empty order is used.
    return { impl_->sections.get(),
             section_order_.initialized() ? section_order_.get() : section_order_t{},
             impl_->form.get(),
             impl_->bpm.get() };
}

int SectionGraph::components() const
{
    return static_cast<int>(components_.get());
}

int SectionGraph::recursiveComponents() const
{
    return static_cast<int>(recursive_components_.get());
}

double SectionGraph::shortestPathDuration() const
{
    return shortest_duration_.get();
}

double SectionGraph::longestPathDuration() const
{
    return longest_duration_.get();
}

SectionGraph::Error SectionGraph::shortestPathError() const
{
    return shortest_error_.get();
}

SectionGraph::Error SectionGraph::longestPathError() const
{
    return longest_error_.get();
}

int SectionGraph::section_component(model::section_id const& id) const
{
    // An id without a component gives 0.
    auto const* number = impl_->info->components.component.find(id);
    return number ? static_cast<int>(*number) : 0;
}

int SectionGraph::section_recursive_component(model::section_id const& id) const
{
    auto const& strong = impl_->info->strong_components;
    auto const* group = strong.component.find(id);
    if (!group)
        return 0;
    // Returns 0 for an id with no strong component, -1 for one in single_section_component, and
    // otherwise the component number. An empty optional equals no number, so without such a
    // component the -1 case cannot arise.
    if (strong.single_section_component == *group)
        return -1;
    return static_cast<int>(*group);
}

int SectionGraph::strong_components() const
{
    // Counts single_section_component as well, unlike recursiveComponents, which leaves it out.
    return static_cast<int>(impl_->info->strong_components.count);
}

section_next_map SectionGraph::shortest_path() const
{
    // The map is empty when the search found no path.
    return graph_path_next(impl_->info->shortest_path);
}

section_next_map SectionGraph::longest_path() const
{
    return graph_path_next(impl_->info->longest_path);
}

double SectionGraph::text_angle(QPointF) const
{
    // The same quarter turn for every position; in queue_label this offsets a label along y alone,
    // towards larger values.
    return std::numbers::pi / 2.0;
}

void set_finite_parameter(char const* name, flux::cursor<double> const& field, double v)
{
    guarded(name, [&] {
        // The throw comes before the set and inside guarded, so a NaN or infinite value leaves the
        // field as it was.
        if (!std::isfinite(v))
            throw argument_error{ "non-finite value" };
        field.set(v);
    });
}

// This and the two getters below return references into impl_, which init and stop replace. A
// caller that needs the reader beyond the next such call must keep a copy, not the reference.
flux::reader<model::section_graph> const& SectionGraph::section_graph_reader() const
{
    return impl_->graph;
}

flux::reader<model::graph_info> const& SectionGraph::graph_info_reader() const
{
    return impl_->info;
}

flux::reader<model::form> const& SectionGraph::form_reader() const
{
    return impl_->form;
}

} // namespace zan::qml
