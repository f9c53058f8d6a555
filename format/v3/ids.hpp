/*
 * Empty tags make audio file and track identifiers distinct types.
 */
#pragma once

#include "util/uuid.hpp"

namespace zan::format::v3 {

struct audio_file_tag
{};
struct track_tag
{};

using audio_file_id = util::uuid_for<audio_file_tag>;
using track_id = util::uuid_for<track_tag>;

} // namespace zan::format::v3
