#pragma once

#include <string>
#include <string_view>

namespace zan::util {

// The form of a URL that may be written to a log: scheme, host and path only.
// User names, passwords, ports, queries and fragments are dropped, because
// presigned addresses carry their signatures and tokens there. A text without
// a scheme keeps everything before its first '?' or '#'.
std::string loggable_url(std::string_view url);

} // namespace zan::util
