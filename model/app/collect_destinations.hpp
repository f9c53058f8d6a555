#pragma once

#include "model/app/audio_cache.hpp"

#include <filesystem>

namespace zan::model {

// Where saving a document into `folder` (canonical) copies its audio files:
// a local file outside the folder goes to folder/"collected"/<its name>, a
// file inside a bundle to folder/"collected"/<its path in the bundle>
// (reduced to its name, with a warning, when that path would lead out of
// "collected"). A name held by another file of this collect, or by an
// existing file with other bytes, gives way to the next free numbered name;
// an existing file with the same bytes is reused. Files inside the folder
// and URLs (logged) stay where they are. Throws when a local file or the
// folder is missing, or a bundle cannot be read.
collect_files_t collect_destinations(persist::map<audio_file_id, audio_file_path> const& files,
                                     std::filesystem::path const& folder);

} // namespace zan::model
