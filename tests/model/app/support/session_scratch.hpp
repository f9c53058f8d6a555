#pragma once

#include "model/app/session.hpp"

#include <fmt/format.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

// The files of a session test: a scratch folder and ids a test can read, kept
// apart from the session's store so that the fixtures that need only these
// do not compile the store.
namespace zan::model::test {

namespace fs = std::filesystem;

// An id from a short number, for folder names a test can read.
inline session_id session_number(unsigned n)
{
    return session_id::from_string(fmt::format("{:08x}-0000-4000-8000-000000000000", n));
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in{ path, std::ios::binary };
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream{ path, std::ios::binary } << text;
}

// A folder of its own, made the system's temporary folder while it lives.
class session_scratch
{
  public:
    session_scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-session-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error{ "mkdtemp failed" };
        root = fs::canonical(pattern);
        if (auto* previous = std::getenv("TMPDIR"))
            previous_tmpdir_ = previous;
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    ~session_scratch()
    {
        if (previous_tmpdir_)
            setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    session_scratch(const session_scratch&) = delete;
    session_scratch& operator=(const session_scratch&) = delete;

    fs::path root;

  private:
    std::optional<std::string> previous_tmpdir_;
};

} // namespace zan::model::test
