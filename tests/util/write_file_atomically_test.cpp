/*
 * Checks against the real file system that a write puts the whole new content in place or, when it
 * fails, leaves the old file and its folder as they were. Each fixture test works in a fresh
 * folder and mostly compares file bytes and the full list of names, where a leftover temporary
 * shows up as an extra name. Failures are provoked with permissions, file size limits, link cycles
 * and child processes. Later tests cover the operations around the write: clearing abandoned
 * temporaries, naming new ones, renaming without replacing and creating a file from a stream.
 */
#include "util/write_file_atomically.hpp"

#include "tests/support/file_bytes.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/held_child.hpp"
#include "util/file_size_signal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;
using zan::test::read_file;
using zan::util::write_file_atomically;

namespace {

// Lists one level only, without following links. Names with a leading dot are included, which is
// what makes a forgotten temporary visible to the tests.
std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator{ dir })
        names.insert(entry.path().filename().string());
    return names;
}

fs::perms permissions(const fs::path& path)
{
    return fs::status(path).permissions();
}

// Gives each test its own folder and removes it afterwards, whether the test passed or not.
class write_file_atomically_test : public testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ can
        // be set only after the call.
        std::string pattern = (fs::temp_directory_path() / "zan-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions come back first: a test that made the folder read-only and stopped
        // early would otherwise leave one that remove_all cannot empty.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

TEST_F(write_file_atomically_test, creates_a_new_file_with_exactly_the_bytes)
{
    // The length is given because the literal holds a NUL: 11 bytes up to the line feed, the NUL,
    // then 6 more make 18. Without it the string would end at the NUL.
    std::string bytes{ "first line\n\0second", 18 };
    write_file_atomically(dir_ / "new.txt", bytes);
    EXPECT_EQ(read_file(dir_ / "new.txt"), bytes);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "new.txt" }));
}

TEST_F(write_file_atomically_test, new_file_gets_the_umask_default_permissions)
{
    // The umask belongs to the whole process, so it is fixed for this one write and then put back.
    // With 022, a file made with mode 0666 ends up as 0644.
    auto old_mask = ::umask(022);
    write_file_atomically(dir_ / "new.txt", std::string_view{ "x" });
    ::umask(old_mask);
    EXPECT_EQ(permissions(dir_ / "new.txt"),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(write_file_atomically_test, replaces_a_longer_file_and_keeps_its_permission_bits)
{
    auto target = dir_ / "settings.json";
    // The old content is longer than the new, so a write over it in place without truncation would
    // leave a tail of a's.
    zan::test::write_file(target, std::string(5000, 'a'));
    // These bits are 0641. A plain new file gets no execute bit, so the mode can only match if it
    // was carried over from the old file.
    auto bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_exec;
    fs::permissions(target, bits);

    write_file_atomically(target, std::string_view{ "short" });

    EXPECT_EQ(read_file(target), "short");
    EXPECT_EQ(permissions(target), bits);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "settings.json" }));
}

TEST_F(write_file_atomically_test, byte_span_and_empty_content)
{
    std::vector<std::byte> bytes{ std::byte{ 0 }, std::byte{ 0xff }, std::byte{ 0x7f } };
    write_file_atomically(dir_ / "raw", std::span<const std::byte>{ bytes });
    EXPECT_EQ(read_file(dir_ / "raw"), std::string("\0\xff\x7f", 3));

    // Empty content is a write like any other: the file stays and its length drops from 3 to 0.
    write_file_atomically(dir_ / "raw", std::string_view{});
    EXPECT_TRUE(fs::exists(dir_ / "raw"));
    EXPECT_EQ(fs::file_size(dir_ / "raw"), 0u);
}

TEST_F(write_file_atomically_test, writes_through_a_symbolic_link_to_its_target)
{
    fs::create_directory(dir_ / "real");
    auto real = dir_ / "real" / "doc.txt";
    zan::test::write_file(real, "old");
    // A relative link, through a second link: both stay links.
    fs::create_symlink("real/doc.txt", dir_ / "link1");
    // The outer link is absolute and the inner one relative, so the inner target has to be
    // resolved from the folder of the link, not from the working directory.
    fs::create_symlink(dir_ / "link1", dir_ / "link2");

    write_file_atomically(dir_ / "link2", std::string_view{ "new" });

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link1")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link2")));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(names_in(dir_ / "real"), (std::set<std::string>{ "doc.txt" }));
}

TEST_F(write_file_atomically_test, a_dangling_link_creates_its_target)
{
    // The relative target counts from the folder of the link, so the new file appears beside it.
    fs::create_symlink("later.txt", dir_ / "link");
    write_file_atomically(dir_ / "link", std::string_view{ "made" });
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link")));
    EXPECT_EQ(read_file(dir_ / "later.txt"), "made");
}

TEST_F(write_file_atomically_test, a_link_cycle_fails_naming_the_path)
{
    // Each link points to the other, so following them never reaches a file. The listing at the
    // end still works because it reads names without following them.
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    auto target = dir_ / "a";
    EXPECT_THAT([&] { write_file_atomically(target, std::string_view{ "x" }); },
                ThrowsMessage<std::runtime_error>(HasSubstr(target.string())));
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "a", "b" }));
}

TEST_F(write_file_atomically_test, a_missing_folder_fails_and_creates_nothing)
{
    auto target = dir_ / "missing" / "file.txt";
    EXPECT_THAT([&] { write_file_atomically(target, std::string_view{ "x" }); },
                ThrowsMessage<std::runtime_error>(
                  AllOf(HasSubstr(target.string()), HasSubstr("No such file or directory"))));
    EXPECT_TRUE(names_in(dir_).empty());
}

// Run in a child process that, when the tests run as the super-user, drops
// to an unprivileged user first: permissions do not bind the super-user.
TEST_F(write_file_atomically_test, a_read_only_folder_fails_and_keeps_the_old_file)
{
    auto target = dir_ / "doc.txt";
    zan::test::write_file(target, "old");
    // The mode is 0555: the old file can still be reached, but no name can be added to or removed
    // from the folder.
    fs::permissions(dir_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path. Returning would run the rest of the test a
    // second time, including the TearDown that deletes the folder the parent still checks.
    if (child == 0) {
        // The group is dropped before the user, because after setuid the process no longer has the
        // right to change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        try {
            write_file_atomically(target, std::string_view{ "new" });
        } catch (const std::runtime_error& e) {
            ::_exit(std::string{ e.what() }.find(target.string()) != std::string::npos ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: could not drop privileges, 3: wrong message, 4: no failure";
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "doc.txt" }));
}

// Fails after the temporary file exists: it must go again.
TEST_F(write_file_atomically_test, a_folder_in_the_way_fails_and_leaves_no_temporary_file)
{
    // A file cannot be renamed over a folder, so the failure comes only at the last step, after
    // the content has been written.
    fs::create_directory(dir_ / "doc.txt");
    auto target = dir_ / "doc.txt";
    EXPECT_THAT([&] { write_file_atomically(target, std::string_view{ "new" }); },
                ThrowsMessage<std::runtime_error>(HasSubstr(target.string())));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "doc.txt" }));
}

TEST_F(write_file_atomically_test, a_full_disk_keeps_the_old_file_and_no_temporary_file)
{
    auto target = dir_ / "take.wav";
    auto old = std::string(100, 'o');
    zan::test::write_file(target, old);
    {
        // The limit stands in for a full disk: the write breaks off after 4096 of its 10000 bytes.
        // The inner block confines it to the one write that has to fail.
        zan::test::file_size_limit limit{ 4096 };
        EXPECT_THAT([&] { write_file_atomically(target, std::string(10000, 'n')); },
                    ThrowsMessage<std::runtime_error>(
                      AllOf(HasSubstr(target.string()), HasSubstr("File too large"))));
    }
    EXPECT_EQ(read_file(target), old);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "take.wav" }));
}

// Runs `write` in a child with the file size limit at 64 KiB, started as
// the program starts: SIGXFSZ, at its default a process writing past the
// limit ends, is ignored. Exits 0 when it failed with "File too large".
int exit_code_of_oversized_write(const std::function<void()>& write)
{
    auto child = ::fork();
    if (child == 0) {
        // A child inherits ignored signals. Setting the default first makes sure that it is the
        // next call, and not the parent's setting, that keeps the child alive.
        std::signal(SIGXFSZ, SIG_DFL);
        zan::util::ignore_file_size_signal();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, which needs no privilege; the hard limit stays as it was
        // read.
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write();
        } catch (const std::runtime_error& e) {
            ::_exit(std::string{ e.what() }.find("File too large") != std::string::npos ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal is moved above 128 to keep it apart from the exit codes 0, 3 and 4:
    // SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(write_file_atomically_test, past_the_file_size_limit_only_the_write_fails)
{
    auto target = dir_ / "song";
    zan::test::write_file(target, "old");
    EXPECT_EQ(exit_code_of_oversized_write(
                [&] { write_file_atomically(target, std::string(200 * 1024, 'n')); }),
              0)
      << "3: wrong message, 4: no failure, above 128: killed by that signal";
    // The same limit for the stream variant: the lambda never looks at the state of the stream,
    // yet the failed write must still come out as an exception.
    EXPECT_EQ(exit_code_of_oversized_write([&] {
                  zan::util::create_file_atomically(
                    dir_ / "copy", [](std::ostream& out) { out << std::string(200 * 1024, 'x'); });
              }),
              0);
    // The children worked in this same folder, so the parent sees here whatever they left behind.
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "song" }));
}

// Sets the modification time `minutes` back from now.
void age_by(const fs::path& path, int minutes)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes{ minutes });
}

// Every write first clears its folder of the temporaries no running writer
// holds, files and folders with all they hold, however young and whatever
// their names; nothing of another shape, no link, no live writer's.
TEST_F(write_file_atomically_test, a_write_removes_the_temporaries_no_running_writer_holds)
{
    // One entry to plant before the write: its name, its kind, its age in minutes and whether the
    // clean-up should take it.
    struct row
    {
        std::string name;
        bool folder;
        int minutes;
        bool removed;
    };
    // The shape that goes is a dot, a stem, ".tmp-" and exactly eight lower-case hex digits. The
    // rows that stay miss it by one point each: seven or nine digits, capitals, a g, no leading
    // dot or no stem; "notes.txt" has nothing of it. Ages of 0 and 90 minutes are mixed to show
    // that age plays no part.
    std::vector<row> const rows{
        { ".song.tmp-0123abcd", false, 0, true },       { ".song.tmp-ffffffff", false, 90, true },
        { ".render.wav.tmp-0123abcd", false, 0, true }, { ".song.zip.tmp-0123abcd", true, 0, true },
        { ".collected.tmp-00000000", true, 90, true },  { ".song.tmp-0123abc", false, 90, false },
        { ".song.tmp-0123abcde", false, 90, false },    { ".song.tmp-0123ABCD", false, 90, false },
        { ".song.tmp-0123abcg", false, 90, false },     { "song.tmp-0123abcd", false, 90, false },
        { ".tmp-0123abcd", false, 90, false },          { "notes.txt", false, 90, false },
    };
    // What live writers of this process hold, made first: making them clears
    // the folder too.
    auto const live = zan::util::create_temporary_file_beside(dir_ / "take.wav");
    auto const live_folder = zan::util::create_temporary_folder_beside(dir_ / "out.zip");
    zan::test::write_file(live_folder / "part", "being written");
    for (auto const& r : rows) {
        if (r.folder) {
            // The file sits two levels down, so removing the folder has to be recursive.
            fs::create_directories(dir_ / r.name / "inner");
            zan::test::write_file(dir_ / r.name / "inner" / "part", "left");
        } else {
            zan::test::write_file(dir_ / r.name, "left");
        }
        // The age is set last, because creating something inside a folder renews that folder's
        // modification time.
        age_by(dir_ / r.name, r.minutes);
    }
    // A link of the pattern stays, and so does what it points to.
    fs::create_directories(dir_ / "kept");
    zan::test::write_file(dir_ / "kept" / "file", "keep");
    fs::create_directory_symlink(dir_ / "kept", dir_ / ".link.tmp-00000002");
    // "song" is listed although nothing has made it yet: the write below does.
    std::set<std::string> expected{ "song",
                                    "kept",
                                    ".link.tmp-00000002",
                                    live.path.filename().string(),
                                    live_folder.filename().string() };
    // Another user's file is never this program's.
    if (::geteuid() == 0) {
        // Only the super-user can give a file away, so this case is left out for other users.
        zan::test::write_file(dir_ / ".theirs.tmp-0123abcd", "theirs");
        ASSERT_EQ(::chown((dir_ / ".theirs.tmp-0123abcd").c_str(), 65534, 65534), 0);
        expected.insert(".theirs.tmp-0123abcd");
    }

    write_file_atomically(dir_ / "song", std::string_view{ "new" });

    for (auto const& r : rows)
        if (!r.removed)
            expected.insert(r.name);
    EXPECT_EQ(names_in(dir_), expected);
    EXPECT_EQ(read_file(dir_ / "kept" / "file"), "keep");
    EXPECT_EQ(read_file(dir_ / "song"), "new");
    ::close(live.fd);
    // A folder that does not exist counts as nothing to remove rather than as an error.
    EXPECT_EQ(zan::util::remove_abandoned_temporaries(dir_ / "missing"), 0u);
}

// A clean-up running beside writes in their folder never takes a write's
// new temporary for abandoned between its making and its lock.
TEST_F(write_file_atomically_test, clean_ups_beside_running_writes_never_fail_them)
{
    // Shared by both threads, hence atomic; the cleaning loop runs until it turns false.
    std::atomic<bool> writing{ true };
    std::thread cleaning{ [&] {
        while (writing)
            zan::util::remove_abandoned_temporaries(dir_);
    } };
    for (int i = 0; i < 300; ++i) {
        // Catching here also protects the thread: an exception leaving the test before join would
        // destroy a joinable std::thread, which calls std::terminate.
        try {
            write_file_atomically(dir_ / "song", std::string_view{ "new" });
            // Temporary folders go through the same race. Nothing renames this one into place, so
            // it is removed by hand to keep the final listing down to "song".
            fs::remove_all(zan::util::create_temporary_folder_beside(dir_ / "out.zip"));
        } catch (std::runtime_error const& e) {
            ADD_FAILURE() << e.what();
        }
    }
    writing = false;
    // The cleaning thread must have ended before the folder is listed and later deleted.
    cleaning.join();
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "song" }));
}

TEST_F(write_file_atomically_test, stale_temporaries_go_for_the_given_names_and_age)
{
    for (const char* name : { ".a.tmp-00000001", ".b.tmp-00000002", ".c.tmp-00000003" }) {
        zan::test::write_file(dir_ / name, "left");
        age_by(dir_ / name, 90);
    }
    zan::test::write_file(dir_ / ".a.tmp-00000004", "recent");
    age_by(dir_ / ".a.tmp-00000004", 30);
    const std::vector<std::string> names{ "a", "b" };
    // Two go, the 90-minute files of a and b. The one of c is as old but its name was not asked
    // for, and the second one of a is only 30 minutes old, under the limit of one hour.
    EXPECT_EQ(zan::util::remove_stale_temporaries(dir_, names, std::chrono::hours{ 1 }), 2u);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ ".c.tmp-00000003", ".a.tmp-00000004" }));
    // A folder that cannot be read removes nothing and does not fail.
    EXPECT_EQ(
      zan::util::remove_stale_temporaries(dir_ / "missing", names, std::chrono::seconds{ 0 }), 0u);
}

// A file name takes 255 bytes; the temporary's takes 14 more than its
// target's, so a long name gives only its first characters to it.
TEST_F(write_file_atomically_test, names_up_to_the_longest_a_folder_holds_are_written)
{
    std::string const e_acute = "\xc3\xa9"; // two bytes
    // The longest stem is 255 - 14 = 241 bytes: the a's just fit, while the b's lose one byte and
    // the c's 14. In the d's the two-byte character takes bytes 240 and 241, counted from 0, so a
    // cut after 241 bytes would split it and the stem has to end at 240.
    std::vector<std::string> names{ std::string(241, 'a'),
                                    std::string(242, 'b'),
                                    std::string(255, 'c'),
                                    // one across the cut of the temporary's stem
                                    std::string(240, 'd') + e_acute + std::string(13, 'd') };
    // A two-byte character right after the cut, and one before it.
    names.push_back(std::string(241, 'e') + e_acute + std::string(12, 'e'));
    // Here the character takes bytes 239 and 240, so it ends exactly at the cut and can stay
    // whole.
    names.push_back(std::string(239, 'f') + e_acute + std::string(14, 'f'));
    for (auto const& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        auto const target = dir_ / name;
        write_file_atomically(target, std::string_view{ "first" });
        // The second write meets an existing file, so each name is tried both as a new target and
        // as one to replace.
        write_file_atomically(target, std::string_view{ "second" });
        EXPECT_EQ(read_file(target), "second");
        // The first 250 bytes plus ".new" make at most 254, so the name stays within the limit.
        EXPECT_TRUE(zan::util::create_file_atomically(dir_ / (name.substr(0, 250) + ".new"),
                                                      [](std::ostream& out) { out << "x"; }));
        // The temporary's name fits, and names the target's start.
        auto const temporary = zan::util::temporary_path_beside(target).filename().string();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.substr(1, 200), name.substr(0, 200));
        // The ending has 13 characters: five for ".tmp-" and eight digits.
        EXPECT_TRUE(std::regex_match(temporary.substr(temporary.size() - 13),
                                     std::regex{ R"(\.tmp-[0-9a-f]{8})" }))
          << temporary;
        // Cut before a whole character, never inside one.
        auto const stem = temporary.substr(1, temporary.size() - 14);
        EXPECT_TRUE(name.starts_with(stem));
        // In UTF-8 the bytes after the first of a character have 10 as their top bits, so such a
        // byte right after the stem would mean a cut inside a character. When the stem is the
        // whole name, this reads the terminating NUL, which is allowed.
        EXPECT_NE(static_cast<unsigned char>(name[stem.size()]) & 0xC0, 0x80) << stem.size();
        // A leftover of that name goes with the next write, as any other.
        zan::test::write_file(dir_ / temporary, "left");
        fs::last_write_time(dir_ / temporary,
                            fs::file_time_type::clock::now() - std::chrono::minutes{ 2 });
        write_file_atomically(target, std::string_view{ "third" });
        EXPECT_FALSE(fs::exists(dir_ / temporary));
        // Starts the next name with an empty folder.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

TEST_F(write_file_atomically_test, a_rename_never_replaces)
{
    zan::test::write_file(dir_ / "from", "from");
    zan::test::write_file(dir_ / "taken", "taken");
    // A taken name is reported as false, not as an exception, and the source stays where it is:
    // the rename to "free" below still needs it.
    EXPECT_FALSE(zan::util::rename_without_replacing(dir_ / "from", dir_ / "taken"));
    EXPECT_EQ(read_file(dir_ / "taken"), "taken");
    EXPECT_TRUE(zan::util::rename_without_replacing(dir_ / "from", dir_ / "free"));
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "free", "taken" }));
    EXPECT_EQ(read_file(dir_ / "free"), "from");
    // A missing source is an error and throws. The message is expected to name the destination,
    // not the source.
    EXPECT_THAT([&] { zan::util::rename_without_replacing(dir_ / "gone", dir_ / "other"); },
                ThrowsMessage<std::runtime_error>(HasSubstr((dir_ / "other").string())));
}

TEST_F(write_file_atomically_test, create_makes_a_new_file_from_the_stream)
{
    auto big = std::string(200 * 1024, 'b'); // more than one buffer of the writer
    EXPECT_TRUE(zan::util::create_file_atomically(dir_ / "copy.wav", [&](std::ostream& out) {
        out << "head";
        out.write(big.data(), static_cast<std::streamsize>(big.size()));
    }));
    EXPECT_EQ(read_file(dir_ / "copy.wav"), "head" + big);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "copy.wav" }));
}

TEST_F(write_file_atomically_test, create_never_replaces_a_file_or_a_link)
{
    zan::test::write_file(dir_ / "taken.wav", "old");
    // The link points to nothing, so a check that follows links would call the name free.
    fs::create_symlink("nowhere", dir_ / "link.wav");
    bool produced = false;
    // Records whether it was called: for a taken name the refusal must come before any content is
    // produced.
    auto produce = [&](std::ostream& out) {
        produced = true;
        out << "new";
    };
    EXPECT_FALSE(zan::util::create_file_atomically(dir_ / "taken.wav", produce));
    EXPECT_FALSE(zan::util::create_file_atomically(dir_ / "link.wav", produce));
    EXPECT_FALSE(produced);
    EXPECT_EQ(read_file(dir_ / "taken.wav"), "old");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "taken.wav", "link.wav" }));
}

TEST_F(write_file_atomically_test, create_loses_the_race_to_a_file_made_meanwhile)
{
    auto target = dir_ / "raced.wav";
    // The callback makes the target itself, after the name was found free and before the new file
    // is put in place. Only a last step that refuses to replace can notice this, and the earlier
    // file wins.
    EXPECT_FALSE(zan::util::create_file_atomically(target, [&](std::ostream& out) {
        zan::test::write_file(target, "first");
        out << "second";
    }));
    EXPECT_EQ(read_file(target), "first");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "raced.wav" }));
}

TEST_F(write_file_atomically_test, create_failures_leave_nothing)
{
    auto target = dir_ / "copy.wav";
    EXPECT_THAT(
      [&] {
          // An exception from the callback comes out with its message unchanged, without the path
          // added, and the part already written goes away.
          zan::util::create_file_atomically(target, [](std::ostream& out) {
              out << "partial";
              throw std::runtime_error{ "source vanished" };
          });
      },
      ThrowsMessage<std::runtime_error>("source vanished"));
    EXPECT_TRUE(names_in(dir_).empty());

    {
        // A write cut off by the limit, here 4096 of 100000 bytes, must end in an exception and
        // not in a shortened file.
        zan::test::file_size_limit limit{ 4096 };
        EXPECT_THAT(
          [&] {
              zan::util::create_file_atomically(
                target, [](std::ostream& out) { out << std::string(100000, 'x'); });
          },
          ThrowsMessage<std::runtime_error>(
            AllOf(HasSubstr(target.string()), HasSubstr("File too large"))));
    }
    EXPECT_TRUE(names_in(dir_).empty());
}

} // namespace

// A writer killed midway leaves its temporary; the next write beside it
// removes it however young, and never one whose writer still runs.
TEST_F(write_file_atomically_test, a_killed_writers_temporary_goes_with_the_next_write_beside_it)
{
    // Looks only at names starting with ".song.", so what the writes to "other" make does not
    // count.
    auto const temporaries = [&] {
        std::set<std::string> found;
        for (auto const& name : names_in(dir_))
            if (name.starts_with(".song."))
                found.insert(name);
        return found;
    };
    std::optional<zan::test::held_child> writer;
    writer.emplace([&](auto const& hold) {
        write_file_atomically(dir_ / "song", [&](std::ostream& out) {
            out << std::string(200 * 1024, 'x');
            // Pushes the bytes out of the stream before the child is held, so the parent finds a
            // writer stopped in the middle of its work.
            out.flush();
            hold();
        });
    });
    ASSERT_TRUE(writer->held()) << "the child writes";
    auto const left = temporaries();
    ASSERT_EQ(left.size(), 1u);

    // The target does not matter here: the write is made for the clean-up of the folder that comes
    // with it, first while the child lives and again after its death.
    write_file_atomically(dir_ / "other", std::string_view{ "beside" });
    EXPECT_EQ(temporaries(), left) << "its writer still runs";
    writer.reset(); // killed
    // The death of the writer removes nothing by itself; the temporary stays until the next write.
    EXPECT_EQ(temporaries(), left);
    write_file_atomically(dir_ / "other", std::string_view{ "beside" });
    EXPECT_TRUE(temporaries().empty());
    // "song" is absent, because its writer was killed before the content could be put in place.
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{ "other" }));
}
