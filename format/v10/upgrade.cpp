/*
 * Turns a version-9 document into version 10 through convert, with a converter that fills in the
 * master chain.
 */
#include "format/v10/upgrade.hpp"

#include "format/convert.hpp"

namespace zan::format {

template<>
struct converter<v10::arrangement, v9::arrangement>
{
    static v10::arrangement apply(v9::arrangement const& from)
    {
        auto out = convert_generic<v10::arrangement>(from);
        auto& chain = out.master_chain;
        // set leaves this map as it is, so its result is assigned back.
        chain.equaliser.values = chain.equaliser.values.set("global_bypass", 1.0);
        chain.limiter.values = chain.limiter.values.set("global_bypass", 1.0);
        return out;
    }
};

v10::document v10::upgrade(v9::document const& from)
{
    return convert<v10::document>(from);
}

} // namespace zan::format
