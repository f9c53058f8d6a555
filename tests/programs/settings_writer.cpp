// Rewrites a settings file from two others in turn until it is killed, so a
// test can stop a writer at any moment and look at what it left.
#include "model/app/settings.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TARGET FIRST SECOND\n", argv[0]);
        return 2;
    }
    try {
        using zan::model::settings;
        const settings versions[] = { zan::model::load_json<settings>(argv[2]),
                                      zan::model::load_json<settings>(argv[3]) };
        std::fputs("running\n", stdout);
        std::fflush(stdout);
        for (unsigned i = 0;; ++i)
            zan::model::save_json(argv[1], versions[i % 2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
