#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "model/graph/gursoy_atun_layout.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "util/random_engine.hpp"

#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace zan::qml {

// Lays the sections out on a disc by the Gursoy-Atun algorithm, once per
// change of the graph or the parameters, synchronously. `randomize` draws a
// new seed for the scatter the algorithm starts from. GUI thread only.
class gursoy_atun_graph : public zan::qml::SectionGraph
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GursoyAtunGraph)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY gridWidthChanged)
    Q_PROPERTY(double gridHeight READ gridHeight WRITE setGridHeight NOTIFY gridHeightChanged)
    Q_PROPERTY(int iterations READ iterations WRITE setIterations NOTIFY iterationsChanged)

  public:
    explicit gursoy_atun_graph(QObject* parent = nullptr);

    double radius() const { return radius_.get(); }
    double gridWidth() const { return grid_width_.get(); }
    double gridHeight() const { return grid_height_.get(); }
    int iterations() const { return iterations_.get(); }
    // Non-finite values are refused and logged; nothing changes.
    void setRadius(double v);
    void setGridWidth(double v);
    void setGridHeight(double v);
    void setIterations(int v);

    // A fresh seed for the scatter; bound, the layout is computed again once.
    Q_INVOKABLE void randomize();

    // Where `randomize` takes its seeds; the system's random device by default.
    void set_seed_source(util::seed_source seeds) { seeds_ = std::move(seeds); }
    std::uint32_t seed() const { return seed_.get(); }

  Q_SIGNALS:
    void radiusChanged(double radius);
    void gridWidthChanged(double gridWidth);
    void gridHeightChanged(double gridHeight);
    void iterationsChanged(int iterations);

  protected:
    void bind() override;
    void unbind() override;

  private:
    void invalidate();
    void settle(model::layout_state const& state);

    flux::state<model::gursoy_atun_params, flux::automatic_tag> params_;
    flux::state<std::uint32_t, flux::automatic_tag> seed_;
    flux::reader<model::gursoy_atun_args> args_;
    flux::cursor<double> radius_;
    flux::cursor<double> grid_width_;
    flux::cursor<double> grid_height_;
    flux::cursor<std::int32_t> iterations_;
    util::seed_source seeds_ = util::random_seed;
    bool bound_ = false;
};

} // namespace zan::qml
