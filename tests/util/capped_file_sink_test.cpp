#include "util/capped_file_sink.hpp"

#include "tests/support/file_bytes.hpp"
#include "tests/support/file_size_limit.hpp"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zan::test::read_file;

namespace {

class capped_file_sink_test : public testing::Test
{
  protected:
    capped_file_sink_test()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-log-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    ~capped_file_sink_test() override { fs::remove_all(dir_); }

    // A logger writing the bare text of each line through a sink capped at
    // `cap` bytes, reporting its failures into `failures`.
    std::shared_ptr<spdlog::logger> logger(std::size_t cap)
    {
        auto sink = std::make_shared<zan::util::capped_file_sink>(file(), previous(), cap);
        auto made = std::make_shared<spdlog::logger>("", sink);
        made->set_pattern("%v");
        made->set_error_handler([this](std::string const& text) { failures.push_back(text); });
        return made;
    }

    fs::path file() const { return dir_ / "log.txt"; }
    fs::path previous() const { return dir_ / "log.1.txt"; }

    // Line `n`: its number and filling, 100 bytes with the line end.
    static std::string line(int n)
    {
        auto text = std::to_string(n);
        return text + std::string(99 - text.size(), '.') + "\n";
    }
    static std::string lines(int from, int to)
    {
        std::string text;
        for (int n = from; n < to; ++n)
            text += line(n);
        return text;
    }
    static void log_lines(spdlog::logger& to, int from, int to_line)
    {
        for (int n = from; n < to_line; ++n) {
            auto const text = line(n);
            to.info("{}", text.substr(0, text.size() - 1));
        }
    }

    std::vector<std::string> failures;

  private:
    fs::path dir_;
};

TEST_F(capped_file_sink_test, starts_empty_and_keeps_the_newest_lines_within_twice_the_cap)
{
    std::ofstream{ file() } << "a run before\n";
    std::ofstream{ previous() } << "a run before that\n";
    auto log = logger(1000);
    EXPECT_EQ(read_file(file()), "");
    EXPECT_FALSE(fs::exists(previous()));

    struct stat at_start;
    ASSERT_EQ(::stat(file().c_str(), &at_start), 0);
    // Ten lines fill the cap; each further ten start it over.
    log_lines(*log, 0, 10);
    EXPECT_EQ(read_file(file()), lines(0, 10));
    EXPECT_FALSE(fs::exists(previous()));
    log_lines(*log, 10, 25);
    EXPECT_EQ(read_file(file()), lines(20, 25));
    EXPECT_EQ(read_file(previous()), lines(10, 20));

    // The same file throughout: a lock on it stays with the name.
    struct stat after;
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, at_start.st_ino);
    EXPECT_TRUE(failures.empty());
}

// A size limit below the cap fails the writes past it, each reported; the
// lines still count, so the file starts over once they pass the cap.
TEST_F(capped_file_sink_test, a_size_limit_below_the_cap_fails_lines_until_it_starts_over)
{
    auto log = logger(1000);
    {
        zan::test::file_size_limit const limit{ 450 };
        log_lines(*log, 0, 12);
    }
    ASSERT_EQ(failures.size(), 6u) << "lines 4 to 9";
    EXPECT_NE(failures[0].find("Failed writing to file " + file().string()), std::string::npos)
      << failures[0];
    EXPECT_NE(failures[0].find("File too large"), std::string::npos) << failures[0];
    EXPECT_EQ(read_file(previous()), lines(0, 4) + line(4).substr(0, 50));
    EXPECT_EQ(read_file(file()), lines(10, 12));
}

TEST_F(capped_file_sink_test, an_unwritable_place_fails_with_the_logging_error)
{
    std::ofstream{ file().parent_path() / "plain" } << "a file, not a folder";
    EXPECT_THROW(
      (zan::util::capped_file_sink{ file().parent_path() / "plain" / "log.txt", previous(), 1000 }),
      spdlog::spdlog_ex);
}

} // namespace
