/*
 * Checks how settings travel between memory and a JSON file, in both directions and when a write
 * goes wrong. The loading tests put literal text in a temporary folder, pass it through load_json
 * and compare the whole value or look for a part of the error. The writing tests call save_json
 * and inspect the bytes it left. The last three make saving fail, by a bad number, a size limit or
 * a killed process, and require that the target still holds one complete version.
 */
#include "model/app/settings.hpp"

#include "tests/model/app/settings_fixture.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using test::write_text;

// One row of the loading table. Whether error is empty decides which check runs: a row without
// error compares the loaded value, a row with one must throw, and its expect is then never called.
struct settings_load_case
{
    const char* what;
    std::string text;
    // Applied to the defaults to give the expected value; unused on failure.
    std::function<void(settings&)> expect;
    // A part of the error text, or empty when the load succeeds.
    std::string error;
};

// A named no-op, since calling an empty std::function would throw. In a succeeding row such as
// "{}" it states that the load must equal the plain defaults.
void keep_defaults(settings&) {}

// Goes through a real file rather than a string, so reading is tested together with parsing. The
// same path is truncated and rewritten on each call, so rows can share one folder without text
// left over from a longer predecessor. Exceptions from load_json pass straight to the caller.
settings load_settings_text(const zan::test::temp_folder& folder, const std::string& text)
{
    auto path = folder.path() / "settings.json";
    write_text(path, text);
    return load_json<settings>(path);
}

// Members absent from the text keep their defaults, and one bad member fails the load as a whole:
// in the decimal point row the valid theme is not returned either, because load_json throws.
// Errors about osc and ui members are recognised by the dotted member path, while several audio
// rows are recognised by general parser words.
TEST(settings_file_test, loads_by_the_value_rules)
{
    zan::test::temp_folder folder;
    const settings_load_case cases[] = {
        { "empty object gives the defaults", "{}", keep_defaults, "" },
        { "a lone theme",
          R"({"ui": {"theme": "light"}})",
          [](settings& s) { s.ui.theme = "light"; },
          "" },
        { "a decimal point fails the whole file",
          R"({"ui": {"theme": "light"}, "audio": {"sample_rate": 44100.0}})",
          keep_defaults,
          "kIntFlag" },
        { "low 16 bits of a port",
          R"({"osc": {"recv_port": 70000, "send_port": 4294967295}})",
          [](settings& s) {
              // A port is accepted up to 32 unsigned bits and then cut to its low 16: 70000 -
              // 65536 = 4464. A negative number is refused instead of wrapping.
              s.osc.recv_port = 4464;
              // 4294967295 is 2^32 - 1, the largest number accepted, and its low 16 bits are all
              // ones. One more, in a later row, no longer fits and fails.
              s.osc.send_port = 65535;
          },
          "" },
        { "negative port", R"({"osc": {"recv_port": -1}})", keep_defaults, "osc.recv_port" },
        { "port beyond 32 bits",
          R"({"osc": {"send_port": 4294967296}})",
          keep_defaults,
          "osc.send_port" },
        { "fractional port", R"({"osc": {"send_port": 80.5}})", keep_defaults, "osc.send_port" },
        { "dotted address",
          R"({"osc": {"send_addr": "192.168.10.200"}})",
          [](settings& s) { s.osc.send_addr = boost::asio::ip::make_address_v4("192.168.10.200"); },
          "" },
        { "host name", R"({"osc": {"send_addr": "localhost"}})", keep_defaults, "osc.send_addr" },
        { "three parts", R"({"osc": {"send_addr": "10.0.1"}})", keep_defaults, "osc.send_addr" },
        { "part above 255",
          R"({"osc": {"send_addr": "10.0.0.256"}})",
          keep_defaults,
          "osc.send_addr" },
        { "address as number",
          R"({"osc": {"send_addr": 2130706433}})",
          keep_defaults,
          "osc.send_addr" },
        { "repeated feature",
          R"({"optional_features": {"enabled": ["a", "b", "a"]}})",
          keep_defaults,
          "duplicate items?" },
        { "no features", R"({"optional_features": {"enabled": []}})", keep_defaults, "" },
        { "features in any order",
          R"({"optional_features": {"enabled": ["b", "a"]}})",
          [](settings& s) {
              // The file lists b before a. The names are compared as a set, so order carries no
              // meaning, though a repeated name is an error.
              s.optional_features.enabled = { "a", "b" };
          },
          "" },
        { "feature not a string",
          R"({"optional_features": {"enabled": ["a", 1]}})",
          keep_defaults,
          "optional_features.enabled" },
        { "features not an array",
          R"({"optional_features": {"enabled": "a"}})",
          keep_defaults,
          "optional_features.enabled" },
        { "unknown resampling",
          R"({"audio": {"resampling": "slow"}})",
          keep_defaults,
          "unknown enum name" },
        { "resampling by name",
          R"({"audio": {"resampling": "medium"}})",
          [](settings& s) { s.audio.resampling = audio::resampling_type::medium; },
          "" },
        { "channels beyond 32 bits",
          R"({"audio": {"channels": 2147483648}})",
          keep_defaults,
          "kIntFlag" },
        { "64-bit frame counts",
          R"({"audio": {"buffer_size": 1099511627776, "system_latency": -7}})",
          [](settings& s) {
              // 2^40 is 1099511627776, which needs a 64-bit field. Channels are narrower:
              // 2147483648 is one more than a signed 32-bit integer holds, and the row before this
              // one expects it to fail.
              s.audio.buffer_size = 1LL << 40;
              s.audio.system_latency = -7;
          },
          "" },
        { "integer zoom and latency",
          R"({"ui": {"zoom": 2}, "recording": {"user_latency_millis": -3}})",
          [](settings& s) {
              // A whole number is welcome where a floating-point member is expected. The reverse
              // does not hold: 44100.0 is refused for the integer sample rate. Both values here
              // are exact in binary, so plain equality is enough.
              s.ui.zoom = 2.0f;
              s.recording.user_latency_millis = -3.0;
          },
          "" },
        { "zoom beyond a float", R"({"ui": {"zoom": 1e39}})", keep_defaults, "ui.zoom" },
        { "zoom as text", R"({"ui": {"zoom": "1.0"}})", keep_defaults, "ui.zoom" },
        { "theme as number", R"({"ui": {"theme": 1}})", keep_defaults, "ui.theme" },
        { "panel width",
          R"({"ui": {"side_panel_width": 250}})",
          [](settings& s) { s.ui.side_panel_width = 250; },
          "" },
        { "panel width as fraction",
          R"({"ui": {"side_panel_width": 250.5}})",
          keep_defaults,
          "ui.side_panel_width" },
        { "flag as number", R"({"ui": {"autoplay": 1}})", keep_defaults, "ui.autoplay" },
        { "monitoring as text",
          R"({"recording": {"input_monitoring_enabled": "true"}})",
          keep_defaults,
          "recording.input_monitoring_enabled" },
        { "record as array", R"({"ui": []})", keep_defaults, "ui" },
        { "audio record as number", R"({"audio": 5})", keep_defaults, "audio" },
        { "root as array", "[]", keep_defaults, "JSON object" },
        { "empty file", "", keep_defaults, "empty" },
        { "not JSON", "theme = dark", keep_defaults, "Invalid value" },
        { "text after the object", "{} {}", keep_defaults, "must not be followed" },
        { "unknown members ignored, order free",
          R"({"later": 1, "recording": {"input_monitoring_enabled": false, "x": []},
              "audio": {"in_channels": 4, "device": "d", "extra": {}}})",
          [](settings& s) {
              // Unknown members are skipped at the root, in recording and in audio, whether they
              // hold a number, an array or an object, and the known members beside them still
              // load.
              s.recording.input_monitoring_enabled = false;
              s.audio.in_channels = 4;
              s.audio.device = "d";
          },
          "" },
    };
    for (auto& c : cases) {
        // All rows fail on the same source lines, so the trace is what names the row in the
        // output.
        SCOPED_TRACE(c.what);
        if (c.error.empty()) {
            // Starting from the defaults means a row states only what it changes, while the
            // comparison still proves that the other fields stayed as they were.
            settings expected;
            c.expect(expected);
            EXPECT_EQ(load_settings_text(folder, c.text), expected);
        } else {
            // Caught by hand because EXPECT_THROW would not let the message be examined. Reaching
            // the line after the load means that bad text was accepted.
            try {
                load_settings_text(folder, c.text);
                ADD_FAILURE() << "loaded";
            } catch (const std::exception& e) {
                // Only a part is searched for, so the wording around it may change without
                // breaking the row.
                EXPECT_NE(std::string{ e.what() }.find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

// A missing file is an error for the caller to handle; load_json does not answer with defaults.
// The empty file in the table is a separate case with its own message.
TEST(settings_file_test, a_missing_file_fails)
{
    zan::test::temp_folder folder;
    EXPECT_THROW(load_json<settings>(folder.path() / "settings.json"), std::runtime_error);
}

// The records and their members appear in the reverse of the order in which they are written, so
// nothing can depend on position. The text and the braced value below both leave out
// side_panel_width, which therefore rests on its default on both sides.
TEST(settings_file_test, loads_every_field_of_a_full_file)
{
    zan::test::temp_folder folder;
    auto loaded = load_settings_text(folder, R"({
        "optional_features": {"enabled": ["sync", "a\u0000b"]},
        "recording": {"user_latency_millis": 2.75, "input_monitoring_enabled": false},
        "osc": {"send_addr": "0.0.0.0", "send_port": 1, "recv_port": 2},
        "ui": {"experimental_playback_features": true, "autoload_path": "/x/\"y\".zan",
               "autoload": true, "autoplay": true, "zoom": 0.5, "theme": "t"},
        "audio": {"system_latency": 12, "in_channels": 3, "input_device": "i",
                  "compression": 0.75, "bit_depth": 24, "resampling": "best",
                  "buffer_size": 256, "sample_rate": 48000, "channels": 5, "device": "o"}
    })");
    settings expected;
    // Braced values follow declaration order, so a member inserted in the middle of a record
    // shifts the ones after it. The two channel counts differ, 5 and 3, so that mixing them up
    // would show.
    expected.audio = { "o", 5, 48000, 256, audio::resampling_type::best, 24, 0.75, "i", 3, 12 };
    expected.ui = { "t", 0.5f, true, true, "/x/\"y\".zan", true };
    expected.osc.recv_port = 2;
    expected.osc.send_port = 1;
    expected.osc.send_addr = boost::asio::ip::address_v4::any();
    expected.recording = { 2.75, false };
    // The length must be given: built from the literal alone, the string would stop at the null
    // and be just "a". In the raw JSON text the escape reaches the parser untouched, which turns
    // it into one zero byte.
    expected.optional_features.enabled = { "sync", std::string{ "a\0b", 3 } };
    EXPECT_EQ(loaded, expected);
}

// Pinned by hand: member order, four-space indentation, number forms, the
// empty feature array and no newline at the end.
TEST(settings_file_test, writes_the_defaults_as_this_text)
{
    zan::test::temp_folder folder;
    auto path = folder.path() / "settings.json";
    save_json(path, settings{});
    // A round trip of the defaults would not notice a member that is no longer written, because
    // loading fills in its default. Comparing the whole text does.
    EXPECT_EQ(zan::test::read_file(path), R"({
    "audio": {
        "device": "",
        "channels": 32,
        "sample_rate": 44100,
        "buffer_size": 1024,
        "resampling": "fast",
        "bit_depth": 16,
        "compression": 0.25,
        "input_device": "",
        "in_channels": 32,
        "system_latency": 0
    },
    "ui": {
        "theme": "dark",
        "zoom": 1.0,
        "autoplay": false,
        "autoload": false,
        "autoload_path": "",
        "experimental_playback_features": false,
        "side_panel_width": 400
    },
    "osc": {
        "recv_port": 9042,
        "send_port": 9043,
        "send_addr": "127.0.0.1"
    },
    "recording": {
        "user_latency_millis": 0.0,
        "input_monitoring_enabled": true
    },
    "optional_features": {
        "enabled": []
    }
})");
}

// The value differs from the defaults in every field, so a member lost on the way out comes back
// as its default and breaks the final comparison.
TEST(settings_file_test, writes_values_in_their_forms_and_reads_them_back)
{
    zan::test::temp_folder folder;
    auto s = test::settings_unlike_defaults("light", 2);
    // The nearest float to 1.1 is about 1.1000000238. It is written with the digits of a double,
    // 1.100000023841858, which narrow to the same float on loading.
    s.ui.zoom = 1.1f;
    // The count of 14 takes in the inner null, the single backslash and the literal's closing
    // null, so the path both contains and ends with a zero byte.
    s.ui.autoload_path = std::string{ "nul\0in \\ path", 14 };
    auto path = folder.path() / "settings.json";
    save_json(path, s);
    auto text = zan::test::read_file(path);
    EXPECT_NE(text.find(R"("zoom": 1.100000023841858,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("send_addr": "10.0.0.255")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("resampling": "best")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("user_latency_millis": -12.5,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("buffer_size": 1099511627776,)"), std::string::npos) << text;
    // There are just two features, so the comma after this one shows that it is written before
    // light-feature-1.
    EXPECT_NE(text.find(R"("light-feature-0",)"), std::string::npos) << text;
    EXPECT_EQ(load_json<settings>(path), s);

    // The same value again gives the same bytes.
    auto again = folder.path() / "again.json";
    save_json(again, load_json<settings>(path));
    EXPECT_EQ(zan::test::read_file(again), text);
}

// JSON has no form for NaN or infinity, so save_json must throw, and must do so without touching
// the file that is already there. A good file is saved first to have something to lose.
TEST(settings_file_test, a_number_json_cannot_hold_is_not_written)
{
    zan::test::temp_folder folder;
    auto path = folder.path() / "settings.json";
    save_json(path, settings{});
    auto before = zan::test::read_file(path);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const std::function<void(settings&)> breakers[] = {
        [&](settings& s) { s.ui.zoom = static_cast<float>(nan); },
        [&](settings& s) { s.recording.user_latency_millis = -inf; },
        [&](settings& s) { s.audio.compression = nan; },
    };
    for (auto& breaks : breakers) {
        // A fresh value for each round keeps exactly one number bad, so each of the three members
        // has to be refused on its own.
        settings s;
        breaks(s);
        EXPECT_THROW(save_json(path, s), std::runtime_error);
        EXPECT_EQ(zan::test::read_file(path), before);
    }
    // Neither the refused saves nor the good one may leave a helper file beside the target.
    EXPECT_EQ(test::entries_of(folder.path()), std::vector<std::string>{ "settings.json" });
}

TEST(settings_file_test, failed_write_keeps_previous_file)
{
    zan::test::temp_folder folder;
    auto path = folder.path() / "settings.json";
    save_json(path, settings{});
    auto before = zan::test::read_file(path);
    // 200 names of at least 13 characters add well over 2600 bytes, far beyond the 100 spare bytes
    // allowed below, so the write is sure to hit the limit.
    auto larger = test::settings_unlike_defaults("big", 200);
    {
        // The limit lies above the size of the old file, so the write can fail after a good part
        // has gone out and not only at its first byte. The block ends the limit before the checks
        // run.
        zan::test::file_size_limit limit{ before.size() + 100 };
        EXPECT_THROW(save_json(path, larger), std::runtime_error);
    }
    EXPECT_EQ(zan::test::read_file(path), before);
    EXPECT_EQ(load_json<settings>(path), settings{});
    EXPECT_EQ(test::entries_of(folder.path()), std::vector<std::string>{ "settings.json" });
}

// Runs the writer program on `target`, rewriting it from the two files in
// turn, and kills it once it has begun.
class killed_settings_writer
{
  public:
    // Connects the child's standard output to a pipe whose read end the parent keeps; started()
    // waits on it. Between fork and exec the child makes only plain system calls, as other
    // threads' locks may be held in its copy of memory. If exec fails the child exits at once,
    // which closes the pipe.
    killed_settings_writer(const fs::path& target, const fs::path& first, const fs::path& second)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error{ "no pipe" };
        // If fork fails, pid_ is -1: no process then holds the write end, so started() returns
        // false and kill() does nothing.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(ZAN_SETTINGS_WRITER,
                    ZAN_SETTINGS_WRITER,
                    target.c_str(),
                    first.c_str(),
                    second.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has given up its own write end by now. If it kept it, a child that died early
        // would never produce an end of file and started() would block for good.
        out_ = fds[0];
    }
    ~killed_settings_writer()
    {
        // Covers a test that returns early from a failed assertion; after an explicit kill() this
        // call does nothing.
        kill();
        ::close(out_);
    }

    // Blocks until the writer reports that its loop runs; false when it died.
    bool started()
    {
        char c = 0;
        // One byte means the writer is running. A result of 0 is the end of the pipe, so the
        // writer has gone, and -1 is a read error.
        return ::read(out_, &c, 1) == 1;
    }

    // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up. Waiting for it
    // afterwards collects the process and guarantees that it no longer writes when the caller
    // reads the target.
    void kill()
    {
        // The guard matters beyond repeated calls: the system call takes -1 as every process it
        // may signal and 0 as the caller's own group.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Once collected, the number may be given to another process, so it must not be signalled
        // again.
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// The writer alternates between two large versions and is killed at a random moment. The target
// must then load as exactly one of them: a torn file fails to parse, and a mixture equals neither.
TEST(settings_file_test, killed_writer_leaves_old_or_new_file)
{
    zan::test::temp_folder folder;
    auto old_version = test::settings_unlike_defaults("old", 1000);
    auto new_version = test::settings_unlike_defaults("new", 1000);
    new_version.ui.zoom = 3.0f;
    auto old_file = folder.path() / "old.json";
    auto new_file = folder.path() / "new.json";
    save_json(old_file, old_version);
    save_json(new_file, new_version);
    auto target = folder.path() / "settings.json";

    std::mt19937 engine{ std::random_device{}() };
    // Up to 20 milliseconds, drawn anew for each round.
    std::uniform_int_distribution<int> micros{ 0, 20000 };
    for (int round = 0; round < zan::test::repeats(20, 5); ++round) {
        SCOPED_TRACE(round);
        // Each round starts again from the old version. Without the overwrite option the copy
        // would fail from the second round on, as the target already exists.
        fs::copy_file(old_file, target, fs::copy_options::overwrite_existing);
        {
            killed_settings_writer writer{ target, new_file, old_file };
            // Without this wait the kill could land before the writer had started, and the round
            // would prove nothing.
            ASSERT_TRUE(writer.started());
            // The moment is the point of the test: anywhere within a few writes.
            std::this_thread::sleep_for(std::chrono::microseconds{ micros(engine) });
            writer.kill();
        }
        try {
            auto left = load_json<settings>(target);
            EXPECT_TRUE(left == old_version || left == new_version) << left.ui.theme;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "left unreadable: " << e.what();
        }
    }
}

} // namespace
} // namespace zan::model
