#pragma once

// What the system offers besides windows and the cursor: the facts about it,
// the application's appearance and the permission to record. Where this
// platform has nothing equivalent, the call is a logged no-op.
namespace zan::platform {

// Whether the macOS glue is in this build: it never is here.
constexpr bool is_macos = false;

// No system-wide appearance switch exists here: the application's palette
// turns dark, or back to the style's standard light one, and every control
// and painted view reading the palette follows. Nothing happens without a
// GUI application.
void use_dark_appearance();
void use_light_appearance();
// No system asks the user here before an application records.
void request_microphone_access();

} // namespace zan::platform
