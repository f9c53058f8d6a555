/*
 * Exercises an archive that gathers entries after open() and writes them in close(). Successful
 * closes are checked by reading the entries back or by the progress they report. Where a close
 * fails, is cancelled or never comes, the tests look at what is left on disk. The error text is
 * read after the failed close.
 */
#include "lib/zip/archive.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/zip_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zan::test::read_bytes;
using zan::test::temp_folder;

namespace {

auto shared(std::string text)
{
    // Shared ownership lets the bytes outlive the caller's temporary string.
    return std::make_shared<std::string const>(std::move(text));
}

struct recording_listener : zan::zip::progress_listener
{
    std::vector<double> reports;
    int cancel_after = -1; // reports before asking to stop; -1 never

    void progression(double fraction) override { reports.push_back(fraction); }
    int cancel() override
    {
        // The comparison is strict: with cancel_after = 1 the answer stays 0 after the first
        // report and turns to 1 once a second one has been recorded.
        return cancel_after >= 0 && static_cast<int>(reports.size()) > cancel_after ? 1 : 0;
    }
};

// A big incompressible entry, so that writing reports many steps.
std::string noise(std::size_t size)
{
    std::string out(size, '\0');
    // The starting value must not be zero, because the shifts and xors below would then yield
    // zeros for ever. Being fixed, it gives the same bytes on each run.
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return out;
}

} // namespace

TEST(zip_archive, entries_are_written_on_close_with_their_directories)
{
    temp_folder folder;
    auto const path = folder.path() / "song.zip";
    auto const audio = folder.path() / "kick.wav";
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // they are read back below.
    std::ofstream{ audio, std::ios::binary } << "RIFF....WAVE";
    auto const kick = read_bytes(audio.string());

    zan::zip::archive a{ path };
    a.open();
    EXPECT_TRUE(a.add_data("a/b/c.txt", shared("first")));
    EXPECT_TRUE(a.add_file("a/kick.wav", audio));
    EXPECT_TRUE(a.add_data("a/b/c.txt", shared("second"))); // replaces
    EXPECT_TRUE(a.add_data("top", shared("")));
    EXPECT_FALSE(fs::exists(path)); // nothing before the close
    EXPECT_EQ(a.close(), 0);
    EXPECT_FALSE(a.is_open());

    using entry = std::pair<std::string, std::string>;
    // Neither "a/" nor "a/b/" was added by hand; they come from the entry names, and "a/" is
    // listed once although two files lie below it. The replaced entry also appears once, with its
    // second content.
    EXPECT_THAT(zan::test::zip_entries(path),
                testing::ElementsAre(entry{ "a/", "" },
                                     entry{ "a/b/", "" },
                                     entry{ "a/b/c.txt", "second" },
                                     entry{ "a/kick.wav", kick },
                                     entry{ "top", "" }));
}

TEST(zip_archive, an_archive_never_closed_writes_nothing)
{
    temp_folder folder;
    auto const path = folder.path() / "song.zip";
    zan::test::write_zip(path, { { "old", "bytes" } });
    auto const old = read_bytes(path.string());
    {
        // This archive goes out of scope while still open, and its destructor must drop the entry
        // rather than write it.
        zan::zip::archive a{ path };
        a.open();
        a.add_data("new", shared("bytes"));
    }
    {
        zan::zip::archive a{ path };
        a.open();
        a.add_data("new", shared("bytes"));
        a.discard();
    }
    EXPECT_EQ(read_bytes(path.string()), old);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{ "song.zip" });
}

TEST(zip_archive, writing_reports_progress_from_zero_to_one)
{
    temp_folder folder;
    recording_listener listener;
    zan::zip::archive a{ folder.path() / "song.zip" };
    a.open();
    // The archive gets a plain pointer, so the listener is declared before it and outlives it.
    a.set_listener(&listener);
    a.set_progress_precision(0.01);
    a.add_data("noise", shared(noise(4 << 20)));
    ASSERT_EQ(a.close(), 0);
    ASSERT_GE(listener.reports.size(), 3u);
    EXPECT_EQ(listener.reports.front(), 0.0);
    EXPECT_EQ(listener.reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(listener.reports.begin(), listener.reports.end()));
    // The last step is left out, since the closing 1.0 may follow its predecessor by less than the
    // precision. The small tolerance absorbs rounding in the subtraction.
    for (std::size_t i = 1; i + 1 < listener.reports.size(); ++i)
        EXPECT_GE(listener.reports[i] - listener.reports[i - 1], 0.01 - 1e-9);
}

TEST(zip_archive, a_cancelled_or_failed_close_keeps_the_old_file_and_no_temporary)
{
    temp_folder folder;
    auto const path = folder.path() / "song.zip";
    zan::test::write_zip(path, { { "old", "bytes" } });
    auto const old = read_bytes(path.string());

    recording_listener listener;
    listener.cancel_after = 1;
    zan::zip::archive cancelled{ path };
    cancelled.open();
    cancelled.set_listener(&listener);
    cancelled.add_data("noise", shared(noise(4 << 20)));
    EXPECT_EQ(cancelled.close(), ZIP_ER_CANCELLED);
    EXPECT_EQ(cancelled.error_text(), "Operation cancelled");
    EXPECT_FALSE(cancelled.is_open());

    // A file that went away after it was added fails the close.
    auto const gone = folder.path() / "gone.wav";
    std::ofstream{ gone, std::ios::binary } << "RIFF....WAVE";
    zan::zip::archive failed{ path };
    failed.open();
    failed.add_data("new", shared("bytes"));
    failed.add_file("gone.wav", gone);
    // Adding the file succeeded while it existed. Its removal shows only in close(), which must
    // then give up the good entry "new" as well.
    fs::remove(gone);
    EXPECT_NE(failed.close(), 0);
    EXPECT_FALSE(failed.error_text().empty());

    EXPECT_EQ(read_bytes(path.string()), old);
    // The test removed gone.wav itself, so any other name in the folder would be a leftover of one
    // of the two closes.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{ "song.zip" });
}

TEST(zip_archive, a_missing_folder_fails_at_close_with_libzips_text)
{
    temp_folder folder;
    zan::zip::archive a{ folder.path() / "missing" / "song.zip" };
    // Opening below a folder that doesn't exist reports nothing. The failure comes when libzip
    // creates its temporary file beside the target, and the folder isn't made on the way.
    a.open();
    a.add_data("x", shared("y"));
    EXPECT_NE(a.close(), 0);
    EXPECT_THAT(a.error_text(), testing::StartsWith("Failure to create temporary file"));
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}
