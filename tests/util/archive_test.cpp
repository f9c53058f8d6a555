/*
 * Tests reading one named entry of a zip archive, either from a file or from bytes in memory. The
 * fixture writes song.zip into a fresh directory for each test and keeps the expected contents in
 * entries_; tests that need a damaged, encrypted or oversized archive build their own beside it.
 * Most cases go through both readers, whose messages differ in how they name the archive: the file
 * reader gives the path, the buffer reader just says "archive".
 */
#include "tests/support/capped_child.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/zero_zip.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;
using zan::test::read_file;
using zan::util::read_from_archive;
using zan::util::read_from_archive_buffer;

namespace {

// The caller's limit is lifted, yet the tests below still expect 65 MiB of zeros to be refused
// with it.
constexpr auto any_size = zan::util::no_archive_limit;

// Repeatable bytes that expose a misplaced block: 131 * 256 is a multiple of 256, so without i / 7
// the pattern would repeat every 256 bytes. With it, bytes 4096 apart differ by 73 or 74 modulo
// 256. Index 7 gives 917 + 1 = 918, stored as 150.
std::string patterned(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return out;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out{ path, std::ios::binary };
    out << bytes;
}

// Gives each test its own directory, removed with everything in it afterwards, so tests may add
// files to dir_ freely.
class archive_test : public testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, which then holds the
        // real directory name.
        std::string pattern = (fs::temp_directory_path() / "zan-archive-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The sizes cover the edges of reading in blocks: nothing, exactly 4096 bytes, and 3 *
        // 4096 + 17 = 12305 bytes, which ends in a partial block.
        entries_ = {
            { "arrangement.zancomposer", R"({"version":"10.0.0"})" },
            { "audio/empty.wav", "" },
            { "audio/block.raw", patterned(4096) },
            { "audio/long.raw", patterned(3 * 4096 + 17) },
        };
        zip_path_ = dir_ / "song.zip";
        zan::test::write_zip(zip_path_, entries_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path zip_path_;
    std::map<std::string, std::string> entries_;
};

} // namespace

TEST_F(archive_test, entries_read_whole_from_file_and_memory)
{
    auto bytes = read_file(zip_path_);
    // The empty entry must come back as an empty string, not as an error.
    for (auto& [name, content] : entries_) {
        EXPECT_EQ(read_from_archive(zip_path_, name, any_size), content) << name;
        EXPECT_EQ(read_from_archive_buffer(bytes, name, any_size), content) << name;
    }
}

TEST_F(archive_test, missing_entries_name_the_archive)
{
    auto bytes = read_file(zip_path_);
    // Names must match exactly: one differs only in case, one is just the directory part of
    // existing entries, and one is absent altogether.
    for (std::string name : { "ARRANGEMENT.zancomposer", "audio", "missing.wav" }) {
        EXPECT_THAT([&] { read_from_archive(zip_path_, name, any_size); },
                    ThrowsMessage<std::runtime_error>(
                      StrEq(name + " doesn't exist in " + zip_path_.string())));
        EXPECT_THAT([&] { read_from_archive_buffer(bytes, name, any_size); },
                    ThrowsMessage<std::runtime_error>(StrEq(name + " doesn't exist in archive")));
    }
}

TEST_F(archive_test, unopenable_archives_report_the_zip_error)
{
    auto not_zip = dir_ / "notes.txt";
    write_file(not_zip, "just some text, not an archive at all");

    // StrEq compares the whole message, so adding the path or other context to these errors breaks
    // the test.
    EXPECT_THAT([&] { read_from_archive(dir_ / "absent.zip", "a", any_size); },
                ThrowsMessage<std::runtime_error>(StrEq("No such file")));
    EXPECT_THAT([&] { read_from_archive(not_zip, "a", any_size); },
                ThrowsMessage<std::runtime_error>(StrEq("Not a zip archive")));
    EXPECT_THAT([&] { read_from_archive_buffer("just some text", "a", any_size); },
                ThrowsMessage<std::runtime_error>(StrEq("Not a zip archive")));
}

TEST_F(archive_test, damaged_entry_data_fails_instead_of_returning_partial_bytes)
{
    auto damaged = dir_ / "damaged.zip";
    // Every third letter varies between 'a' and 'w'; the rest stay 'a'.
    std::string content(200000, 'a');
    for (std::size_t i = 0; i < content.size(); i += 3)
        content[i] = static_cast<char>('a' + i % 23);
    zan::test::write_zip(damaged, { { "data.txt", content } });

    // The damage covers 200 bytes, offsets 78 to 277, so the local header and the name keep their
    // values.
    auto bytes = read_file(damaged);
    // The compressed data follows the 30-byte local header and the 8-byte name.
    for (std::size_t i = 30 + 8 + 40; i < 30 + 8 + 240; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    write_file(damaged, bytes);

    // Only the type is checked, as inverted bytes may upset the decompression or just the
    // checksum, with different messages.
    EXPECT_THROW(read_from_archive(damaged, "data.txt", any_size), std::runtime_error);
    EXPECT_THROW(read_from_archive_buffer(bytes, "data.txt", any_size), std::runtime_error);
}

TEST_F(archive_test, encrypted_entries_are_refused)
{
    auto locked = dir_ / "locked.zip";
    std::string secret = "secret bytes";
    int error = 0;
    zip_t* archive = zip_open(locked.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The source refers to secret without copying it, so the string must outlive zip_close.
    auto index = zip_file_add(
      archive, "secret.txt", zip_source_buffer(archive, secret.data(), secret.size(), 0), 0);
    ASSERT_GE(index, 0);
    // AES support depends on how libzip was built. The archive is discarded before skipping, which
    // frees the handle and writes no file.
    if (zip_file_set_encryption(archive, index, ZIP_EM_AES_256, "password") != 0) {
        zip_discard(archive);
        GTEST_SKIP() << "this libzip cannot encrypt";
    }
    ASSERT_EQ(zip_close(archive), 0);

    // The readers take no password, so the refusal has to mention one.
    EXPECT_THAT([&] { read_from_archive(locked, "secret.txt", any_size); },
                ThrowsMessage<std::runtime_error>(HasSubstr("password")));
}

TEST_F(archive_test, entries_past_the_byte_limit_fail_before_reading)
{
    auto const bytes = read_file(zip_path_);
    auto const& content = entries_.at("audio/long.raw");
    // The limit is inclusive: 12305 bytes pass a limit of 12305 and fail one of 12304.
    EXPECT_EQ(read_from_archive(zip_path_, "audio/long.raw", content.size()), content);
    EXPECT_EQ(read_from_archive_buffer(bytes, "audio/long.raw", content.size()), content);
    EXPECT_THAT([&] { read_from_archive(zip_path_, "audio/long.raw", content.size() - 1); },
                ThrowsMessage<std::runtime_error>(
                  StrEq("audio/long.raw in " + zip_path_.string() + " is too large")));
    // Zero is a real limit, not a way to say "unlimited"; only an empty entry fits it, as the last
    // check shows.
    EXPECT_THAT([&] { read_from_archive_buffer(bytes, "audio/long.raw", 0); },
                ThrowsMessage<std::runtime_error>(StrEq("audio/long.raw in archive is too large")));
    EXPECT_EQ(read_from_archive(zip_path_, "audio/empty.wav", 0), "");
}

// Run in a child capped in memory and time, as today's failure was a
// gigabyte read into memory.
TEST_F(archive_test, entries_stating_far_more_than_they_pack_are_refused_unread)
{
    if (!zan::test::address_space_can_be_capped)
        GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address cap";
    struct row
    {
        std::uint32_t mebibytes;
        std::string expected;
    };
    auto const bomb = dir_ / "zeros.zip";
    // These rows pin the boundary: 64 MiB (67108864 bytes) is still read, 65 MiB is refused. The
    // last states 1536 MiB, three times the child's memory cap, so reading it whole could not
    // succeed.
    for (auto const& r :
         { row{ 64, "ok: 67108864" },
           row{ 65, "error: zeros.wav in " + bomb.string() + " is too large" },
           row{ 1536, "error: zeros.wav in " + bomb.string() + " is too large" } }) {
        // Each row overwrites the same file, so the expected messages can share one path.
        zan::test::write_zero_zip(bomb, "zeros.wav", r.mebibytes);
        // The child gets 512 MiB and a time limit of 20. It returns the size as text rather than
        // the bytes, which the expected "ok: 67108864" reflects.
        auto const outcome = zan::test::run_capped(
          [&] { return std::to_string(read_from_archive(bomb, "zeros.wav", any_size).size()); },
          std::size_t{ 512 } << 20,
          20);
        EXPECT_EQ(outcome.signal, 0) << r.mebibytes;
        EXPECT_EQ(outcome.text, r.expected) << r.mebibytes;
    }
    // From memory the same.
    auto const bytes = zan::test::zero_zip("zeros.wav", 65);
    // This runs in the test process itself, without the cap.
    EXPECT_THAT([&] { read_from_archive_buffer(bytes, "zeros.wav", any_size); },
                ThrowsMessage<std::runtime_error>(StrEq("zeros.wav in archive is too large")));
}

TEST_F(archive_test, bytes_that_are_no_archive_are_told_apart)
{
    auto const plain = dir_ / "plain.txt";
    std::ofstream{ plain } << R"({"version":"10.0.0"})";
    // Turns the outcome into a number to compare: the code of an archive_open_error, or -1 when
    // nothing was thrown. Other exceptions pass through and fail the test.
    auto const code_of = [](auto&& read) {
        try {
            read();
        } catch (zan::util::archive_open_error const& e) {
            return e.code();
        }
        return -1;
    };
    EXPECT_EQ(code_of([&] { read_from_archive(plain, "x", any_size); }), ZIP_ER_NOZIP);
    EXPECT_EQ(code_of([&] { read_from_archive_buffer("not a zip", "x", any_size); }), ZIP_ER_NOZIP);
    EXPECT_EQ(code_of([&] { read_from_archive(dir_ / "absent.zip", "x", any_size); }),
              ZIP_ER_NOENT);
    // A missing entry is the archive's own error, not an opening one.
    try {
        // The handler for archive_open_error must stay first: it is a std::runtime_error too, so
        // the general handler would swallow it and the test would pass wrongly.
        read_from_archive(zip_path_, "missing", any_size);
        // Reached only if the missing entry raised no error at all.
        ADD_FAILURE();
    } catch (zan::util::archive_open_error const&) {
        ADD_FAILURE() << "reported as unopenable";
    } catch (std::runtime_error const&) {
    }
}
