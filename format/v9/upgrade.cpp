/*
 * Upgrades version 8 documents by copying the arrangement and giving the copy an id.
 */
#include "format/v9/upgrade.hpp"

#include "format/convert.hpp"

namespace zan::format {

template<>
struct converter<v9::arrangement, v8::arrangement>
{
    static v9::arrangement apply(v8::arrangement const& from)
    {
        v9::arrangement out;
        static_cast<v8::arrangement&>(out) = from;
        // Has to follow the copy, which brings in the engine that the id is drawn from.
        out.id = v9::arrangement_id::generate(out.generator);
        return out;
    }
};

v9::document v9::upgrade(v8::document const& from)
{
    return convert<v9::document>(from);
}

} // namespace zan::format
