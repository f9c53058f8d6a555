/*
 * Turns the two view enums into their names: both overloads go through one table lookup that
 * throws for a value without a name.
 */
#include "model/editor/view_state.hpp"

#include <stdexcept>

namespace zan::util {

namespace {

template<typename E>
std::string name_of(E value)
{
    auto const& names = detail::view_enum_names<E>;
    auto const index = static_cast<std::int32_t>(value);
    // A cast can give an enum a number that no enumerator has, so the index is checked before the
    // read.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        throw std::runtime_error{ "unknown enum value" };
    return std::string{ names[static_cast<std::size_t>(index)] };
}

} // namespace

std::string to_string(model::follow_mode value)
{
    return name_of(value);
}

std::string to_string(model::region_edit_mode value)
{
    return name_of(value);
}

} // namespace zan::util
