// Rewrites a session folder forever, alternating between the "new" and the
// "old" version, and prints a line after each complete save; the killed-save
// test kills it at random moments.
//
//   zan_session_writer <session folder> <session id text>

#include "tests/programs/session_writer.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <session folder> <session id>\n", argv[0]);
        return 2;
    }
    spdlog::set_level(spdlog::level::off);
    std::filesystem::path const folder = argv[1];
    std::string const id = argv[2];
    std::string const titles[] = { "new", "old" };
    zan::model::document_t const documents[] = { zan::test::session_version_document(titles[0]),
                                                 zan::test::session_version_document(titles[1]) };
    try {
        for (unsigned long n = 0;; ++n) {
            auto const i = n % 2;
            zan::model::write_session_files(
              folder, documents[i], zan::test::session_version_record(folder, id, titles[i]));
            std::printf("saved %lu\n", n);
            std::fflush(stdout);
        }
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
