#include "util/istream_snapshot.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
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

namespace {

// Fails hard on every read, as a file whose disk went away.
class broken_buffer : public std::streambuf
{
  protected:
    int_type underflow() override { throw std::ios_base::failure{ "read error" }; }
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return 0; }
    pos_type seekpos(pos_type pos, std::ios::openmode) override { return pos; }
};

} // namespace

TEST(istream_snapshot, a_stream_gone_bad_is_put_back_without_throwing_from_the_destructor)
{
    broken_buffer buffer;
    std::istream in{ &buffer };
    // The mask the document loader sets: putting it back on a bad stream
    // would throw again.
    in.exceptions(std::ios::badbit);
    EXPECT_THROW(
      {
          istream_snapshot peek{ in };
          in.get();
      },
      std::ios_base::failure);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.exceptions(), std::ios::badbit);
}

TEST(istream_snapshot, a_stream_already_bad_throws_at_once_and_keeps_its_mask)
{
    std::istringstream in{ "text" };
    in.setstate(std::ios::badbit);
    EXPECT_THROW(istream_snapshot{ in }, std::ios_base::failure);
    EXPECT_EQ(in.exceptions(), std::ios::goodbit);
    EXPECT_TRUE(in.bad());
}
