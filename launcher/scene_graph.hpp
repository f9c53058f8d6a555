#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace zan::launcher {

// Whether an OpenGL renderer string names a rasteriser that runs on the
// processor (Mesa's llvmpipe and softpipe, or its generic fallback), where
// Qt Quick's own software adaptation draws the same window for a fraction of
// the processor time and memory.
bool renders_on_processor(QString const& renderer);

// Whether the machine has a device an OpenGL driver could draw with: a
// direct-rendering node under `devices`/dri or an NVIDIA device.
bool has_graphics_device(std::filesystem::path const& devices = "/dev");

// Before the application object: where OpenGL could only draw on the
// processor (no graphics device, or LIBGL_ALWAYS_SOFTWARE set), has Qt Quick
// draw with its software adaptation, so that no OpenGL driver is loaded at
// all. Returns the line to log then, nothing when the choice is left to
// choose_scene_graph(). A backend chosen in QT_QUICK_BACKEND is left alone.
std::optional<QString> choose_scene_graph_without_driver(
  std::filesystem::path const& devices = "/dev");

// After the application object, before the first window: asks the platform
// which OpenGL renderer it offers and, when that renderer runs on the
// processor, has Qt Quick draw with its software adaptation. A backend chosen
// in QT_QUICK_BACKEND is left alone. Returns the line to log, nothing when no
// OpenGL context could be made.
std::optional<QString> choose_scene_graph();

} // namespace zan::launcher
