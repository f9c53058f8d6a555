/*
 * Converts a version-4 document generically, then copies the section sequence across by hand,
 * because it moves from one record to another.
 */
#include "format/v5/upgrade.hpp"

#include "format/convert.hpp"

namespace zan::format {

v5::document v5::upgrade(v4::document const& from)
{
    auto out = convert<v5::document>(from);
    out.arrangement.timeline.ids = from.editor.timeline.ids;
    return out;
}

} // namespace zan::format
