#pragma once

#include <QString>

#include <optional>

namespace zan::launcher {

// Whether an OpenGL renderer string names a rasteriser that runs on the
// processor (Mesa's llvmpipe and softpipe, or its generic fallback), where
// Qt Quick's own software adaptation draws the same window for a fraction of
// the processor time and memory.
bool renders_on_processor(QString const& renderer);

// After the application object, before the first window: asks the platform
// which OpenGL renderer it offers and, when that renderer runs on the
// processor, has Qt Quick draw with its software adaptation. A backend chosen
// in QT_QUICK_BACKEND is left alone. Returns the line to log, nothing when no
// OpenGL context could be made.
std::optional<QString> choose_scene_graph();

} // namespace zan::launcher
