#pragma once

#include <filesystem>

namespace zan::model {

// The store's own JSON files. Each type kept in such a file specialises both:
// `load_json` reads a whole value from the file or throws, applying nothing
// of a file that breaks a rule; `save_json` replaces the file atomically, so
// on any failure the previous file stays byte for byte, or throws.
template<typename T>
T load_json(const std::filesystem::path& path);

template<typename T>
void save_json(const std::filesystem::path& path, const T& value);

} // namespace zan::model
