#pragma once

#include "audio/buffer.hpp"
#include "model/arrangement/audio_file_path.hpp"

namespace zan::model {

// Writes a finished take as a 16-bit WAV file at the buffer's own rate, one
// channel when both sides share their samples. Replaces the file whole or
// not at all: on any failure it throws std::runtime_error naming the path and
// an earlier file there is left as it was. Worker or user thread.
void save_audio_to_file(const audio::stereo_buffer& buffer, const local_file_path& path);

} // namespace zan::model
