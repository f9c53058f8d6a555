/*
 * Computes the Gursoy-Atun layout as a reaction to its own state. A change of the arguments clears
 * the done flag in layout_state, the watch on that state calls settle, and settle publishes the
 * result of the model's iteration. The seed is an argument like the parameters and the graph, so a
 * new one recomputes by the same path. While unbound, settle computes nothing.
 */
#include "qml/graph/gursoy_atun_graph.hpp"

#include "qml/boundary.hpp"

#include <cmath>
#include <utility>

namespace zan::qml {

namespace {

model::gursoy_atun_args unbound_gursoy_atun_args()
{
    auto const p = model::gursoy_atun_params{};
    return { {}, p.radius, p.gridWidth, p.gridHeight, p.iterations };
}

} // namespace

gursoy_atun_graph::gursoy_atun_graph(QObject* parent)
  : SectionGraph{ parent }
  , params_{ model::gursoy_atun_params{} }
  , seed_{ model::default_gursoy_atun_seed }
  , radius_{ params_[&model::gursoy_atun_params::radius] }
  , grid_width_{ params_[&model::gursoy_atun_params::gridWidth] }
  , grid_height_{ params_[&model::gursoy_atun_params::gridHeight] }
  , iterations_{ params_[&model::gursoy_atun_params::iterations] }
{
    radius_.watch([this](double v) { Q_EMIT radiusChanged(v); });
    grid_width_.watch([this](double v) { Q_EMIT gridWidthChanged(v); });
    grid_height_.watch([this](double v) { Q_EMIT gridHeightChanged(v); });
    iterations_.watch([this](std::int32_t v) { Q_EMIT iterationsChanged(v); });
    // Attached once: later binds assign the readers, so a change computes once.
    args_.watch([this] { invalidate(); });
    layout_state().watch([this](model::layout_state const& s) { settle(s); });
}

void gursoy_atun_graph::setRadius(double v)
{
    set_finite_parameter("radius", radius_, v);
}

void gursoy_atun_graph::setGridWidth(double v)
{
    set_finite_parameter("gridWidth", grid_width_, v);
}

void gursoy_atun_graph::setGridHeight(double v)
{
    set_finite_parameter("gridHeight", grid_height_, v);
}

void gursoy_atun_graph::setIterations(int v)
{
    guarded("iterations", [&] { iterations_.set(v); });
}

void gursoy_atun_graph::randomize()
{
    guarded("randomize", [&] {
        auto const next = seeds_();
        // A seed equal to the last one changes no argument: compute anyway.
        if (next == seed_.get())
            invalidate();
        else
            seed_.set(next);
    });
}

void gursoy_atun_graph::bind()
{
    args_ =
      flux::with(flux::reader<model::gursoy_atun_params>{ params_ },
                 section_graph_reader(),
                 flux::reader<std::uint32_t>{ seed_ })
        .map([](model::gursoy_atun_params const& p,
                model::section_graph const& g,
                std::uint32_t seed) {
            return model::gursoy_atun_args{ g,   p.radius, p.gridWidth, p.gridHeight, p.iterations,
                                            seed };
        });
    // Set only after args_ has its new reader, so settle cannot compute with the arguments from
    // before the binding.
    bound_ = true;
    invalidate();
    // Needed when the layout was not done already: invalidate then returns without a change, and
    // no watch fires. If invalidate did set off a computation that finished, this call finds the
    // state done and returns.
    settle(layout_state().get());
}

void gursoy_atun_graph::unbind()
{
    // Cleared first: replacing args_ may invalidate the layout, and settle must then not compute
    // for the unbound arguments.
    bound_ = false;
    args_ = flux::make_constant(unbound_gursoy_atun_args());
}

void gursoy_atun_graph::invalidate()
{
    auto state = layout_state().get();
    // A state that is not done is left alone, so several changes in a row clear the flag once.
    if (!state.done)
        return;
    state.done = false;
    layout_state().set(std::move(state));
}

void gursoy_atun_graph::settle(model::layout_state const& state)
{
    // Publishing below wakes the watch that calls this method again; a done result ends that chain
    // here.
    if (!bound_ || state.done)
        return;
    guarded("Gursoy-Atun layout", [&] {
        layout_state().set(model::gursoy_atun_layout_iterate(layout_state().get(), args_.get()));
    });
}

} // namespace zan::qml
