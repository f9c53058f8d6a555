#pragma once

#include "model/document/document.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace zan::model {

// Makes the local and bundle paths of a document about to be written
// relative to the folder of `location`. Only a file location (or none) is
// supported; others throw std::runtime_error. A path that is already
// relative is logged and kept.
document_t relativize_file_paths(document_t document, document_location const& location);

// Resolves the paths of a document just read against `location`: relative
// local paths become absolute, or entries of the bundle it came from, or
// URLs under a URL location. Throws std::runtime_error on a location it
// cannot resolve against, std::logic_error on a bundle inside a bundle.
document_t absolutize_file_paths(document_t document, document_location const& location);

// The folder of a URL: the text before its last "/", without trailing
// slashes; the whole URL when only the scheme would be left.
std::string url_base(std::string_view url);

// base + "/" + relative, without normalisation.
std::string combine_paths(std::string_view base, std::string_view relative);

// The weakly canonical form of base / relative; throws std::runtime_error
// unless base is absolute and relative is not.
std::filesystem::path combine_paths(std::filesystem::path const& base,
                                    std::filesystem::path const& relative);

} // namespace zan::model
