#pragma once

#include <cstddef>
#include <filesystem>

namespace zan::model {

// The store's own files hold a few kilobytes: a larger one is none of
// them, and is refused before it is read.
inline constexpr std::size_t max_json_file_bytes = std::size_t{ 4 } << 20;

// The store's own JSON files. Each type kept in such a file specialises both:
// `load_json` reads a whole value from the file or throws, applying nothing
// of a file that breaks a rule (or is no regular file, or a larger one);
// `save_json` replaces the file atomically, so on any failure the previous
// file stays byte for byte, or throws.
template<typename T>
T load_json(const std::filesystem::path& path);

template<typename T>
void save_json(const std::filesystem::path& path, const T& value);

} // namespace zan::model
