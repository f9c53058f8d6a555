#include "model/app/save_audio_to_file.hpp"

#include "audio/audio_file.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace zan::model {

void save_audio_to_file(const audio::stereo_buffer& buffer, const local_file_path& path)
{
    audio::settings format;
    format.device = ".wav";
    format.sample_rate = buffer.left.sample_rate;
    format.bit_depth = 16;
    format.compression = 0.25;
    std::string bytes;
    try {
        bytes = audio::save_file_content(buffer, format);
    } catch (const std::exception& e) {
        throw std::runtime_error{ fmt::format(
          "could not write file '{}': {}", path.path, e.what()) };
    }
    util::write_file_atomically(path.path, bytes);
}

} // namespace zan::model
