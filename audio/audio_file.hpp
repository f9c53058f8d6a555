#pragma once

#include "audio/buffer.hpp"
#include "audio/settings.hpp"

#include <cstddef>
#include <string>

// Decoding and encoding of audio files through libsndfile. Failures are thrown
// as std::runtime_error with fixed texts and never logged; nothing partial is
// returned. Worker or user threads, never the audio thread.
namespace zan::audio {

// A mono file gives a stereo buffer whose sides share one array; of more than
// two channels only the first two are kept. No resampling happens on load.
stereo_buffer load_file(const std::string& path);

// The same for a complete file held in memory (a bundle entry).
stereo_buffer load_file_from_content(const std::string& content);

// The seconds of audio a file holds, from its header, without decoding it
// (only a file whose header leaves its length open is decoded). Throws as
// load_file does for a file that is missing or not audio.
double file_seconds(const std::string& path);

// The bytes of a complete file: the format follows the extension of
// `device`, resampled to `sample_rate` (0 keeps the buffer's rate), with
// `bit_depth` for lossless formats and `compression` for lossy ones. A buffer
// whose sides share their array is written as one channel.
std::string save_file_content(const stereo_buffer& buffer, const settings& output);

// The `frames` values data[0], data[stride], data[2 * stride], ...: stride 1
// copies, stride n picks one channel of n-channel interleaved data.
persist::array<float> make_array(const float* data, std::size_t frames, std::size_t stride);

} // namespace zan::audio
