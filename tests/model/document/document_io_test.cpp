/*
 * Checks loading and saving of documents against real files: plain ones, zip bundles, raw bytes
 * and text in memory. Each fixture test works in a fresh root holding D, where documents are
 * saved, and T, which plays the folder of temporary recordings; helpers put an audio path into a
 * document and read it back. Failures are compared by message, and where a save must leave no
 * traces the old file and the folder are checked afterwards. Two tests save from other processes,
 * one killed midway and one without privileges. The last test holds file loads to the outcome of
 * loading the same text from memory.
 */
#include "model/document/document_io.hpp"

#include "model/document/v10_mapping.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sanitized.hpp"
#include "tests/support/unprivileged.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/build_info.hpp"
#include "util/write_file_atomically.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zan;
using namespace zan::model;
namespace fs = std::filesystem;
using zan::test::error_of;

namespace {

// Puts n into the first half of the id, so different numbers give different ids and a test can
// look up the file it stored without keeping the id.
audio_file_id file_id(int n)
{
    return audio_file_id{ util::uuid{ { static_cast<std::uint64_t>(n), 0 } } };
}

std::string read_file(fs::path const& p)
{
    std::ifstream in{ p, std::ios::binary };
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(fs::path const& p, std::string const& bytes)
{
    std::ofstream{ p, std::ios::binary } << bytes;
}

// The smallest text with a version: 2.0.0 becomes {"version": "2.0.0"}, with the other members
// left out.
std::string with_version(std::string const& version)
{
    return R"({"version": ")" + version + R"("})";
}

class document_io : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable buffer, which is then read
        // as the real folder name.
        std::string pattern = (fs::temp_directory_path() / "zan-io-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The temporary directory may be reached through a symbolic link. Resolving it here lets
        // later string comparisons hold, as paths built from the current directory can come back
        // resolved.
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "D");
        fs::create_directories(root_ / "T");
        song_ = root_ / "D" / "song";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    document_t with_file(fs::path const& p, int n = 1) const
    {
        document_t d;
        d.arrangement.audio_files =
          d.arrangement.audio_files.set(file_id(n), local_file_path{ p.string() });
        return d;
    }
    // std::get throws when the stored path is of another kind, so a comparison through this also
    // asserts that the file is still a local one.
    static std::string path_of(document_t const& d, int n = 1)
    {
        return std::get<local_file_path>(d.arrangement.audio_files.at(file_id(n)).as_variant())
          .path;
    }
    std::vector<std::string> temporary() const { return { (root_ / "T").string() }; }

    fs::path root_;
    fs::path song_;
};

} // namespace

TEST_F(document_io, versions_are_dispatched_on_the_major_number)
{
    EXPECT_EQ(error_of([] { load_document_text(with_version("11.0.0")); }),
              "document uses a newer version of the format");
    EXPECT_EQ(error_of([] { load_document_text(with_version("0.0.0")); }),
              "invalid document version");
    EXPECT_EQ(error_of([] { load_document_text(with_version("-1.0.0")); }),
              "invalid document version");
    EXPECT_EQ(load_document_text(with_version("2.0.0")).version, (format::version{ 2, 0, 0 }));
    EXPECT_EQ(error_of<std::exception>([] { load_document_text("{}"); }),
              "JSON Parsing failed - provided NVP (version) not found");
    // The major number alone is judged: 10.4.2 loads although the current version is 10.0.0, while
    // 11 is refused as newer and 0 and -1 as invalid.
    EXPECT_EQ(load_document_text(with_version("10.4.2")).version, (format::version{ 10, 4, 2 }));

    // Loading keeps the declared version until a save stamps the current one.
    write_file(song_, with_version("10.4.2"));
    auto const loaded = load_document(song_.string(), document_location_none{});
    EXPECT_EQ(loaded.version, (format::version{ 10, 4, 2 }));
    save_document(song_.string(), loaded, {}, document_location_none{});
    EXPECT_EQ(load_document(song_.string(), document_location_none{}).version,
              latest_document_version());
}

TEST_F(document_io, save_and_load_round_trip_with_relative_paths)
{
    fs::create_directories(root_ / "D" / "audio");
    auto const audio = root_ / "D" / "audio" / "a.wav";
    write_file(audio, "a");
    auto doc = with_file(audio);
    doc.arrangement.bpm = 133.0;

    auto const written = save_document(song_.string(), doc, temporary(), document_location_none{});
    // The audio does not lie below T, so no path had to change and the returned document equals
    // the input, absolute audio path included; the relative form exists in the saved text alone.
    EXPECT_EQ(written, doc);
    auto const text = read_file(song_);
    // The opening quote in the search matters: the absolute path ends in the same characters but
    // has a slash before them.
    EXPECT_NE(text.find("\"audio/a.wav\""), std::string::npos);
    EXPECT_NE(text.find(git_commit_hash()), std::string::npos);

    // A relative path is saved at its absolute place, its audio relative to that folder.
    auto const cwd = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before any check. Both
    // saves lie in D, which is why the two texts must be identical.
    fs::current_path(root_);
    save_document("D/other", doc, {}, document_location_none{});
    fs::current_path(cwd);
    EXPECT_EQ(read_file(root_ / "D" / "other"), text);

    auto const loaded = load_document(song_.string(), document_location_none{});
    EXPECT_EQ(loaded.arrangement, doc.arrangement);

    // The bundle entry text keeps the model's paths as they are.
    EXPECT_NE(save_document_content(doc).find(audio.string()), std::string::npos);
}

TEST_F(document_io, unopenable_and_oversized_inputs_say_so)
{
    auto const missing = root_ / "D" / "missing";
    EXPECT_EQ(error_of([&] { load_document(missing.string(), document_location_none{}); }),
              "cannot open document " + missing.string() + ": No such file or directory");
    // A sparse file: the size alone decides, before anything is read.
    auto const huge = root_ / "D" / "huge";
    write_file(huge, "");
    // The message below shows the limit: 268435457 is one byte more than 256 MiB, which is
    // 268435456.
    fs::resize_file(huge, max_document_bytes + 1);
    EXPECT_EQ(error_of([&] { load_document(huge.string(), document_location_none{}); }),
              "document too large: 268435457 bytes");
    // A folder is a read error, not a huge or empty document.
    auto const folder = root_ / "D";
    EXPECT_TRUE(error_of([&] {
                    load_document(folder.string(), document_location_none{});
                }).starts_with("cannot read document " + folder.string()));
}

TEST_F(document_io, bundles_load_from_their_entry_and_report_their_own_errors)
{
    auto const entry = save_document_content(with_file("audio/a.wav"));
    auto const bundle = root_ / "D" / "b.zip";
    zan::test::write_zip(bundle, { { "arrangement.zancomposer", entry } });

    // The given location is a URL, yet the expected path names the bundle: for a bundle, its own
    // path decides where relative audio belongs.
    auto const loaded = load_document(bundle.string(), document_location_url{ "https://x/y" });
    EXPECT_EQ(loaded.arrangement.audio_files.at(file_id(1)),
              (audio_file_path{ bundled_file_path{ bundle.string(), "audio/a.wav" } }));

    // A relative bundle path loads too.
    auto const cwd = fs::current_path();
    fs::current_path(root_);
    auto const relative = load_document("D/b.zip", document_location_none{});
    fs::current_path(cwd);
    EXPECT_EQ(relative.arrangement.audio_files.at(file_id(1)),
              (audio_file_path{ bundled_file_path{ bundle.string(), "audio/a.wav" } }));

    auto const empty = root_ / "D" / "e.zip";
    zan::test::write_zip(empty, { { "other", "x" } });
    EXPECT_EQ(error_of([&] { load_document(empty.string(), document_location_none{}); }),
              "arrangement.zancomposer doesn't exist in " + empty.string());

    // The entry's audio path itself names a file in another bundle. That is refused with a
    // std::logic_error, so the type is part of the check.
    auto const nested = root_ / "D" / "n.zip";
    zan::test::write_zip(
      nested,
      { { "arrangement.zancomposer", save_document_content(with_file("bundle:in.zip:a.wav")) } });
    EXPECT_EQ(
      error_of<std::logic_error>([&] { load_document(nested.string(), document_location_none{}); }),
      "bundle file should not contain nested bundled files");

    auto const newer = root_ / "D" / "v.zip";
    zan::test::write_zip(newer, { { "arrangement.zancomposer", with_version("11.0.0") } });
    EXPECT_EQ(error_of([&] { load_document(newer.string(), document_location_none{}); }),
              "document uses a newer version of the format");

    // Forged headers: an entry declaring more than a document may hold is
    // refused unread, one declaring less is not read past it, and a
    // directory listing more entries than it holds is a read error; none
    // is taken for a plain document.
    auto const forged = [&](std::string const& name, auto&& forge) {
        // Starts from the good bundle each time, so a case differs from a working file only in the
        // fields that forge patches.
        auto bytes = read_file(bundle);
        forge(bytes);
        auto const path = root_ / "D" / name;
        write_file(path, bytes);
        return error_of([&] { load_document(path.string(), document_location_none{}); });
    };
    // Zip fields are little-endian: 0x80000000 is stored as 00 00 00 80. Four bytes must exist
    // from the given position on.
    auto const put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    auto const sizes = [&](std::uint32_t size) {
        return [&, size](std::string& bytes) {
            // The sizes in the local header (offset 22) and the directory (offset 24).
            put32(bytes, bytes.find("PK\3\4") + 22, size);
            // Both records declare the unpacked size and are changed together, so they still
            // agree. Finding the first signature is enough, as the bundle has one entry.
            put32(bytes, bytes.find("PK\1\2") + 24, size);
        };
    };
    EXPECT_EQ(forged("huge.zip", sizes(0x80000000u)),
              "arrangement.zancomposer in " + (root_ / "D" / "huge.zip").string() +
                " is too large");
    EXPECT_EQ(forged("short.zip", sizes(3)),
              "arrangement.zancomposer in " + (root_ / "D" / "short.zip").string() +
                " is too large");
    auto const damaged = forged("count.zip", [](std::string& bytes) {
        // The end record is searched from the back, where it sits. Bytes 8 and 10 are the low
        // bytes of its two entry counts, for this disk and in total; the high bytes are already 0.
        auto const end = bytes.rfind("PK\5\6");
        bytes[end + 8] = bytes[end + 10] = 2; // two entries, where one is listed
    });
    EXPECT_TRUE(damaged.starts_with("cannot read document " + (root_ / "D" / "count.zip").string()))
      << damaged;

    // From bytes.
    auto const bytes = read_file(bundle);
    EXPECT_EQ(load_document_from_bundle_content(bytes).arrangement.audio_files.at(file_id(1)),
              (audio_file_path{ bundled_file_path{ "", "audio/a.wav" } }));
    EXPECT_EQ(error_of([&] { load_document_from_bundle_content(read_file(empty)); }),
              "arrangement.zancomposer doesn't exist in archive");
}

TEST_F(document_io, failing_saves_leave_the_old_file_and_no_temporary)
{
    write_file(song_, "old bytes");
    auto bad_enum = document_t{};
    // The three saves fail at different stages: on converting an unknown enum value, on making
    // paths relative to a URL, and on writing past a size limit.
    bad_enum.editor.view.follow = static_cast<follow_mode>(9);
    EXPECT_EQ(
      error_of([&] { save_document(song_.string(), bad_enum, {}, document_location_none{}); }),
      "unknown enum value");
    EXPECT_EQ(error_of([&] {
                  save_document(song_.string(), {}, {}, document_location_url{ "https://h/s" });
              }),
              "relativize_file_paths: not implemented!");
    {
        // The limit ends with this block, so it does not touch the checks below. A 1000-byte title
        // cannot fit into 64 bytes; the exact error is left open, with "no error" meaning that
        // nothing was thrown.
        zan::test::file_size_limit limit{ 64 };
        auto big = document_t{};
        big.arrangement.meta.track_title = std::string(1000, 't');
        EXPECT_NE(
          error_of([&] { save_document(song_.string(), big, {}, document_location_none{}); }),
          "no error");
    }
    EXPECT_EQ(read_file(song_), "old bytes");
    // One entry means the old document alone; a forgotten temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator{ root_ / "D" }, fs::directory_iterator{}), 1);
}

TEST_F(document_io, recordings_are_copied_beside_the_document)
{
    auto const take = root_ / "T" / "take.wav";
    write_file(take, "take");
    fs::create_directories(root_ / "D" / "recordings");
    // A different file already has the name, so the copy has to move on to take_2.wav, and this
    // file must not be mistaken for the recording.
    write_file(root_ / "D" / "recordings" / "take.wav", "someone else's");

    auto const written = save_document(song_.string(), with_file(take), temporary(), {});
    auto const copy = root_ / "D" / "recordings" / "take_2.wav";
    EXPECT_EQ(path_of(written), copy.string());
    EXPECT_EQ(read_file(copy), "take");
    EXPECT_TRUE(fs::exists(take)); // callers may still hold the old path
    EXPECT_NE(read_file(song_).find("\"recordings/take_2.wav\""), std::string::npos);

    // Saving the same recording again reuses its copy; saving the written
    // document leaves the recording where it now is.
    EXPECT_EQ(path_of(save_document(song_.string(), with_file(take), temporary(), {})),
              copy.string());
    EXPECT_EQ(path_of(save_document(song_.string(), written, temporary(), {})), copy.string());
    EXPECT_FALSE(fs::exists(root_ / "D" / "recordings" / "take_3.wav"));
}

TEST_F(document_io, only_whole_folders_count_as_temporary)
{
    // Tx begins with the same characters as T, so a plain prefix comparison of strings would count
    // its files as temporary. An empty folder name must not match either.
    fs::create_directories(root_ / "Tx");
    auto const outside = root_ / "Tx" / "mine.wav";
    write_file(outside, "m");
    for (auto const& dir : { (root_ / "T").string(), std::string{} }) {
        auto const d =
          fix_temporary_recordings(with_file(outside), dir, document_location_file{ song_ });
        EXPECT_EQ(path_of(d), outside.string()) << dir;
    }
    // A trailing slash or dot steps still name the folder.
    auto const take = root_ / "T" / "a.wav";
    write_file(take, "a");
    auto const d = fix_temporary_recordings(
      with_file(take), (root_ / "T" / "." / "").string(), document_location_file{ song_ });
    EXPECT_EQ(path_of(d), (root_ / "D" / "recordings" / "a.wav").string());
}

namespace {

// A document large enough that a save takes a while, named by its title.
document_t titled(std::string const& title)
{
    document_t d;
    d.arrangement.meta.track_title = title;
    for (int n = 1; n <= 3000; ++n)
        d.arrangement.audio_files = d.arrangement.audio_files.set(
          file_id(n), local_file_path{ "/audio/" + title + std::to_string(n) + ".wav" });
    return d;
}

std::set<std::string> names_below(fs::path const& dir)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator{ dir })
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST_F(document_io, a_killed_save_leaves_old_or_new_and_a_later_save_clears_its_leftovers)
{
    auto const versions = std::array{ titled("old"), titled("new") };
    // A complete file must exist before the first kill, since a child may die before it has saved
    // anything.
    save_document(song_.string(), versions[0], {}, {});
    std::mt19937 engine{ std::random_device{}() };
    std::uniform_int_distribution<int> micros{ 0, 20000 };
    for (int round = 0; round < zan::test::repeats(10, 3); ++round) {
        auto const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                // Ends by being killed or through _exit, which skips exit handlers and keeps the
                // child from going on with the tests. The first save writes "new", then the two
                // alternate, so each one replaces the other.
                for (unsigned i = 1;; ++i)
                    save_document(song_.string(), versions[i % 2], {}, {});
            } catch (...) {
                ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds{ micros(engine) });
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been reaped by now, so nothing writes during this load. A half-written
        // file would throw here or show another title.
        auto const title = load_document(song_.string(), {}).arrangement.meta.track_title;
        EXPECT_TRUE(title == "old" || title == "new") << title;
    }

    // Whatever the kills left goes, however young; others stay.
    auto const folder = song_.parent_path();
    write_file(folder / ".song.tmp-0000abcd", "left");
    write_file(folder / "notes.txt", "mine");
    save_document(song_.string(), versions[0], {}, {});
    EXPECT_EQ(names_below(folder), (std::set<std::string>{ "song", "notes.txt" }));
    // A live writer's stays.
    auto const live = util::create_temporary_file_beside(song_);
    // The descriptor in live stays open across this save and is closed only at the end, which is
    // what makes the file a live writer's.
    save_document(song_.string(), versions[0], {}, {});
    EXPECT_EQ(names_below(folder),
              (std::set<std::string>{ "song", live.path.filename().string(), "notes.txt" }));
    ::close(live.fd);
}

// Permissions do not bind the super-user: the save runs in a child that
// drops to an unprivileged user first.
TEST_F(document_io, a_read_only_document_is_not_replaced)
{
    save_document(song_.string(), titled("old"), {}, {});
    auto const before = read_file(song_);
    fs::permissions(song_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // A save through a link is refused as well, and the message names the path it was given, not
    // the file behind it.
    fs::create_symlink(song_, root_ / "D" / "link");
    // The folder is open to all, so only the file's own bits protect it.
    fs::permissions(root_, fs::perms::all);
    fs::permissions(root_ / "D", fs::perms::all);
    for (auto const& target : { song_, root_ / "D" / "link" }) {
        auto const said =
          zan::test::said_as_nobody([&] { save_document(target.string(), titled("new"), {}, {}); });
        if (said == zan::test::no_unprivileged_user)
            GTEST_SKIP() << said;
        EXPECT_EQ(said, "document is read-only: " + target.string());
    }
    EXPECT_EQ(read_file(song_), before);
    EXPECT_EQ(fs::status(song_).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(document_io, a_failing_copy_keeps_the_path_and_the_save_succeeds)
{
    // Never created, so the copy fails. That costs a log line and leaves the old path in the
    // document; the document itself is still written.
    auto const gone = root_ / "T" / "gone.wav";
    zan::test::log_capture log;
    auto const written = save_document(song_.string(), with_file(gone), temporary(), {});
    EXPECT_EQ(path_of(written), gone.string());
    EXPECT_TRUE(log.contains("failed to copy " + gone.string() + " to "));
    EXPECT_TRUE(fs::exists(song_));
}

TEST_F(document_io, unique_file_names_count_on_from_a_trailing_number)
{
    struct case_t
    {
        char const* taken;
        char const* expected;
    };
    auto const dir = root_ / "D";
    EXPECT_EQ(unique_file_name(dir / "free.wav"), dir / "free.wav");
    // Counting on takes the last number only (a_1_2 gives a_1_3) and needs a name before the
    // underscore, so _5 becomes _5_2. A 0 goes on to 2. 2147483647 still goes up by one, past a
    // signed 32-bit range; 9223372036854775807, the largest signed 64-bit value, and the longer
    // number are kept and get _2 appended.
    for (auto const& c :
         { case_t{ "take.wav", "take_2.wav" },
           case_t{ "take_7.wav", "take_8.wav" },
           case_t{ "take_0.wav", "take_2.wav" },
           case_t{ "a_1_2.wav", "a_1_3.wav" },
           case_t{ "_5.wav", "_5_2.wav" },
           case_t{ "take", "take_2" },
           case_t{ "take_2147483647.wav", "take_2147483648.wav" },
           case_t{ "c_9223372036854775807.wav", "c_9223372036854775807_2.wav" },
           case_t{ "t_12345678901234567890.wav", "t_12345678901234567890_2.wav" } }) {
        // The files stay for later rounds, so no case may create a name that another expects to be
        // free; take_2.wav is therefore written after the loop.
        write_file(dir / c.taken, "x");
        EXPECT_EQ(unique_file_name(dir / c.taken), dir / c.expected) << c.taken;
    }
    // Counting goes past names that are taken as well.
    write_file(dir / "take_2.wav", "x");
    EXPECT_EQ(unique_file_name(dir / "take.wav"), dir / "take_3.wav");

    // Names far past what a folder holds reach here as zip entry names.
    for (std::size_t length : { 1000, 65535 }) {
        auto const stem = std::string(length, 'a');
        for (auto const& [taken, expected] :
             { std::pair{ stem + ".wav", stem + "_2.wav" },
               std::pair{ stem + "_12.wav", stem + "_13.wav" },
               std::pair{ "b_12" + stem + ".wav", "b_12" + stem + "_2.wav" } }) {
            // unique_name asks this predicate and not the disk, as names of 1000 or 65535
            // characters are too long for common file systems; 65535 is the longest name a zip
            // entry can declare.
            auto const is_taken = [&](fs::path const& p) { return p == fs::path{ taken }; };
            EXPECT_EQ(unique_name(taken, is_taken), fs::path{ expected }) << length;
        }
    }
}

TEST(document_io_version, is_ten_from_any_thread)
{
    // Each thread writes its own slot and both are joined before the reads, so the array is shared
    // without a data race while the two calls may overlap.
    format::version seen[2];
    std::thread a{ [&] { seen[0] = latest_document_version(); } };
    std::thread b{ [&] { seen[1] = latest_document_version(); } };
    a.join();
    b.join();
    EXPECT_EQ(seen[0], (format::version{ 10, 0, 0 }));
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(get_temporary_recordings_path(),
              (fs::temp_directory_path() / "zantor" / "recordings").string());
}

namespace {

// A load's document, or the text of what it threw.
using load_outcome = std::variant<document_t, std::string>;

template<typename Load>
load_outcome outcome_of(Load&& load)
{
    try {
        return load();
    } catch (std::exception const& e) {
        // Copies the text out, as the exception is gone once the handler ends. Exceptions of other
        // types pass on and fail the test.
        return std::string{ e.what() };
    }
}

std::string test_data_file(std::string const& name)
{
    return read_file(fs::path{ ZAN_TEST_DATA } / name);
}

} // namespace

// A document file is parsed where its text was read into, without copies;
// whatever the text holds, the outcome is that of loading the same text
// from memory, errors and their offsets included.
TEST_F(document_io, a_file_loads_as_its_text_does_whatever_it_holds)
{
    auto const v10 = test_data_file("format/v10_document.zancomposer");
    auto escaped = v10;
    auto const name = escaped.find("\"name\": \"");
    ASSERT_NE(name, std::string::npos);
    escaped.insert(name + 9, R"(q\"b\\s\/\u00e9\t\ud834\udd1e )");
    std::string const bom = "\xEF\xBB\xBF";

    std::vector<std::pair<std::string, std::string>> const cases{
        { "legacy text", test_data_file("documents/legacy.txt") },
        { "v1", test_data_file("documents/v1.zancomposer") },
        { "v2", test_data_file("documents/v2.zancomposer") },
        { "v3", test_data_file("documents/v3.zancomposer") },
        { "v6", test_data_file("documents/v6.zancomposer") },
        { "v9", test_data_file("documents/v9.zancomposer") },
        { "v10", v10 },
        { "escaped name", escaped },
        { "byte order mark", bom + v10 },
        { "version after a nested one", R"({"x": {"version": "2.0.0"}, "version": "10.1.0"})" },
        { "version twice", R"({"version": "10.0.0", "version": "2.0.0"})" },
        { "old version last", R"({"x": [1, {"version": "9.0.0"}], "version": "2.0.0"})" },
        { "version a number", R"({"version": 10})" },
        { "version not a number", with_version("ten") },
        { "newer version", with_version("11.0.0") },
        { "no version", "{}" },
        { "not an object", R"(["version", "10.0.0"])" },
        { "cut short", v10.substr(0, v10.size() / 2) },
        { "bad escape after the version", R"({"version": "10.0.0", "arrangement": {"id": "\q"}})" },
        { "bad escape after a mark", bom + R"({"version": "10.0.0", "a": "\x"})" },
        { "control character", "{\"version\": \"10.0.0\", \"a\": \"\x01\"}" },
        { "trailing value", with_version("10.0.0") + " {}" },
        { "empty", "" },
    };
    for (auto const& [what, text] : cases) {
        SCOPED_TRACE(what);
        write_file(song_, text);
        auto const from_file =
          outcome_of([&] { return load_document(song_.string(), document_location_none{}); });
        // The text route is given the file's location by hand, so that relative audio paths
        // resolve against the same folder in both.
        auto const from_text = outcome_of([&] {
            return format::convert<document_t>(
              load_document_text(text), document_location{ document_location_file{ song_ } });
        });
        auto const* file_error = std::get_if<std::string>(&from_file);
        auto const* text_error = std::get_if<std::string>(&from_text);
        // "loaded" takes the place of an absent error, so one comparison covers two equal errors,
        // two successes and a mismatch of one of each.
        EXPECT_EQ(file_error ? *file_error : "loaded", text_error ? *text_error : "loaded");
        if (!file_error && !text_error) {
            EXPECT_TRUE(std::get<document_t>(from_file) == std::get<document_t>(from_text));
        }
    }

    // A bundle's entry is read in place too.
    auto const entry = save_document_content(with_file("audio/a.wav"));
    auto const bundle = root_ / "D" / "b.zip";
    zan::test::write_zip(bundle, { { "arrangement.zancomposer", entry } });
    auto const bundled = load_document(bundle.string(), document_location_none{});
    // The same rule for a bundle: the entry's text, converted with the bundle as its location,
    // must give the document that load_document returns.
    EXPECT_TRUE(bundled ==
                format::convert<document_t>(
                  load_document_text(entry),
                  document_location{ document_location_bundle_file{ bundle.string() } }));
    EXPECT_EQ(bundled.arrangement.audio_files.at(file_id(1)),
              (audio_file_path{ bundled_file_path{ bundle.string(), "audio/a.wav" } }));
}
