/*
 * Declares a section graph whose layout comes from a simulation advanced by timer events. Eight
 * parameters live in one state and are read and written through a cursor each; together with the
 * bound graph they form the arguments of the simulation. Its running state sits in a private impl
 * that is replaced at each binding, while the timer id and the countdown belong to the object
 * itself and outlast a binding.
 */
#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "model/graph/force_directed_layout.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "util/random_engine.hpp"

#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zan::qml {

// Lets the sections settle by a force-directed simulation run in slices on
// a coarse 8 ms timer: at most 1000 steps and about 8 ms per tick, at most
// 299 ticks after each restart, each tick's positions published. GUI thread
// only.
class force_directed_section_graph : public zan::qml::SectionGraph
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ForceDirectedSectionGraph)
    Q_PROPERTY(double attraction READ attraction WRITE setAttraction NOTIFY attractionChanged)
    Q_PROPERTY(double attractionPower READ attractionPower WRITE setAttractionPower NOTIFY
                 attractionPowerChanged)
    Q_PROPERTY(double repulsion READ repulsion WRITE setRepulsion NOTIFY repulsionChanged)
    Q_PROPERTY(double repulsionPower READ repulsionPower WRITE setRepulsionPower NOTIFY
                 repulsionPowerChanged)
    Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY gridWidthChanged)
    Q_PROPERTY(double gridHeight READ gridHeight WRITE setGridHeight NOTIFY gridHeightChanged)
    Q_PROPERTY(double coolingIterations READ coolingIterations WRITE setCoolingIterations NOTIFY
                 coolingIterationsChanged)
    Q_PROPERTY(double coolingTemp READ coolingTemp WRITE setCoolingTemp NOTIFY coolingTempChanged)

  public:
    // Time on a monotonic clock; the tick's budget is measured on it.
    using monotonic_clock = std::function<std::chrono::nanoseconds()>;

    // The tick that reaches zero does no work, hence one working tick fewer than this. At 8 ms
    // apart, 300 ticks last about 2.4 s, or longer when ticks are slow.
    static constexpr int ticks_per_restart = 300;
    // Caps the steps when they are cheap: 299 working ticks make at most 299,000 steps per
    // restart.
    static constexpr int calls_per_tick = 1000;
    // Compared after each step, so a tick can exceed it by the length of its last step.
    static constexpr std::chrono::nanoseconds tick_budget = std::chrono::milliseconds{ 8 };

    explicit force_directed_section_graph(QObject* parent = nullptr);
    // Defined in the source file, where impl is complete; the unique_ptr could not destroy it from
    // here.
    ~force_directed_section_graph() override;

    double attraction() const { return attraction_.get(); }
    double attractionPower() const { return attraction_power_.get(); }
    double repulsion() const { return repulsion_.get(); }
    double repulsionPower() const { return repulsion_power_.get(); }
    double gridWidth() const { return grid_width_.get(); }
    double gridHeight() const { return grid_height_.get(); }
    double coolingIterations() const { return cooling_iterations_.get(); }
    double coolingTemp() const { return cooling_temp_.get(); }
    // Non-finite values are refused and logged; nothing changes.
    void setAttraction(double v);
    void setAttractionPower(double v);
    void setRepulsion(double v);
    void setRepulsionPower(double v);
    void setGridWidth(double v);
    void setGridHeight(double v);
    void setCoolingIterations(double v);
    void setCoolingTemp(double v);

    // Scatters the sections over the inner 80 % of the grid and restarts.
    Q_INVOKABLE void randomize();

    // Takes effect at the next reading, even within a run. It must hold a callable, since a tick
    // calls it without a test.
    void set_clock(monotonic_clock clock) { clock_ = std::move(clock); }
    // Used by randomize alone; a source that repeats its seeds makes the scattering repeatable for
    // the same graph and grid.
    void set_seed_source(util::seed_source seeds) { seeds_ = std::move(seeds); }
    // Tells whether the timer is on, not whether the layout has converged: it is also false after
    // the countdown ran out or a tick failed.
    bool running() const { return timer_id_ != 0; }
    int timer_id() const { return timer_id_; }
    // Ticks left, counting the one that only stops; a run that converges early leaves the rest
    // standing until the next start.
    int countdown() const { return countdown_; }

  Q_SIGNALS:
    void attractionChanged(double attraction);
    void attractionPowerChanged(double attractionPower);
    void repulsionChanged(double repulsion);
    void repulsionPowerChanged(double repulsionPower);
    void gridWidthChanged(double gridWidth);
    void gridHeightChanged(double gridHeight);
    void coolingIterationsChanged(double coolingIterations);
    void coolingTempChanged(double coolingTemp);

  protected:
    void timerEvent(QTimerEvent* event) override;
    void bind() override;
    void unbind() override;

  private:
    struct impl;

    void follow_converged(bool converged);
    void restart();
    void tick();
    void start_timer();
    void stop_timer();

    // Declared ahead of the cursors, which are made from it: members are initialised in the order
    // of their declaration.
    flux::state<model::force_layout_params, flux::automatic_tag> params_;
    flux::reader<bool> converged_;
    flux::reader<model::force_layout_args> args_;
    flux::cursor<double> attraction_;
    flux::cursor<double> attraction_power_;
    flux::cursor<double> repulsion_;
    flux::cursor<double> repulsion_power_;
    flux::cursor<double> grid_width_;
    flux::cursor<double> grid_height_;
    flux::cursor<double> cooling_iterations_;
    flux::cursor<double> cooling_temp_;
    // Built from converged_ and args_, so it has to stay declared below both.
    std::unique_ptr<impl> impl_;
    // Zero while no timer runs; Qt gives a started timer a nonzero id.
    int timer_id_ = 0;
    int countdown_ = 0;
    monotonic_clock clock_;
    util::seed_source seeds_ = util::random_seed;
};

} // namespace zan::qml
