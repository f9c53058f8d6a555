#include "util/build_info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The commit the sources are at now; empty outside a git work tree.
std::string source_commit()
{
    auto* pipe = popen("git -C '" ZAN_SOURCE_DIR "' rev-parse HEAD 2>/dev/null", "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[128];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (pclose(pipe) != 0)
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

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

// The hash is read at build time: after a commit, a rebuild names the new one.
TEST(build_info, the_built_in_commit_is_the_one_the_sources_are_at)
{
    auto const head = source_commit();
    if (head.empty())
        GTEST_SKIP() << "the sources are not in a git work tree";
    EXPECT_EQ(zan::git_commit_hash(), head);
}
