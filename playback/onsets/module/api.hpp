#pragma once

#include "audio/buffer.hpp"
#include "audio/frames.hpp"
#include "model/edit/onset_split.hpp"

#include <optional>
#include <string>

// The onset module: a library of its own that embeds the interpreter, which
// the core plugin loads from its own folder at the first onset detection, so
// that a start loads neither the interpreter nor numpy.
namespace zan::onsets {

struct module_api
{
    // Starts Debian's interpreter (its home and module path from the
    // environment, the user's site folder off) and numpy, once. Returns why
    // it could not; the process runs on without it then, and is never ended
    // from here. Any thread.
    std::optional<std::string> (*start)();
    // The onsets the detector module finds, as in model::detect_onsets; none
    // where the interpreter runs without numpy. Takes the interpreter's lock.
    // Any thread, once start succeeded.
    model::onset_frames (*detect)(audio::stereo_buffer const& audio,
                                  audio::frames_t start,
                                  audio::frames_t length,
                                  double sensitivity);
};

using module_entry_function = module_api const* (*)();

// The module's file, beside the core plugin's.
inline constexpr char module_file[] = "libzan_onsets.so";
// The one function the module exports, a module_entry_function.
inline constexpr char module_entry[] = "zan_onsets_module_api";

} // namespace zan::onsets
