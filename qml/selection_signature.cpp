/*
 * Fills the gadget from a query result, converting model::signature to Signature.
 */
#include "qml/selection_signature.hpp"

namespace zan::qml {

SelectionSignature::SelectionSignature(model::selection_value<model::signature> const& v)
  : value_{ v.value }
  , locked_{ v.locked }
  , uniform_{ v.uniform }
{
}

} // namespace zan::qml
