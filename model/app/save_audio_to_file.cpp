/*
 * Encodes finished takes as WAV bytes and puts them on disk, at a given path or under a free name
 * in the first folder that takes them. A take is encoded whole in memory before a file is touched,
 * so an encoding failure leaves the disk as it was. Saving to a path throws on failure, while
 * saving to a free name logs it and returns an empty string.
 */
#include "model/app/save_audio_to_file.hpp"

#include "audio/audio_file.hpp"
#include "model/document/document_io.hpp"
#include "util/log.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

std::string take_bytes(const audio::stereo_buffer& buffer, const std::string& path)
{
    audio::settings format;
    // The bytes are returned and not written here, so this is a bare extension instead of a path.
    format.device = ".wav";
    format.sample_rate = buffer.left.sample_rate;
    format.bit_depth = 16;
    format.compression = 0.25;
    try {
        return audio::save_file_content(buffer, format);
    } catch (const std::exception& e) {
        throw std::runtime_error{ fmt::format("could not write file '{}': {}", path, e.what()) };
    }
}

// Names that other writers take between our look and our write; past this
// many the folder counts as not taking the take.
constexpr int free_name_attempts = 100;

} // namespace

void save_audio_to_file(const audio::stereo_buffer& buffer, const local_file_path& path)
{
    util::write_file_atomically(path.path, take_bytes(buffer, path.path));
}

std::string save_audio_to_free_name(const audio::stereo_buffer& buffer,
                                    const std::string& file_name,
                                    const std::vector<fs::path>& folders)
{
    auto const name = file_name.empty() ? std::string{ "recording.wav" } : file_name;
    std::string bytes;
    try {
        // Encoded once ahead of the loop, because the same bytes serve each folder and attempt.
        bytes = take_bytes(buffer, name);
    } catch (const std::exception& e) {
        logging::error("{}", e.what());
        return {};
    }
    auto const produce = [&](std::ostream& out) { out.write(bytes.data(), std::ssize(bytes)); };
    for (auto const& folder : folders) {
        try {
            fs::create_directories(folder);
            for (int attempt = 0; attempt < free_name_attempts; ++attempt) {
                auto const candidate = unique_file_name(folder / name);
                // False means the name was taken after it was looked up, so the next round looks
                // for another.
                if (util::create_file_atomically(candidate, produce))
                    return candidate.string();
            }
            // An exhausted or failing folder is only logged, and the loop goes on to the next one.
            logging::error("no free name for recording {} in {}", name, folder.string());
        } catch (const std::exception& e) {
            logging::error(
              "failed to write recording {} in {}: {}", name, folder.string(), e.what());
        }
    }
    return {};
}

std::vector<fs::path> fallback_take_folders()
{
    std::vector<fs::path> folders;
    try {
        // Added one at a time, so this folder stays in the list when the system's cannot be had.
        folders.emplace_back(get_temporary_recordings_path());
        folders.push_back(fs::temp_directory_path());
    } catch (const std::exception& e) {
        logging::error("no temporary folder for recordings: {}", e.what());
    }
    return folders;
}

std::string unsaved_take_text(const std::string& path)
{
    return fmt::format("recording {} is unsaved: no folder could take it, its audio stays in "
                       "memory until the next save",
                       path);
}

} // namespace zan::model
