#pragma once

// The property of the application object through which a root that could
// not start tells the launcher why, as text; the launcher shows it in a
// window before the process ends.
namespace zan::qml {

inline constexpr char start_failure_property[] = "zanStartFailure";

} // namespace zan::qml
