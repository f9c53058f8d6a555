/*
 * Checks the OSC codec from both ends: structs are packed and compared byte for byte, and
 * hand-built datagrams are decoded into handler calls or log lines. Plain tests work on a buffer
 * in memory, while the fixture runs a real udp_server whose handler records calls on the I/O
 * thread and counts datagrams for the test thread to wait on. One table of cases drives our client
 * and, where installed, oscsend through the same expectations. The limiter behind osc::warnings()
 * is shared between tests, so a test that changes it resets it before ending.
 */
#include "net/osc.hpp"
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/osc_bytes.hpp"
#include "tests/support/osc_messages.hpp"
#include "tests/support/wait_limit.hpp"

#include <gtest/gtest.h>

#include <boost/asio/buffers_iterator.hpp>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

// Declared outside any namespace, so its address is the single segment "/toplevel_message".
struct toplevel_message
{};
// Hana requires this macro at global scope; with no members listed the message carries no
// arguments.
BOOST_HANA_ADAPT_STRUCT(toplevel_message);

namespace zan::net {
namespace {

namespace asio = boost::asio;
namespace api = osc_test_api::zan::v1;
using test::loopback;
using test::osc_bytes;

// Lower case is the form to_string() gives back, so expected texts can use this even when the
// input was in capitals.
const std::string id_text = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string nil_text = "00000000-0000-0000-0000-000000000000";

// Copies the readable bytes without consuming them.
std::string contents(const asio::streambuf& buffer)
{
    // Both iterators have to come from the same buffer sequence, hence the named copy.
    auto data = buffer.data();
    return std::string(asio::buffers_begin(data), asio::buffers_end(data));
}

// Runs the writer made by osc::sender on a local buffer. udp_client::send is given the same kind
// of writer, so these are the bytes a datagram would carry.
template<typename T>
std::string encode(const T& value)
{
    asio::streambuf buffer;
    osc::sender(value)(buffer);
    return contents(buffer);
}

// The address follows the qualified type name without the outer osc_test_api:
// osc_test_api::zan::v1::timeline::add gives "/zan/v1/timeline/add".
TEST(osc_codec, addresses_follow_the_type_names)
{
    EXPECT_EQ(osc::detail::get_address<api::play>(), "/zan/v1/play");
    EXPECT_EQ(osc::detail::get_address<api::timeline::add>(), "/zan/v1/timeline/add");
    EXPECT_EQ(osc::detail::get_address<api::track::gain>(), "/zan/v1/track/gain");
    EXPECT_EQ(osc::detail::get_address<api::status>(), "/zan/v1/status");
    EXPECT_EQ(osc::detail::get_address<toplevel_message>(), "/toplevel_message");
}

// OSC ends strings with a zero and pads them to a multiple of four: 16 bytes of address, 12 of
// type tags, 16 for four numbers, 80 for two uuids and 8 for two empty strings make 132.
TEST(osc_codec, status_with_empty_names_packs_to_132_bytes_as_oscsend_does)
{
    api::status status{};
    std::string expected = osc_bytes{}
                             .str("/zan/v1/status")
                             .str(",ifffssss")
                             .be32(0)
                             .be32(0)
                             .be32(0)
                             .be32(0)
                             .str(nil_text)
                             .str(nil_text)
                             .str("")
                             .str("");
    auto bytes = encode(status);
    EXPECT_EQ(bytes.size(), 132u);
    EXPECT_EQ(bytes, expected);

    // The checks above have run by now, so a machine without the tool misses just the comparison
    // with liblo.
    if (!test::have_program("oscsend"))
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    // The dash makes oscsend write the message to its standard output, and '' passes an empty
    // string through the shell.
    auto theirs = test::run_and_read(
      fmt::format("oscsend - /zan/v1/status ifffssss 0 0 0 0 {} {} '' ''", nil_text, nil_text));
    EXPECT_EQ(bytes, theirs);
}

// The fields hold different values, so two of them swapped on the way would show. Floats are
// compared exactly because they travel as the same 32 bits.
TEST(osc_codec, every_field_kind_reads_back_as_written)
{
    api::status status{ 1,  2.5f,    -0.75f,      1e30f, util::uuid::from_string(id_text),
                        {}, "Intro", "B \xc3\xa9" };
    auto bytes = encode(status);
    zan::osc::message msg{ bytes.data(), bytes.size() };
    // The tags are reported without the comma that leads them on the wire.
    EXPECT_EQ(msg.type_tags(), "ifffssss");
    auto back = osc::detail::read_action<api::status>(msg);
    EXPECT_EQ(back.playing, 1);
    EXPECT_EQ(back.time, 2.5f);
    EXPECT_EQ(back.section_start_time, -0.75f);
    EXPECT_EQ(back.section_end_time, 1e30f);
    EXPECT_EQ(back.section_id.to_string(), id_text);
    EXPECT_TRUE(back.next_section_id.is_nil());
    EXPECT_EQ(back.section_name, "Intro");
    EXPECT_EQ(back.next_section_name, "B \xc3\xa9");

    // -0.25 is -1.0 times 2 to the power -2: the sign bit is set and the exponent is 1023 - 2 =
    // 0x3fd, which gives the leading digits bfd.
    auto jump = encode(api::jump{ -0.25 });
    EXPECT_EQ(jump, osc_bytes{}.str("/zan/v1/jump").str(",d").be64(0xbfd0000000000000ull).bytes());
}

TEST(osc_codec, oscdump_reads_the_status_we_send)
{
    if (!test::have_program("oscdump"))
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    unsigned short port;
    {
        // Port 0 lets the system choose a free port. The scope then closes the probe, since
        // oscdump needs the port for itself.
        asio::io_context context;
        asio::ip::udp::socket probe{ context, { loopback, 0 } };
        port = probe.local_endpoint().port();
    }
    // With -L oscdump flushes after a line even into a pipe; otherwise the line could sit in its
    // buffer.
    test::child_process dump{ { "oscdump", "-L", std::to_string(port) } };
    test::io_thread io;
    udp_client client{ io.context, loopback, port };
    api::status status{ 1, 0.5f, 0, 0, util::uuid::from_string(id_text), {}, "", "" };
    // oscdump binds at its own pace: send until it shows a line.
    std::optional<std::string> line;
    for (auto const until = std::chrono::steady_clock::now() + test::wait_limit;
         !line && std::chrono::steady_clock::now() < until;) {
        client.send(loopback, port, osc::sender(status));
        // The 50 ms wait also paces the resends.
        line = dump.line(std::chrono::milliseconds{ 50 });
    }
    ASSERT_TRUE(line) << "waited three minutes for oscdump to print the status";
    // The text before the first space is the arrival time, which changes from run to run.
    auto fields = line->substr(line->find(' ') + 1);
    EXPECT_EQ(
      fields,
      fmt::format("/zan/v1/status ifffssss 1 0.500000 0.000000 0.000000 \"{}\" \"{}\" \"\" \"\"",
                  id_text,
                  nil_text));
}

// Lets a test compare what the handlers saw on a real loopback server. Handlers run on the I/O
// thread and the test body on its own, so calls and handled are touched under the mutex. A test
// sends, waits with handled_reaches(), then reads take_calls() and the log.
class osc_codec_over_udp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Every warning of the cases is checked, so none may be held back.
        osc::warnings().reset({ 1000000, std::chrono::hours{ 1 } });
        // The receiver chooses a handler by the message type it takes. Numbers are recorded in
        // their shortest form, so a double of 1.5 gives "jump 1.5" and one of -7 gives "jump -7".
        auto receive =
          osc::receiver([this](api::play) { record("play"); },
                        [this](api::stop) { record("stop"); },
                        [this](const api::jump& j) { record(fmt::format("jump {}", j.time)); },
                        [this](api::repeat r) {
                            // Two values make the handler fail: 99 with a runtime_error and 98
                            // with a logic_error. Both throw before record(), so no call is listed
                            // for them.
                            if (r.value == 99)
                                throw std::runtime_error{ "refused" };
                            if (r.value == 98)
                                throw std::logic_error{ "not a runtime error" };
                            record(fmt::format("repeat {}", r.value));
                        },
                        [this](api::timeline::add a) { record("add " + a.section_id.to_string()); },
                        [this](api::track::gain g) {
                            record(fmt::format("gain {} {}", g.track_id.to_string(), g.value));
                        });
        // Port 0 leaves the choice to the system; senders ask bound_port() for the result.
        server = std::make_unique<udp_server>(io.context, std::nullopt, 0, loopback);
        // The receiver is copied into the handler because the local one is gone once SetUp
        // returns.
        server->run([this, receive](asio::streambuf& buffer) mutable {
            // Counted after the receiver returns, even when it throws.
            struct count
            {
                osc_codec_over_udp* self;
                // Once handled_reaches() sees the new total, the call and the log lines the
                // receiver made for that datagram are already in place, so a test can read them
                // without a further wait.
                ~count()
                {
                    std::lock_guard lock{ self->mutex };
                    ++self->handled;
                    self->changed.notify_all();
                }
            } counter{ this };
            receive(buffer);
        });
    }

    // Without this the next test in the process would inherit the limit of a million warnings an
    // hour.
    void TearDown() override { osc::warnings().reset({}); }

    void record(std::string call)
    {
        std::lock_guard lock{ mutex };
        calls.push_back(std::move(call));
    }

    // Waits until the server has handled that many datagrams in all.
    bool handled_reaches(int n)
    {
        // take_calls() does not reset handled, so n is a running total since SetUp and not the
        // number still to come. The result is false when the total is not reached within two
        // minutes.
        std::unique_lock lock{ mutex };
        return changed.wait_for(lock, std::chrono::minutes{ 2 }, [&] { return handled >= n; });
    }

    std::vector<std::string> take_calls()
    {
        std::lock_guard lock{ mutex };
        // Leaves the list empty, so calls of one case cannot be taken for those of the next.
        return std::exchange(calls, {});
    }

    void send_raw(const std::string& bytes)
    {
        // Destroying the client waits until the datagram is handed over.
        udp_client client{ io.context, loopback, server->bound_port() };
        client.send(loopback, server->bound_port(), [bytes](asio::streambuf& b) {
            b.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
    }

    test::log_capture log;
    test::io_thread io;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    int handled = 0;
    // Declared last and so destroyed first, because it works on io and its handler uses the mutex,
    // the condition variable and calls.
    std::unique_ptr<udp_server> server;
};

// One datagram with its whole expected outcome. calls and logs are compared as complete lists, so
// an empty one demands silence.
struct decode_case
{
    const char* name;
    std::string bytes;
    // What oscsend is given after host and port; empty when it cannot say it.
    std::vector<std::string> oscsend;
    std::vector<std::string> calls;
    std::vector<std::string> logs;
};

// Decoding failures carry this prefix, while an exception from a handler is logged as "error while
// handling message"; the cases keep the two apart.
std::string refused(const std::string& address, const std::string& why)
{
    return "error while parsing message: " + address + ": " + why;
}

// The address appears twice, from the log prefix and from the error text, as in "/zan/v1/jump:
// read_action, not ok /zan/v1/jump".
std::string not_ok(const std::string& address)
{
    return refused(address, "read_action, not ok " + address);
}

// Numbers are written as they lie on the wire: 0xfffffff9 is -7 as an int32, and
// 0xfffffff000000000 is -68719476736 as an int64. The be32(20) in the bundle is the size of its
// element, 16 bytes for "/zan/v1/stop" and 4 for the tag string.
std::vector<decode_case> decode_cases()
{
    // The same uuid as id_text. The case that sends it expects id_text, so parsing ignores case
    // and printing gives lower case.
    const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Valid alone, but refused with four zero bytes behind it: within the bytes that are read,
    // nothing may follow the message.
    auto play = osc_bytes{}.str("/zan/v1/play").str(",").bytes();
    // Address, tags and length take 16 + 4 + 4 = 24 bytes, so a body of 4072 makes exactly 4096.
    // With 4076 the blob announces four bytes more than the 4096 that are read can hold, and the
    // message is refused. With 4072 and one byte more, the message is whole within the limit and
    // the last byte goes unseen.
    auto blob_play = [](std::size_t body) {
        return osc_bytes{}
          .str("/zan/v1/play")
          .str(",b")
          .be32(static_cast<std::uint32_t>(body))
          .raw(std::string(body, 'x'))
          .bytes();
    };
    // Extra arguments give a warning but still reach the handler. A missing or non-numeric number
    // is "not ok", while a missing, mistyped or malformed uuid is "invalid uuid". An int field
    // rounds and clamps: 0.75 gives 1, -0.25 gives 0 and 1e300 gives 2147483647. A float field
    // refuses 1e300 instead of clamping it. An empty datagram, a bundle, a wildcard and an unknown
    // address cause neither a call nor a log line.
    return {
        { "play", play, { "/zan/v1/play" }, { "play" }, {} },
        { "play_with_an_extra_int32",
          osc_bytes{}.str("/zan/v1/play").str(",i").be32(1),
          { "/zan/v1/play", "i", "1" },
          { "play" },
          { "osc message with extra arguments for: /zan/v1/play" } },
        { "play_without_type_tags",
          osc_bytes{}.str("/zan/v1/play"),
          {},
          {},
          { not_ok("/zan/v1/play") } },
        { "jump_float64",
          osc_bytes{}.str("/zan/v1/jump").str(",d").f64(1.5),
          { "/zan/v1/jump", "d", "1.5" },
          { "jump 1.5" },
          {} },
        // A number field takes any numeric tag, as controllers send floats or
        // ints; a string or a blob stays refused.
        { "jump_float32",
          osc_bytes{}.str("/zan/v1/jump").str(",f").f32(1.5f),
          { "/zan/v1/jump", "f", "1.5" },
          { "jump 1.5" },
          {} },
        { "jump_int32",
          osc_bytes{}.str("/zan/v1/jump").str(",i").be32(0xfffffff9),
          { "/zan/v1/jump", "i", "-7" },
          { "jump -7" },
          {} },
        { "jump_int64",
          osc_bytes{}.str("/zan/v1/jump").str(",h").be64(90000000000ull),
          { "/zan/v1/jump", "h", "90000000000" },
          { "jump 90000000000" },
          {} },
        { "jump_string_refused",
          osc_bytes{}.str("/zan/v1/jump").str(",s").str("1.5"),
          { "/zan/v1/jump", "s", "1.5" },
          {},
          { not_ok("/zan/v1/jump") } },
        { "jump_blob_refused",
          osc_bytes{}.str("/zan/v1/jump").str(",b").be32(8).f64(1.5),
          {},
          {},
          { not_ok("/zan/v1/jump") } },
        { "jump_float32_nan_refused",
          osc_bytes{}.str("/zan/v1/jump").str(",f").f32(std::numeric_limits<float>::quiet_NaN()),
          {},
          {},
          { refused("/zan/v1/jump", "non-finite argument") } },
        { "jump_nan_refused",
          osc_bytes{}.str("/zan/v1/jump").str(",d").f64(nan),
          { "/zan/v1/jump", "d", "nan" },
          {},
          { refused("/zan/v1/jump", "non-finite argument") } },
        { "jump_inf_refused",
          osc_bytes{}.str("/zan/v1/jump").str(",d").f64(inf),
          { "/zan/v1/jump", "d", "inf" },
          {},
          { refused("/zan/v1/jump", "non-finite argument") } },
        { "repeat_int32",
          osc_bytes{}.str("/zan/v1/repeat").str(",i").be32(0xffffffff),
          { "/zan/v1/repeat", "i", "-1" },
          { "repeat -1" },
          {} },
        // An on/off value sent as a number of another kind: the nearest whole
        // number, a wide one cut to the int's range.
        { "repeat_float32_rounds_to_on",
          osc_bytes{}.str("/zan/v1/repeat").str(",f").f32(0.75f),
          { "/zan/v1/repeat", "f", "0.75" },
          { "repeat 1" },
          {} },
        { "repeat_float64_rounds_to_off",
          osc_bytes{}.str("/zan/v1/repeat").str(",d").f64(-0.25),
          { "/zan/v1/repeat", "d", "-0.25" },
          { "repeat 0" },
          {} },
        { "repeat_int64_beyond_an_int",
          osc_bytes{}.str("/zan/v1/repeat").str(",h").be64(0xfffffff000000000ull),
          { "/zan/v1/repeat", "h", "-68719476736" },
          { "repeat -2147483648" },
          {} },
        { "repeat_huge_float64",
          osc_bytes{}.str("/zan/v1/repeat").str(",d").f64(1e300),
          { "/zan/v1/repeat", "d", "1e300" },
          { "repeat 2147483647" },
          {} },
        { "repeat_string_refused",
          osc_bytes{}.str("/zan/v1/repeat").str(",s").str("1"),
          { "/zan/v1/repeat", "s", "1" },
          {},
          { not_ok("/zan/v1/repeat") } },
        { "repeat_true_tag_refused",
          osc_bytes{}.str("/zan/v1/repeat").str(",T"),
          { "/zan/v1/repeat", "T" },
          {},
          { not_ok("/zan/v1/repeat") } },
        { "repeat_missing_argument",
          osc_bytes{}.str("/zan/v1/repeat").str(","),
          { "/zan/v1/repeat" },
          {},
          { not_ok("/zan/v1/repeat") } },
        { "handler_failure_logged_apart_from_parse_errors",
          osc_bytes{}.str("/zan/v1/repeat").str(",i").be32(99),
          { "/zan/v1/repeat", "i", "99" },
          {},
          { "error while handling message: /zan/v1/repeat: refused" } },
        { "add_without_arguments",
          osc_bytes{}.str("/zan/v1/timeline/add").str(","),
          { "/zan/v1/timeline/add" },
          {},
          { refused("/zan/v1/timeline/add", "invalid uuid") } },
        { "add_upper_case_uuid",
          osc_bytes{}.str("/zan/v1/timeline/add").str(",s").str(upper),
          { "/zan/v1/timeline/add", "s", upper },
          { "add " + id_text },
          {} },
        { "add_malformed_uuid",
          osc_bytes{}.str("/zan/v1/timeline/add").str(",s").str("0f8fad5b"),
          { "/zan/v1/timeline/add", "s", "0f8fad5b" },
          {},
          { refused("/zan/v1/timeline/add", "invalid uuid") } },
        { "add_uuid_as_int32",
          osc_bytes{}.str("/zan/v1/timeline/add").str(",i").be32(5),
          { "/zan/v1/timeline/add", "i", "5" },
          {},
          { refused("/zan/v1/timeline/add", "invalid uuid") } },
        { "gain",
          osc_bytes{}.str("/zan/v1/track/gain").str(",sf").str(id_text).f32(0.5f),
          { "/zan/v1/track/gain", "sf", id_text, "0.5" },
          { "gain " + id_text + " 0.5" },
          {} },
        { "gain_int32",
          osc_bytes{}.str("/zan/v1/track/gain").str(",si").str(id_text).be32(1),
          { "/zan/v1/track/gain", "si", id_text, "1" },
          { "gain " + id_text + " 1" },
          {} },
        { "gain_float64",
          osc_bytes{}.str("/zan/v1/track/gain").str(",sd").str(id_text).f64(0.25),
          { "/zan/v1/track/gain", "sd", id_text, "0.25" },
          { "gain " + id_text + " 0.25" },
          {} },
        { "gain_float64_beyond_a_float_refused",
          osc_bytes{}.str("/zan/v1/track/gain").str(",sd").str(id_text).f64(1e300),
          { "/zan/v1/track/gain", "sd", id_text, "1e300" },
          {},
          { refused("/zan/v1/track/gain", "argument out of range") } },
        { "gain_uuid_then_string_refused",
          osc_bytes{}.str("/zan/v1/track/gain").str(",ss").str(id_text).str("1"),
          { "/zan/v1/track/gain", "ss", id_text, "1" },
          {},
          { not_ok("/zan/v1/track/gain") } },
        { "gain_minus_inf_refused",
          osc_bytes{}
            .str("/zan/v1/track/gain")
            .str(",sf")
            .str(id_text)
            .f32(-std::numeric_limits<float>::infinity()),
          { "/zan/v1/track/gain", "sf", id_text, "-inf" },
          {},
          { refused("/zan/v1/track/gain", "non-finite argument") } },
        { "empty_datagram", "", {}, {}, {} },
        { "bundle_holding_stop",
          osc_bytes{}.str("#bundle").be64(1).be32(20).str("/zan/v1/stop").str(","),
          {},
          {},
          {} },
        { "wildcard_address", osc_bytes{}.str("/zan/v1/*").str(","), { "/zan/v1/*" }, {}, {} },
        { "address_compared_with_case",
          osc_bytes{}.str("/ZAN/V1/PLAY").str(","),
          { "/ZAN/V1/PLAY" },
          {},
          {} },
        { "unknown_address",
          osc_bytes{}.str("/zan/v1/nothing").str(",i").be32(1),
          { "/zan/v1/nothing", "i", "1" },
          {},
          {} },
        { "zero_bytes_after_a_valid_message",
          play + std::string(4, '\0'),
          {},
          {},
          { not_ok("/zan/v1/play") } },
        { "message_of_4096_bytes",
          blob_play(4072),
          {},
          { "play" },
          { "osc message with extra arguments for: /zan/v1/play" } },
        { "message_cut_at_4096_bytes", blob_play(4076), {}, {}, { not_ok("/zan/v1/play") } },
        { "bytes_beyond_4096_are_not_read",
          blob_play(4072) + "x",
          {},
          { "play" },
          { "osc message with extra arguments for: /zan/v1/play" } },
    };
}

TEST_F(osc_codec_over_udp, decodes_from_our_client_and_from_oscsend)
{
    bool oscsend = test::have_program("oscsend");
    // Counts the datagrams of both senders, because handled_reaches() waits for a total.
    int sent = 0;
    for (auto& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        send_raw(c.bytes);
        // Ends the test on a timeout, as a datagram arriving late would be taken for the next
        // case's.
        ASSERT_TRUE(handled_reaches(++sent));
        EXPECT_EQ(take_calls(), c.calls);
        EXPECT_EQ(log.texts(), c.logs);
        // Cleared so that the pass with oscsend has to produce the same lines anew.
        log.clear();

        if (!oscsend || c.oscsend.empty())
            continue;
        std::string args;
        for (auto& a : c.oscsend)
            args.append(" ").append(test::shell_quote(a));
        // Our hand-written bytes are the ones liblo makes.
        EXPECT_EQ(test::run_and_read("oscsend -" + args), c.bytes);
        // Stops if the command fails, since waiting for its datagram could then take the full two
        // minutes.
        ASSERT_EQ(
          std::system(fmt::format("oscsend 127.0.0.1 {}{}", server->bound_port(), args).c_str()),
          0);
        ASSERT_TRUE(handled_reaches(++sent));
        EXPECT_EQ(take_calls(), c.calls) << "sent by oscsend";
        EXPECT_EQ(log.texts(), c.logs) << "sent by oscsend";
        log.clear();
    }
    // Comes after the loop, so the cases sent by our client have been checked before the test
    // reports itself skipped.
    if (!oscsend)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed; only our client sent";
}

// The value 98 makes the repeat handler throw a logic_error. That play is still recorded shows the
// server went on to the second datagram.
TEST_F(osc_codec_over_udp, any_standard_exception_of_a_handler_is_logged_and_the_next_served)
{
    send_raw(osc_bytes{}.str("/zan/v1/repeat").str(",i").be32(98));
    send_raw(osc_bytes{}.str("/zan/v1/play").str(","));
    ASSERT_TRUE(handled_reaches(2));
    EXPECT_EQ(take_calls(), std::vector<std::string>{ "play" });
    // Stops unless there is exactly one entry, since the lines below index it.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, spdlog::level::err);
    EXPECT_EQ(log.entries()[0].text,
              "error while handling message: /zan/v1/repeat: not a runtime error");
}

// With osc::handler the receiver still runs on the I/O thread but leaves the call to the loop,
// which makes it inside loop.run() on this thread. That is why times and ran_on need no lock.
TEST_F(osc_codec_over_udp, posted_handlers_run_on_the_loop_thread_in_order)
{
    flux::manual_event_loop loop;
    std::vector<double> times;
    std::thread::id ran_on;
    auto receive = osc::receiver(osc::handler(loop, [&](api::jump j) {
        times.push_back(j.time);
        ran_on = std::this_thread::get_id();
    }));
    udp_server posting{ io.context, std::nullopt, 0, loopback };
    // Tells this thread that receive(b) has returned, and so that the call has been queued.
    std::atomic<int> done{ 0 };
    posting.run([&](asio::streambuf& b) {
        receive(b);
        ++done;
        done.notify_all();
    });
    udp_client client{ io.context, loopback, posting.bound_port() };
    client.send(loopback, posting.bound_port(), osc::sender(api::jump{ 2.0 }));
    // Blocks while the count is 0 and returns at once if it has already moved on. Sending the
    // second datagram after that fixes the order in which the calls are queued.
    done.wait(0);
    client.send(loopback, posting.bound_port(), osc::sender(api::jump{ 3.0 }));
    done.wait(1);
    EXPECT_TRUE(times.empty()) << "nothing runs on the I/O thread";
    EXPECT_EQ(loop.run(), 2u);
    EXPECT_EQ(times, (std::vector<double>{ 2.0, 3.0 }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Hands bytes to a receiver as the server would, but on the calling thread and without a socket,
// so the outcome can be checked as soon as it returns.
void feed(const std::function<void(asio::streambuf&)>& receive, const std::string& bytes)
{
    asio::streambuf buffer;
    buffer.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    receive(buffer);
}

// Of two handlers for the same type the one listed first is called. The jump message has no
// handler here and is dropped without a call.
TEST(osc_receiver, one_table_serves_every_address_and_the_first_handler_of_one_wins)
{
    std::vector<std::string> calls;
    std::function<void(asio::streambuf&)> receive =
      osc::receiver([&](api::play) { calls.push_back("first play"); },
                    [&](api::stop) { calls.push_back("stop"); },
                    [&](api::play) { calls.push_back("second play"); },
                    [&](api::repeat r) { calls.push_back(fmt::format("repeat {}", r.value)); });
    feed(receive, osc_bytes{}.str("/zan/v1/play").str(","));
    feed(receive, osc_bytes{}.str("/zan/v1/repeat").str(",i").be32(4));
    feed(receive, osc_bytes{}.str("/zan/v1/stop").str(","));
    feed(receive, osc_bytes{}.str("/zan/v1/jump").str(",d").f64(1));
    EXPECT_EQ(calls, (std::vector<std::string>{ "first play", "repeat 4", "stop" }));
}

TEST(osc_receiver, a_flood_of_bad_datagrams_logs_a_burst_then_one_count_per_window)
{
    test::log_capture log;
    auto now = std::chrono::steady_clock::time_point{};
    // The clock reads the local now, which the test moves by hand, so a window ends exactly when
    // the test says. The limit is three warnings per second.
    osc::warnings().reset({ 3, std::chrono::seconds{ 1 } }, [&] { return now; });
    std::function<void(asio::streambuf&)> receive = osc::receiver([](api::repeat) {});
    auto bad = osc_bytes{}.str("/zan/v1/repeat").str(",s").str("1").bytes();
    // Three are logged and 997 held back, in the window that opens at time zero.
    for (int i = 0; i < 1000; ++i)
        feed(receive, bad);
    EXPECT_EQ(log.count("error while parsing message: /zan/v1/repeat"), 3u);
    EXPECT_EQ(log.entries().size(), 3u);

    log.clear();
    // One millisecond short of the window's end, so this warning is held back as well: 997 + 1 =
    // 998.
    now += std::chrono::milliseconds{ 999 };
    feed(receive, bad);
    EXPECT_TRUE(osc::warnings().flush()) << "the count waits for its window to end";
    EXPECT_TRUE(log.entries().empty()) << "still the same window";
    // The count is told when its window ends, though no warning follows.
    now += std::chrono::milliseconds{ 1 };
    EXPECT_FALSE(osc::warnings().flush()) << "the count was told";
    // A second flush must add nothing; the log is compared with a single line below.
    osc::warnings().flush();
    EXPECT_EQ(
      log.texts(),
      (std::vector<std::string>{ "998 more warnings about network input were not logged" }));

    // Or at the next warning, when that comes before the flush.
    log.clear();
    // A new window: three are logged and seven held back.
    for (int i = 0; i < 10; ++i)
        feed(receive, bad);
    now += std::chrono::seconds{ 1 };
    // A valid message with a spare argument gives a warning of another kind under the same
    // limiter. The window has ended, so the seven are told first and this warning follows.
    feed(receive, osc_bytes{}.str("/zan/v1/repeat").str(",ii").be32(1).be32(2));
    osc::warnings().flush();
    EXPECT_EQ(log.count("error while parsing message: /zan/v1/repeat"), 3u);
    EXPECT_EQ(log.count("7 more warnings about network input were not logged"), 1u);
    EXPECT_EQ(log.texts().back(), "osc message with extra arguments for: /zan/v1/repeat");
    EXPECT_EQ(log.entries().size(), 5u);

    // A single warning held back is told too.
    log.clear();
    // Starts another window, in which three of the four are logged and one is held back.
    now += std::chrono::seconds{ 1 };
    for (int i = 0; i < 4; ++i)
        feed(receive, bad);
    now += std::chrono::seconds{ 1 };
    osc::warnings().flush();
    EXPECT_EQ(log.texts().back(), "1 more warnings about network input were not logged");
    // The clock given above must not be called once this test returns, as it refers to the local
    // now; the limit of three would also carry over to later tests.
    osc::warnings().reset({});
}

} // namespace
} // namespace zan::net
