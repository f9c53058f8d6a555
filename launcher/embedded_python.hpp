#pragma once

#include <optional>
#include <string>

namespace zan::launcher {

// Settles the interpreter's locale and text encoding, once, on the main
// thread, before anything else of the process may read the locale: the rest
// of the start may then run on another thread.
void preinitialize_embedded_python();

// Starts Debian's interpreter (its home and module path from the
// environment, the user's site folder off) and numpy with its scalar
// converters, once, then releases the interpreter's lock, so that any thread
// may take it. Returns why it could not start; the process runs on without it
// then, and is never ended from here.
std::optional<std::string> start_embedded_python();

} // namespace zan::launcher
