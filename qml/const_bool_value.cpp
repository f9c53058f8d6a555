/*
 * Binds the reader to the property, so its changes raise valueChanged.
 */
#include "qml/const_bool_value.hpp"

#include <utility>

namespace zan::qml {

ConstBoolValue::ConstBoolValue(flux::reader<bool> value)
  : value_{ "value", std::move(value), this, &ConstBoolValue::valueChanged }
{
}

} // namespace zan::qml
