#include "util/istream_snapshot.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using zan::util::istream_snapshot;

TEST(istream_snapshot, restores_a_stream_that_hit_its_end)
{
    std::istringstream in{ "first\nsecond\n" };
    in.exceptions(std::ios::failbit);
    std::string line;
    std::getline(in, line);
    auto position = in.tellg();
    {
        istream_snapshot peek{ in };
        EXPECT_EQ(in.exceptions(), std::ios::badbit);
        while (std::getline(in, line)) {
        }
        EXPECT_TRUE(in.eof());
        EXPECT_TRUE(in.fail());
    }
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.exceptions(), std::ios::failbit);
    EXPECT_EQ(in.tellg(), position);
    std::getline(in, line);
    EXPECT_EQ(line, "second");
}

TEST(istream_snapshot, restores_a_stream_that_was_already_at_its_end)
{
    std::istringstream in{ "word" };
    std::string word;
    in >> word;
    ASSERT_TRUE(in.eof());
    auto state = in.rdstate();
    {
        istream_snapshot peek{ in };
        in >> word;
    }
    EXPECT_EQ(in.rdstate(), state);
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(4));
}

TEST(istream_snapshot, released_snapshot_keeps_what_was_read)
{
    std::istringstream in{ "header\nbody\n" };
    in.exceptions(std::ios::failbit);
    std::string line;
    {
        istream_snapshot peek{ in };
        std::getline(in, line);
        peek.release();
    }
    EXPECT_EQ(in.exceptions(), std::ios::badbit);
    std::getline(in, line);
    EXPECT_EQ(line, "body");
}
