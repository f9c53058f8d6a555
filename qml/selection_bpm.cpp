/*
 * Copies a tempo query result into the gadget's own fields.
 */
#include "qml/selection_bpm.hpp"

namespace zan::qml {

SelectionBpm::SelectionBpm(model::selection_value<double> const& v)
  : value_{ v.value }
  , locked_{ v.locked }
  , uniform_{ v.uniform }
{
}

} // namespace zan::qml
