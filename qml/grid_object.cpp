/*
 * Copies a grid's division and tuplet pair between model and interface types, unchecked and
 * unchanged.
 */
#include "qml/grid_object.hpp"

namespace zan::qml {

Grid::Grid(model::grid const& g)
  : division_{ g.div }
  , tuplet_first_{ g.tuplet.first }
  , tuplet_second_{ g.tuplet.second }
{
}

Grid::operator model::grid() const
{
    return { division_, { tuplet_first_, tuplet_second_ } };
}

} // namespace zan::qml
