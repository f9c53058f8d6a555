#pragma once

// The property of the application object through which the launcher, which
// starts the embedded interpreter on a thread of its own, hands the core
// plugin that thread (a QThread, as a QObject*): the plugin waits for it
// before its first use of the interpreter. Absent where no launcher starts
// one; the interpreter then is as the process left it.
namespace zan::qml {

inline constexpr char interpreter_start_property[] = "zanInterpreterStart";

} // namespace zan::qml
