/*
 * Copies the two numbers of a stored time signature, unchecked.
 */
#include "qml/signature_object.hpp"

namespace zan::qml {

Signature::Signature(model::signature const& s)
  : beats_per_bar_{ s.beats_per_bar }
  , beat_unit_{ s.beat_unit }
{
}

} // namespace zan::qml
