#pragma once

namespace zan::qml {

// Makes the types of the module known to the QML engine under `uri`, at
// version 1.0. Called once, by the plugin, when an engine imports the module.
void register_types(const char* uri);

} // namespace zan::qml
