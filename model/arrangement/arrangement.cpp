/*
 * Defines equality of two arrangements out of line, through `fields_equal`.
 */
#include "model/arrangement/arrangement.hpp"

namespace zan::model {

bool operator==(arrangement const& a, arrangement const& b)
{
    return fields_equal(a, b);
}

} // namespace zan::model
