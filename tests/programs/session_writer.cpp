// Rewrites a session folder forever, alternating between the "new" and the
// "old" version, each naming its own original, and prints a line after each
// complete save; the killed-save test kills it at random moments. With
// "copy" the backup is a copy of the version's original file, which must
// exist, else the version's document is written. With "hold" it writes
// nothing: it holds the folder's session lock, as a running instance does,
// prints "holding" and waits to be killed.
//
//   zan_session_writer <session folder> <session id text> document|copy|hold

#include "tests/programs/session_writer.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(
          stderr, "usage: %s <session folder> <session id> document|copy|hold\n", argv[0]);
        return 2;
    }
    spdlog::set_level(spdlog::level::off);
    std::filesystem::path const folder = argv[1];
    std::string const id = argv[2];
    if (std::string{ argv[3] } == "hold") {
        zan::model::session_lock const held{ folder };
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    bool const copy = std::string{ argv[3] } == "copy";
    std::string const titles[] = { "new", "old" };
    zan::model::document_t const documents[] = { zan::test::session_version_document(titles[0]),
                                                 zan::test::session_version_document(titles[1]) };
    try {
        for (unsigned long n = 0;; ++n) {
            auto const i = n % 2;
            std::optional<zan::model::document_t> document;
            if (!copy)
                document = documents[i];
            zan::model::write_session_files(
              folder, document, zan::test::session_version_record(folder, id, titles[i]));
            std::printf("saved %lu\n", n);
            std::fflush(stdout);
        }
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
