#pragma once

#include "audio/buffer.hpp"
#include "model/arrangement/audio_file_path.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zan::model {

// Writes a finished take as a 16-bit WAV file at the buffer's own rate, one
// channel when both sides share their samples. Replaces the file whole or
// not at all: on any failure it throws std::runtime_error naming the path and
// an earlier file there is left as it was. Worker or user thread.
void save_audio_to_file(const audio::stereo_buffer& buffer, const local_file_path& path);

// Writes the take under `file_name` (take.wav, else take_2.wav, ...) in the
// first of `folders` that holds it, never over a file, one that another
// writer makes meanwhile included, so two takes never share a name. Returns
// the path written, empty when no folder took it; failures are logged. Any
// thread.
std::string save_audio_to_free_name(const audio::stereo_buffer& buffer,
                                    const std::string& file_name,
                                    const std::vector<std::filesystem::path>& folders);

// Where a take goes that its own file cannot hold: the temporary recordings
// folder, then the system's temporary folder.
std::vector<std::filesystem::path> fallback_take_folders();

// The error the user is shown for a take that no folder could hold.
std::string unsaved_take_text(const std::string& path);

} // namespace zan::model
