/*
 * Carries the force simulation from timer events to published layouts. Each tick steps a copy of
 * the working state held in impl, checks the points and publishes them through layout_state.
 * converged_ reads the done flag of that same state and switches the timer, while a change of
 * args_, derived from the parameters, graph, order and transitions, clears the flag and so
 * restarts the run. impl tells the tick's own positions from foreign ones by the last layout it
 * remembers, so the order of writes at the end of a tick matters.
 */
#include "qml/graph/force_directed_section_graph.hpp"

#include "model/graph/graph_components.hpp"
#include "qml/boundary.hpp"
#include "util/log.hpp"

#include <QTimerEvent>

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace zan::qml {

namespace {

std::chrono::nanoseconds force_layout_steady_now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool force_points_finite(std::vector<model::point_t> const& points)
{
    for (auto const& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

using force_inputs = std::tuple<model::force_layout_params,
                                model::section_graph,
                                model::graph_info,
                                section_order_t,
                                persist::map<model::section_transition, float>>;

// Arguments whose derivation fails (a grid whose diagonal overflows) are
// refused: the last ones stay.
std::optional<model::force_layout_args> make_force_args(force_inputs const& in)
{
    auto const& [params, graph, info, order, transitions] = in;
    try {
        return model::force_layout_args{ graph,
                                         params,
                                         info,
                                         model::get_min_section_order_index(order, info.components),
                                         model::make_per_component_map(info.components.component),
                                         transitions };
    } catch (std::exception const& e) {
        logging::error("error on force layout arguments: {}", e.what());
    }
    return std::nullopt;
}

} // namespace

// The working state of the simulation for one binding, kept between ticks and
// rebuilt only when positions other than its own last ones arrive.
struct force_directed_section_graph::impl
{
    flux::reader<bool> converged;
    flux::reader<model::layout_positions> positions;
    flux::reader<model::force_layout_args> args;
    // The positions last imported or published by a tick; import compares against them.
    model::layout_positions last;
    model::force_layout_state working;

    impl(flux::reader<bool> c,
         flux::reader<model::layout_positions> p,
         flux::reader<model::force_layout_args> a)
      : converged{ std::move(c) }
      , positions{ std::move(p) }
      , args{ std::move(a) }
    {
        import(positions.get());
        positions.watch([this](model::layout_positions const& next) {
            guarded("force layout positions", [&] { import(next); });
        });
        // Taken over separately because import builds no state when the first positions are empty,
        // equal to the initial value of last.
        working.converged = converged.get();
        converged.watch([this](bool v) { working.converged = v; });
    }

    void import(model::layout_positions const& next)
    {
        // A tick's own positions come back through the watch equal to last, so the working state
        // survives them. Other positions, such as those from randomize, differ and rebuild it with
        // the current arguments.
        if (next != last)
            working = model::to_force_layout_state({ next, converged.get() }, args.get());
        last = next;
    }
};

force_directed_section_graph::force_directed_section_graph(QObject* parent)
  : SectionGraph{ parent }
  , params_{ model::force_layout_params{} }
  , converged_{ flux::reader<model::layout_state>{ layout_state() }[&model::layout_state::done] }
  , args_{ flux::make_constant(model::force_layout_args{}) }
  , attraction_{ params_[&model::force_layout_params::attraction] }
  , attraction_power_{ params_[&model::force_layout_params::attractionPower] }
  , repulsion_{ params_[&model::force_layout_params::repulsion] }
  , repulsion_power_{ params_[&model::force_layout_params::repulsionPower] }
  , grid_width_{ params_[&model::force_layout_params::gridWidth] }
  , grid_height_{ params_[&model::force_layout_params::gridHeight] }
  , cooling_iterations_{ params_[&model::force_layout_params::coolingIterations] }
  , cooling_temp_{ params_[&model::force_layout_params::coolingTemp] }
  , impl_{ std::make_unique<impl>(converged_, positions(), args_) }
  , clock_{ force_layout_steady_now }
{
    attraction_.watch([this](double v) { Q_EMIT attractionChanged(v); });
    attraction_power_.watch([this](double v) { Q_EMIT attractionPowerChanged(v); });
    repulsion_.watch([this](double v) { Q_EMIT repulsionChanged(v); });
    repulsion_power_.watch([this](double v) { Q_EMIT repulsionPowerChanged(v); });
    grid_width_.watch([this](double v) { Q_EMIT gridWidthChanged(v); });
    grid_height_.watch([this](double v) { Q_EMIT gridHeightChanged(v); });
    cooling_iterations_.watch([this](double v) { Q_EMIT coolingIterationsChanged(v); });
    cooling_temp_.watch([this](double v) { Q_EMIT coolingTempChanged(v); });
    // The watch below reports later changes, so a layout that is not done at construction has to
    // start the timer here.
    if (!converged_.get())
        start_timer();
    converged_.watch([this](bool converged) { follow_converged(converged); });
    // Attached once: later binds assign the reader, so a change restarts once.
    args_.watch([this] { restart(); });
}

force_directed_section_graph::~force_directed_section_graph() = default;

// The cursor writes into params_, from which bind derives args_: while bound, a new value leads
// through the watch on args_ to a restart. The other setters work the same way.
void force_directed_section_graph::setAttraction(double v)
{
    set_finite_parameter("attraction", attraction_, v);
}

void force_directed_section_graph::setAttractionPower(double v)
{
    set_finite_parameter("attractionPower", attraction_power_, v);
}

void force_directed_section_graph::setRepulsion(double v)
{
    set_finite_parameter("repulsion", repulsion_, v);
}

void force_directed_section_graph::setRepulsionPower(double v)
{
    set_finite_parameter("repulsionPower", repulsion_power_, v);
}

void force_directed_section_graph::setGridWidth(double v)
{
    set_finite_parameter("gridWidth", grid_width_, v);
}

void force_directed_section_graph::setGridHeight(double v)
{
    set_finite_parameter("gridHeight", grid_height_, v);
}

void force_directed_section_graph::setCoolingIterations(double v)
{
    set_finite_parameter("coolingIterations", cooling_iterations_, v);
}

void force_directed_section_graph::setCoolingTemp(double v)
{
    set_finite_parameter("coolingTemp", cooling_temp_, v);
}

void force_directed_section_graph::follow_converged(bool converged)
{
    if (converged)
        stop_timer();
    else
        start_timer();
}

// Keeps the positions and clears only the done flag, so the simulation goes on from where the
// sections stand. A run whose countdown ran out leaves the flag false, and setting it again is
// then no change for converged_ to report; the nudge is there for that case.
void force_directed_section_graph::restart()
{
    auto state = layout_state().get();
    state.done = false;
    layout_state().set(std::move(state));
    converged_.nudge();
}

void force_directed_section_graph::randomize()
{
    guarded("randomize", [&] {
        auto const p = params_.get();
        auto positions =
          model::random_layout(section_graph_reader().get(), p.gridWidth, p.gridHeight, seeds_);
        // Positions and the cleared flag go out in one value. The positions differ from the last
        // ones impl knows, so its watch rebuilds the working state from them.
        layout_state().set(model::layout_state{ std::move(positions), false });
        converged_.nudge();
    });
}

void force_directed_section_graph::bind()
{
    auto const transitions =
      form_reader().map([](model::form const& f) { return f.transition_probabilities; });
    auto const inputs = flux::with(flux::reader<model::force_layout_params>{ params_ },
                                   section_graph_reader(),
                                   graph_info_reader(),
                                   section_order(),
                                   transitions)
                          .make();
    // The current arguments serve as the starting value, in place until a derivation succeeds.
    args_ = inputs.filter_map(make_force_args, args_.get());
    // Done before impl is built, so that the new working state starts from a layout that is not
    // converged.
    restart();
    // The old impl held readers from before this binding; a new one reads the current positions
    // and arguments and starts with an empty last.
    impl_ = std::make_unique<impl>(converged_, positions(), args_);
}

void force_directed_section_graph::unbind()
{
    args_ = flux::make_constant(model::force_layout_args{});
    // Stopped after the assignment: args_ is watched by restart, which can start the timer.
    stop_timer();
}

void force_directed_section_graph::timerEvent(QTimerEvent*)
{
    // A failed tick publishes nothing and waits for the next restart.
    if (!guarded("timerEvent", false, [&] {
            tick();
            return true;
        }))
        stop_timer();
}

void force_directed_section_graph::tick()
{
    // Counted before any work: from 300, the first tick leaves 299 and runs, and the 300th reaches
    // 0 and only stops the timer. The layout then stays not done.
    if (--countdown_ <= 0) {
        stop_timer();
        return;
    }
    auto const& args = args_.get();
    // A copy, so that a throw below leaves the state in impl as it was after the last good tick.
    auto state = impl_->working;
    auto const start = clock_();
    for (int calls = 1;; ++calls) {
        state = model::force_layout_iterate(std::move(state), args);
        // Tested after the step, so every tick that gets here makes at least one, and a slow step
        // can run past the budget.
        if (state.converged || calls >= calls_per_tick || clock_() - start > tick_budget)
            break;
    }
    // Checked before anything is stored or published. The exception ends in timerEvent, which
    // stops the timer.
    if (!force_points_finite(state.positions))
        throw std::runtime_error{ "non-finite position" };
    auto layout = model::from_force_layout_state(state, impl_->args.get());
    impl_->working = std::move(state);
    // Must precede the set below: publishing wakes the positions watch in impl, and with an older
    // last it would take these positions for foreign ones and rebuild the working state on each
    // tick.
    impl_->last = layout.positions;
    // When this layout is done, converged_ turns true and follow_converged stops the timer.
    layout_state().set(std::move(layout));
}

void force_directed_section_graph::start_timer()
{
    // Refilled even while the timer runs, so a restart in mid-run gets the full count without a
    // second timer.
    countdown_ = ticks_per_restart;
    if (timer_id_ == 0)
        timer_id_ = startTimer(8, Qt::CoarseTimer);
}

void force_directed_section_graph::stop_timer()
{
    // Zero stands for no timer, which makes a second stop harmless; tick and follow_converged can
    // both ask for one.
    if (timer_id_ != 0)
        killTimer(timer_id_);
    timer_id_ = 0;
}

} // namespace zan::qml
