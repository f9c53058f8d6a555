#pragma once

#include "format/v7/document.hpp"
#include "format/v8/arrangement.hpp"
#include "lib/persist/vector.hpp"

#include <string_view>

namespace zan::format::v8 {

namespace detail {

// One occurrence of a section on the user-arranged sequence, in seconds at
// the arrangement's tempo. Used only while upgrading.
struct timeline_item
{
    double start = 0.0;
    double end = 0.0;
    double bpm = 0.0;

    friend bool operator==(timeline_item const&, timeline_item const&) = default;
};

// The items of the arrangement's section sequence, one after the other; a
// section missing from the table counts as a default one of 16 beats.
persist::vector<timeline_item> generate_timeline_items(v7::arrangement const& arrangement);

} // namespace detail

// The editor's times in beats from the start become seconds and positions
// on those items. The input the document was read from is not read.
document upgrade(v7::document const& from, std::string_view input);

} // namespace zan::format::v8
