#pragma once

#include "format/v3/arrangement.hpp"
#include "format/v3/document_type.hpp"
#include "format/v3/editor.hpp"

namespace zan::format::v3 {

// Never written: older documents and the legacy text meet here on their way up.
using document = document_type<3, arrangement, editor>;

} // namespace zan::format::v3
