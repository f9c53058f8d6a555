#pragma once

#include <optional>
#include <string>

namespace zan::launcher {

// Starts Debian's interpreter (its home and module path from the
// environment, the user's site folder off) and numpy with its scalar
// converters, once, on the main thread, after the interface is loaded: the
// core plugin detects onsets only while it runs. Returns why it could not
// start; the process runs on without it then, and is never ended from here.
std::optional<std::string> start_embedded_python();

} // namespace zan::launcher
