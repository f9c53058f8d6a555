#pragma once

#include "bench/support/large_arrangement.hpp"
#include "model/app/session_files.hpp"

#include <filesystem>
#include <string>

// The two versions of a session that the writer program alternates between
// and that the test expects to find after killing it.
namespace zan::test {

inline model::document_t session_version_document(const std::string& title)
{
    model::document_t d;
    d.arrangement = bench::large_arrangement(20, 4, 10);
    d.arrangement.meta.track_title = title;
    return d;
}

inline model::session_data session_version_record(const std::filesystem::path& folder,
                                                  const std::string& id,
                                                  const std::string& title)
{
    return { id, "", (folder / model::session_backup_name).string(), { "/docs/" + title } };
}

} // namespace zan::test
