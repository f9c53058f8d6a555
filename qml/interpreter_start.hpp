#pragma once

// The property of the application object through which the launcher hands the
// core plugin the thread that starts the embedded interpreter (a QThread, as
// a QObject*): before its first use of the interpreter the plugin starts the
// thread, should it not have started yet, and waits for it. Absent where no
// launcher starts one; the interpreter then is as the process left it.
namespace zan::qml {

inline constexpr char interpreter_start_property[] = "zanInterpreterStart";

} // namespace zan::qml
