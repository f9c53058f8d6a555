#include "util/build_info.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(build_info, versions_name_the_commit)
{
    auto hash = zan::git_commit_hash();
    EXPECT_EQ(hash.size(), 40u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;

    auto display = zan::git_display_version();
    std::string suffix{ "_" };
    suffix.append(hash, 0, 7);
    ASSERT_GT(display.size(), suffix.size() + 1);
    EXPECT_EQ(display.front(), 'v');
    EXPECT_TRUE(display.ends_with(suffix)) << display;
    auto release = display.substr(1, display.size() - 1 - suffix.size());
    EXPECT_EQ(release.find_first_not_of("0123456789."), std::string::npos) << display;
    EXPECT_FALSE(zan::zantor_composer_site().empty());
}
