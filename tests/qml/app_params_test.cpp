/*
 * Checks how the application finds its folders and the session to offer at start, from the
 * environment, the profile name and what lies on disk. Each test sets up scratch XDG folders,
 * fills them where needed and calls the code under test against them. An unreadable sessions
 * folder only costs the last session and logs a warning, whereas a missing HOME or a profile
 * folder that cannot be written is an exception whose exact text is compared. HOME and folder
 * permissions are changed for real, so the tests put them back themselves.
 */
#include "model/app/session_files.hpp"
#include "qml/app_params.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zan::qml {
namespace {

namespace fs = std::filesystem;

// The number becomes the first eight hex digits: 5 gives 00000005-0000-4000-8000-000000000000.
// Different numbers give different ids, and the fixed 4 and 8 keep even number 0 from being the
// nil id.
model::session_id session_with(unsigned n)
{
    return model::session_id::from_string(fmt::format("{:08x}-0000-4000-8000-000000000000", n));
}

// A session folder under `data`, with its record or without, last written
// `age` seconds ago.
void make_session(fs::path const& data, model::session_id id, bool record, int age)
{
    auto const folder = data / "sessions" / (id.to_string() + ".zansession");
    fs::create_directories(folder);
    // Uses the file clock, since last_write_time takes time points of that clock and not of the
    // system clock.
    auto const when = fs::file_time_type::clock::now() - std::chrono::seconds{ age };
    if (record) {
        // The stream is a temporary that is closed at the end of this statement. Were it still
        // open, its late write would replace the time set on the next line.
        std::ofstream{ folder / "session.json" } << "{}";
        fs::last_write_time(folder / "session.json", when);
    }
    // Comes last because creating the record inside the folder also updates the folder's own
    // modification time.
    fs::last_write_time(folder, when);
}

struct folders_case
{
    const char* name;
    std::optional<std::string> profile;
    // Starts with a nil session id, as the player does; no last session is then looked for, even
    // if one exists.
    bool nil_session;
    // Sessions under the data folder: {number, with record, age}.
    std::vector<std::tuple<unsigned, bool, int>> sessions;
    unsigned expected_last; // 0: nil
};

TEST(qml_app_params, folders_and_last_session_follow_the_profile_and_the_session_folders)
{
    // In the last row session 7 is the newest at 1 s but has no record, so it does not count. Of
    // the two others, 5 at 10 s beats 6 at 100 s.
    std::vector<folders_case> const cases{
        { "no profile, no sessions folder", std::nullopt, false, {}, 0 },
        { "empty profile is no profile", std::string{}, false, {}, 0 },
        { "a profile is one more component", std::string{ "work" }, false, {}, 0 },
        { "the player looks for no session", std::nullopt, true, { { 5, true, 10 } }, 0 },
        { "no folder holds a record", std::nullopt, false, { { 5, false, 10 } }, 0 },
        { "the one modified last wins",
          std::nullopt,
          false,
          { { 5, true, 10 }, { 6, true, 100 }, { 7, false, 1 } },
          5 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::xdg_scratch xdg{ c.profile };
        auto const suffix = c.profile.value_or("");
        // An empty suffix must not be joined: a path joined with an empty one gains a trailing
        // separator, and the string comparison below would fail.
        auto const data = suffix.empty() ? xdg.data() : xdg.data() / suffix;
        auto const config = suffix.empty() ? xdg.config() : xdg.config() / suffix;
        for (auto const& [n, record, age] : c.sessions)
            make_session(data, session_with(n), record, age);

        // 99 is the session being started and is in no row's list, so it cannot be mistaken for
        // the last session found.
        auto const id = c.nil_session ? model::session_id{} : session_with(99);
        auto const params = create_app_params(id);
        EXPECT_EQ(params.dirs.config, config.string());
        EXPECT_EQ(params.dirs.data, data.string());
        EXPECT_EQ(params.session.session_id, id);
        EXPECT_EQ(params.session.last_session_id,
                  c.expected_last ? session_with(c.expected_last) : model::session_id{});
        EXPECT_FALSE(fs::exists(config)) << "nothing is created";
    }
}

TEST(qml_app_params, an_unreadable_sessions_folder_gives_no_last_session_and_a_warning)
{
    // Without read permission (which binds all but the superuser), and as a
    // file where the folder should be, which nobody can list.
    for (bool as_file : { false, true }) {
        // The superuser can list the folder whatever its permissions, so the expected failure
        // would not happen.
        if (!as_file && geteuid() == 0)
            continue;
        SCOPED_TRACE(as_file ? "a file" : "no read permission");
        test::xdg_scratch xdg;
        auto const sessions = xdg.data() / "sessions";
        if (as_file) {
            fs::create_directories(xdg.data());
            std::ofstream{ sessions } << "not a folder";
        } else {
            // A session that would be found if the folder could be read. A nil result thus comes
            // from the failed listing and not from an empty folder.
            make_session(xdg.data(), session_with(5), true, 10);
            fs::permissions(sessions, fs::perms::none);
        }
        zan::test::log_capture logs;
        auto const params = create_app_params(session_with(99));
        // Unlocked before the checks, as the ASSERT below returns from the test when it fails and
        // would leave the folder locked.
        if (!as_file)
            fs::permissions(sessions, fs::perms::owner_all);

        EXPECT_TRUE(params.session.last_session_id.is_nil());
        ASSERT_EQ(logs.entries().size(), 1u);
        EXPECT_EQ(logs.entries()[0].level, spdlog::level::warn);
        // A search that may only match at position 0 is a prefix test. What follows the colon is
        // not compared, as the reason differs between the two cases.
        EXPECT_EQ(
          logs.texts()[0].rfind("couldn't read sessions folder " + sessions.string() + ": ", 0), 0u)
          << logs.texts()[0];
    }
}

TEST(qml_app_params, an_unset_home_is_refused_with_a_message)
{
    test::xdg_scratch xdg;
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is changed.
    std::string const home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The cast gives both elements one type; a bare nullptr beside a string literal would not let
    // the list's type be deduced. Null stands for unset, and an empty HOME must be refused in the
    // same way.
    for (const char* value : { static_cast<const char*>(nullptr), "" }) {
        if (value)
            ::setenv("HOME", value, 1);
        else
            ::unsetenv("HOME");
        try {
            create_app_params(session_with(99));
            // Notes the failure without leaving the test, so HOME is still restored after the
            // loop.
            ADD_FAILURE() << "started without HOME";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string{ e.what() },
                      "HOME is not set: there is no home folder for the profile. Set HOME and "
                      "start again");
        }
    }
    ::setenv("HOME", home.c_str(), 1);
}

TEST(qml_app_params, a_profile_folder_that_cannot_be_written_is_named_at_start)
{
    test::xdg_scratch xdg;
    // Turns the outcome into text that can be compared: the exception's message, or an empty
    // string when the folder could be made.
    auto const message = [](fs::path const& folder) {
        try {
            make_profile_folder(folder);
            return std::string{};
        } catch (std::runtime_error const& e) {
            return std::string{ e.what() };
        }
    };
    // Neither "new" nor "profile" exists yet, so missing parents have to be made as well.
    EXPECT_EQ(message(xdg.data() / "new" / "profile"), "");
    EXPECT_TRUE(fs::is_directory(xdg.data() / "new" / "profile"));

    // A file where a folder should be.
    std::ofstream{ xdg.data() / "file" } << "x";
    EXPECT_EQ(message(xdg.data() / "file" / "profile"),
              "the profile folder " + (xdg.data() / "file" / "profile").string() +
                " cannot be made: Not a directory");
    // Read-only: by its permissions, which bind all but the superuser, and
    // where the system lets nobody make a folder.
    if (geteuid() != 0) {
        fs::create_directories(xdg.data() / "locked");
        // Without write permission the folder can be entered and listed, but nothing can be made
        // in it.
        fs::permissions(xdg.data() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        // Covers both an existing folder that cannot be written, where merely finding it is not
        // enough, and one that would have to be made inside it.
        for (auto const& folder : { xdg.data() / "locked", xdg.data() / "locked" / "profile" })
            EXPECT_EQ(message(folder),
                      "the profile folder " + folder.string() +
                        " is read-only: the settings, sessions and log cannot be written");
        fs::permissions(xdg.data() / "locked", fs::perms::owner_all);
    }
    EXPECT_EQ(message("/sys/zan-profile"),
              "the profile folder /sys/zan-profile is read-only: the settings, sessions and log "
              "cannot be written");
}

TEST(qml_app_params, writable_location_joins_the_profile_as_one_component)
{
    test::xdg_scratch xdg;
    EXPECT_EQ(writable_location(QStandardPaths::AppDataLocation, ""), xdg.data());
    // The space stays part of a single folder name.
    EXPECT_EQ(writable_location(QStandardPaths::AppDataLocation, "p q"), xdg.data() / "p q");
    EXPECT_EQ(writable_location(QStandardPaths::AppConfigLocation, "p"), xdg.config() / "p");
}

} // namespace
} // namespace zan::qml
