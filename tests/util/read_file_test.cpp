#include "util/read_file.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zan::util::file_read_error;
using zan::util::read_failure;

// What a read of `path` gave: its bytes, or how it failed.
struct outcome
{
    std::optional<std::string> bytes;
    std::optional<read_failure> failure;
    std::string text;
};

template<typename Read>
outcome attempt(Read read)
{
    try {
        return { read(), std::nullopt, {} };
    } catch (file_read_error const& e) {
        return { std::nullopt, e.failure(), e.what() };
    }
}

class read_file_test : public testing::Test
{
  protected:
    zan::test::temp_folder folder;
    fs::path path(char const* name) const { return folder.path() / name; }
};

// Nothing that is no regular file is read, and none of them waits: a FIFO
// without a writer, a link to a device that never ends, a folder.
TEST_F(read_file_test, reads_regular_files_within_the_limit_and_refuses_all_else_at_once)
{
    std::string const bytes(200 * 1024 + 7, 'x'); // more than one chunk
    zan::test::write_file(path("big"), bytes);
    zan::test::write_file(path("empty"), "");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("zero"));
    fs::create_directories(path("folder"));
    auto const quoted = [&](char const* name) { return "'" + path(name).string() + "'"; };
    struct row
    {
        char const* name;
        std::size_t limit;
        std::optional<std::string> bytes;
        std::optional<read_failure> failure;
        std::string said;
    };
    std::vector<row> const rows{
        { "big", bytes.size(), bytes, std::nullopt, "" },
        { "empty", 0, std::string{}, std::nullopt, "" },
        { "big",
          bytes.size() - 1,
          std::nullopt,
          read_failure::too_large,
          quoted("big") + " is too large: 204807 bytes" },
        { "pipe",
          1 << 20,
          std::nullopt,
          read_failure::not_regular,
          quoted("pipe") + " is not a regular file" },
        { "zero",
          1 << 20,
          std::nullopt,
          read_failure::not_regular,
          quoted("zero") + " is not a regular file" },
        { "folder",
          1 << 20,
          std::nullopt,
          read_failure::not_regular,
          quoted("folder") + " is not a regular file" },
        { "missing",
          1 << 20,
          std::nullopt,
          read_failure::open,
          "could not open " + quoted("missing") + ": No such file or directory" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const read =
          attempt([&] { return zan::util::read_whole_file(path(r.name), r.limit); });
        EXPECT_EQ(read.bytes, r.bytes);
        EXPECT_EQ(read.failure, r.failure);
        EXPECT_EQ(read.text, r.said);
    }
}

TEST_F(read_file_test, chunks_hand_over_every_byte_in_order_and_sizes_read_nothing)
{
    std::string bytes;
    for (int i = 0; i < 300 * 1024; ++i)
        bytes += static_cast<char>('a' + i % 23);
    zan::test::write_file(path("big"), bytes);
    std::string taken;
    std::size_t chunks = 0;
    zan::util::read_file_chunks(path("big"), [&](std::string_view chunk) {
        taken += chunk;
        ++chunks;
    });
    EXPECT_EQ(taken, bytes);
    EXPECT_GT(chunks, 1u);
    EXPECT_EQ(zan::util::regular_file_size(path("big")), bytes.size());

    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    for (auto const& odd : { path("pipe"), fs::path{ "/dev/zero" }, folder.path() }) {
        SCOPED_TRACE(odd.string());
        EXPECT_EQ(attempt([&] {
                      zan::util::read_file_chunks(odd, [](std::string_view) {});
                      return std::string{};
                  }).failure,
                  read_failure::not_regular);
        EXPECT_EQ(
          attempt([&] { return std::to_string(zan::util::regular_file_size(odd)); }).failure,
          read_failure::not_regular);
    }
}

} // namespace
