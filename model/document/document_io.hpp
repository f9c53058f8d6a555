#pragma once

#include "format/v10/arrangement.hpp"
#include "format/version.hpp"
#include "model/document/document.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zan::model {

using format::latest_document_version;

// The name of the document entry inside a bundle.
inline constexpr std::string_view bundled_arrangement_filename = "arrangement.zancomposer";

// Inputs above this fail before anything is parsed. The text stays in
// memory beside its parsed tree (bounded by format::json::max_values); our
// largest documents, mostly indentation, take some 200 MiB.
inline constexpr std::size_t max_document_bytes = std::size_t{ 256 } << 20;

// Loads the bundle or document file at `path`. A zip archive is read from
// its document entry (its errors are reported); anything libzip cannot open
// as an archive is read as a plain document, resolving its audio paths
// against `location`, or its own folder when the location is none.
document_t load_document(std::string const& path, document_location location);

// Loads the document entry of a bundle held in memory.
document_t load_document_from_bundle_content(std::string const& content);

// Reads the text of a legacy text document or of a document of version 1
// to 10 into its own records and brings them up to version 10; the
// declared version is kept (1.0.0 for legacy text).
format::v10::document load_document_text(std::string_view text);

// Copies the document's temporary recordings beside `path`, then writes it
// atomically: on failure the old file stays whole. Returns the document as
// written (recordings at their new paths; otherwise equal to the input).
document_t save_document(std::string const& path,
                         document_t document,
                         std::vector<std::string> const& temporary_dirs,
                         document_location location);

// Throws "document is read-only: <path>" when something exists at `path`
// (links followed) that this process may not write: replacing a file
// through its folder would otherwise override its protection.
void check_not_read_only(std::string const& path);

// The text of a bundle's document entry; audio paths as the model holds them.
std::string save_document_content(document_t document);

// The system temporary folder / "zantor" / "recordings"; nothing is created.
std::string get_temporary_recordings_path();

// `path` itself when nothing exists there, otherwise the first free name
// counting on from a trailing "_<n>" of the stem (take.wav, take_2.wav, ...).
std::filesystem::path unique_file_name(std::filesystem::path path);

// The same rule over names that `taken` tells apart, such as those of an
// archive being written.
std::filesystem::path unique_name(std::filesystem::path path,
                                  std::function<bool(std::filesystem::path const&)> const& taken);

// Copies the recordings below `temporary_dir` into the "recordings" folder
// beside a file location and points the document at the copies. The
// originals stay: callers may still hold their paths. A copy that fails is
// logged and the entry keeps its path.
document_t fix_temporary_recordings(document_t document,
                                    std::string const& temporary_dir,
                                    document_location const& location);

} // namespace zan::model
