#pragma once

#include "model/editor/grid.hpp"

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// The beat grid as the interface reads it. It converts field by field to
// and from the model's grid, so a grid the interface hands back reaches the
// model as it was, without normalising.
class Grid
{
    Q_GADGET
    Q_PROPERTY(int div READ div CONSTANT)
    Q_PROPERTY(bool dotted READ dotted CONSTANT)
    Q_PROPERTY(bool triplet READ triplet CONSTANT)
    Q_PROPERTY(bool isMinGridResolution READ isMinGridResolution CONSTANT)
    Q_PROPERTY(bool isMaxGridResolution READ isMaxGridResolution CONSTANT)

  public:
    Grid() = default;
    explicit Grid(model::grid const& g);
    explicit operator model::grid() const;

    int div() const { return division_; }
    bool dotted() const { return tuplet_first_ == 3 && tuplet_second_ == 2; }
    bool triplet() const { return tuplet_first_ == 2 && tuplet_second_ == 3; }
    bool isMinGridResolution() const { return division_ == 0; }
    bool isMaxGridResolution() const { return division_ == model::max_grid_division; }

    friend bool operator==(Grid const&, Grid const&) = default;

  private:
    int division_ = 4;
    int tuplet_first_ = 0;
    int tuplet_second_ = 0;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::Grid)
