#pragma once

#include "format/v3/document_type.hpp"
#include "format/v4/arrangement.hpp"
#include "format/v4/editor.hpp"

namespace zan::format::v4 {

using document = v3::document_type<4, arrangement, editor>;

} // namespace zan::format::v4
