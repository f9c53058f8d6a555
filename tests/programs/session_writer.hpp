#pragma once

#include "bench/support/large_arrangement.hpp"
#include "model/app/session_files.hpp"

#include <filesystem>
#include <string>

// The two versions of a session that the writer program alternates between
// and that the test expects to find after killing it. Each version has its
// own original document file, beside the session folder.
namespace zan::test {

inline model::document_t session_version_document(const std::string& title)
{
    model::document_t d;
    d.arrangement = bench::large_arrangement(20, 4, 10);
    d.arrangement.meta.track_title = title;
    return d;
}

inline std::filesystem::path session_version_original(const std::filesystem::path& folder,
                                                      const std::string& title)
{
    return folder.parent_path() / "originals" / (title + ".zancomposer");
}

// The backup path is left to the write.
inline model::session_data session_version_record(const std::filesystem::path& folder,
                                                  const std::string& id,
                                                  const std::string& title)
{
    return { id, session_version_original(folder, title).string(), {}, { "/docs/" + title } };
}

} // namespace zan::test
