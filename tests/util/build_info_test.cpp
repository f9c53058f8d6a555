#include "util/build_info.hpp"

#include <gtest/gtest.h>

#include <regex>

TEST(build_info, versions_name_the_commit)
{
    auto hash = zan::git_commit_hash();
    EXPECT_TRUE(std::regex_match(hash, std::regex{"[0-9a-f]{40}"})) << hash;
    EXPECT_TRUE(std::regex_match(zan::git_display_version(),
                                 std::regex{"v[0-9]+\\.[0-9]+\\.[0-9]+_" + hash.substr(0, 7)}))
        << zan::git_display_version();
    EXPECT_FALSE(zan::zantor_composer_site().empty());
}
