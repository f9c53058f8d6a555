/*
 * Empty tags make section and region identifiers distinct types.
 */
#pragma once

#include "util/uuid.hpp"

namespace zan::format::v2 {

struct section_tag
{};
struct region_tag
{};

using section_id = util::uuid_for<section_tag>;
using region_id = util::uuid_for<region_tag>;

} // namespace zan::format::v2
