/*
 * Exposes a store boolean to Qt, with change notification wired through valueChanged.
 */
#include "qml/bool_value.hpp"

#include <utility>

namespace zan::qml {

BoolValue::BoolValue(flux::cursor<bool> value)
  : value_{ "value", std::move(value), this, &BoolValue::valueChanged }
{
}

} // namespace zan::qml
