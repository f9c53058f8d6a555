/*
 * Exercises the status in three steps: its derivation from the player's state, its comparison, and
 * its sending as OSC datagrams. The first tests call get_status and the operators directly with
 * hand-made arrangements and timelines. The sending tests commit states to the harness's player,
 * let the started service notice the change at a tick, and decode what arrives at a UDP socket.
 * State set before h.start() belongs to the first status; state set after it counts as a change.
 * Since silence can only be shown by waiting, tests that expect no datagram listen for a short
 * fixed time.
 */
#include "osc_api/status.hpp"

#include "net/udp_client.hpp"
#include "tests/osc_api/service_harness.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_limit.hpp"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::service_harness;

// Intro and verse exist in both the arrangement and the timeline. Gone is used by the timeline
// alone, so a status can carry its id while no name is found for it.
const auto intro = model::section_id::from_string("c0000000-0000-4000-8000-000000000001");
const auto verse = model::section_id::from_string("c0000000-0000-4000-8000-000000000002");
const auto gone = model::section_id::from_string("c0000000-0000-4000-8000-000000000003");
const std::string nil_text = "00000000-0000-0000-0000-000000000000";

// Leaves gone out, which is what makes its expected name empty in the cases below.
model::arrangement named_sections()
{
    model::arrangement a;
    for (auto [id, name] : { std::pair{ intro, "Intro" }, std::pair{ verse, "Verse" } }) {
        model::section s;
        s.id = id;
        s.name = name;
        a.sections = a.sections.insert(s);
    }
    return a;
}

// Items intro 0-10, verse 10-20, gone 20-30 (a section no longer there).
model::timeline_state three_items()
{
    model::timeline_state t;
    // Items touch without gaps: each starts where the one before ends, so times 10 and 20 are
    // boundaries shared by two items.
    double start = 0;
    for (auto id : { intro, verse, gone }) {
        model::timeline_item item;
        item.section_id = id;
        item.start = start;
        item.end = start + 10;
        // push_back returns a new vector and leaves the old one as it was, so the result has to be
        // assigned back.
        t.items = t.items.push_back(item);
        start += 10;
    }
    return t;
}

// Fills the status by position, so the order of the arguments must follow the order of its fields.
// Ids are passed as section ids and unwrapped to the raw value the status carries.
v1::status status_of(int playing,
                     float time,
                     float start,
                     float end,
                     model::section_id id,
                     model::section_id next,
                     std::string name,
                     std::string next_name)
{
    return { playing, time, start, end, id.value, next.value, name, next_name };
}

// One row of the table: the inputs of get_status and the status they must give. The index matters
// just while playing; a stopped row may hold an index that contradicts its time, to show that the
// time decides.
struct status_case
{
    const char* name;
    bool playing;
    double time;
    std::uint64_t index;
    bool empty_timeline;
    v1::status expected;
};

// Stopped, the item is found by time, with the start included and the end excluded: 10 belongs to
// verse (10-20), not to intro (0-10), and 30 belongs to none. A time before the timeline, -1,
// falls to the first item although the index says 2. Playing, the index wins over the time: 25
// lies in gone (20-30), yet index 1 gives verse with 10 and 20.
TEST(get_status, derives_the_status_from_the_players_state)
{
    const auto none = model::section_id{};
    // Adding one to this index wraps to 0, so a lookup of the next item that did not check the
    // range first would report intro. The row expects no current and no next section.
    const auto max = std::numeric_limits<std::uint64_t>::max();
    const status_case cases[] = {
        { "stopped_at_0_on_an_empty_timeline", false, 0, 0, true, v1::status{} },
        { "stopped_inside_the_second_item",
          false,
          15,
          0,
          false,
          status_of(0, 15, 10, 20, verse, gone, "Verse", "") },
        { "stopped_on_an_items_end_is_in_the_next",
          false,
          10,
          0,
          false,
          status_of(0, 10, 10, 20, verse, gone, "Verse", "") },
        { "stopped_before_the_timeline_is_in_the_first",
          false,
          -1,
          2,
          false,
          status_of(0, -1, 0, 10, intro, verse, "Intro", "Verse") },
        { "stopped_past_the_end_has_no_item",
          false,
          30,
          0,
          false,
          status_of(0, 30, 0, 0, none, none, "", "") },
        { "playing_takes_the_walkers_index_as_it_is",
          true,
          25,
          1,
          false,
          status_of(1, 25, 10, 20, verse, gone, "Verse", "") },
        { "playing_in_the_last_item_has_no_next",
          true,
          2.5,
          2,
          false,
          status_of(1, 2.5, 20, 30, gone, none, "", "") },
        { "playing_with_the_walker_past_the_items",
          true,
          31,
          3,
          false,
          status_of(1, 31, 0, 0, none, none, "", "") },
        { "playing_with_the_largest_index",
          true,
          1,
          max,
          false,
          status_of(1, 1, 0, 0, none, none, "", "") },
    };
    auto a = named_sections();
    for (auto& c : cases) {
        // The rows share one test body, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        auto timeline = c.empty_timeline ? model::timeline_state{} : three_items();
        auto s =
          get_status(c.playing, std::chrono::duration<double>{ c.time }, c.index, a, timeline);
        // Compared field by field, so that a failure shows the field. The times in the table are
        // exact in float, 2.5 for example, so plain equality holds after the narrowing from
        // double.
        EXPECT_EQ(s.playing, c.expected.playing);
        EXPECT_EQ(s.time, c.expected.time);
        EXPECT_EQ(s.section_start_time, c.expected.section_start_time);
        EXPECT_EQ(s.section_end_time, c.expected.section_end_time);
        EXPECT_EQ(s.section_id, c.expected.section_id);
        EXPECT_EQ(s.next_section_id, c.expected.next_section_id);
        EXPECT_EQ(s.section_name, c.expected.section_name);
        EXPECT_EQ(s.next_section_name, c.expected.next_section_name);
    }
}

// A status is made and compared at every tick: of a name of any length it
// takes no more than a datagram could carry.
TEST(get_status, takes_of_a_name_no_more_than_a_datagram_carries)
{
    auto a = named_sections();
    a.sections = a.sections.update(verse, [](model::section s) {
        // 1 << 20 is 1,048,576 bytes, far more than one UDP datagram can hold.
        s.name = std::string(std::size_t{ 1 } << 20, 'v');
        return s;
    });
    // Index 0 makes intro the current section and the long verse the next one. The short name must
    // come out whole, and the long one exactly at the limit, which shows that the bound applies to
    // a name by itself and not to the sum of both.
    auto const s = get_status(true, std::chrono::duration<double>{ 1 }, 0, a, three_items());
    EXPECT_EQ(s.section_name, "Intro");
    EXPECT_EQ(s.next_section_name, std::string(net::max_udp_payload, 'v'));
}

// Both operators are checked, since a field left out of either would let a change pass unseen.
// Float fields must compare as numbers: a comparison of bytes would tell 0 from -0 and would call
// a NaN equal to itself.
TEST(status, differs_by_any_field_with_float_equality)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const v1::status base = status_of(1, 2, 3, 4, intro, verse, "a", "b");
    EXPECT_FALSE(base != base);
    EXPECT_TRUE(base == base);

    auto zero = base;
    // The two zeros differ in their sign bit but are equal as floats, so a time that flips its
    // sign at zero is no change.
    zero.time = 0.0f;
    auto minus_zero = base;
    minus_zero.time = -0.0f;
    EXPECT_FALSE(zero != minus_zero);

    auto with_nan = base;
    with_nan.section_end_time = nan;
    EXPECT_TRUE(with_nan != with_nan) << "a NaN differs from itself";

    // One change for each of the eight fields, in the order of status_of, so the number in a
    // failure message points at the field. The values are close on purpose: 2.0001f is still a
    // float distinct from 2, and "a " differs from "a" by a trailing space.
    std::vector<std::function<void(v1::status&)>> changes = {
        [](v1::status& s) { s.playing = 0; },
        [](v1::status& s) { s.time = 2.0001f; },
        [](v1::status& s) { s.section_start_time = -3; },
        [](v1::status& s) { s.section_end_time = 5; },
        [](v1::status& s) { s.section_id = {}; },
        [](v1::status& s) { s.next_section_id = intro.value; },
        [](v1::status& s) { s.section_name = "a "; },
        [](v1::status& s) { s.next_section_name = ""; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new copy each round keeps the changes apart; otherwise a field that is not compared
        // could hide behind an earlier change.
        auto other = base;
        changes[i](other);
        EXPECT_TRUE(base != other) << "field " << i;
        EXPECT_FALSE(base == other) << "field " << i;
    }
}

using test::decode_status;

// Holds a harness that is built but not started, so a test can prepare the player or the settings
// before it calls h.start().
class status_sending : public ::testing::Test
{
  protected:
    // The player plays at the time inside the three items.
    void play_at(double seconds, std::uint64_t index = 0)
    {
        // The three values are set first and committed once, so playing, time and index belong to
        // one change.
        h.player.playing_state.set(true);
        h.player.position_state.set(seconds);
        h.player.index_state.set(index);
        h.player.commit();
    }

    // Throws instead of asserting, because a fatal gtest assertion cannot be used in a function
    // that returns a value. The exception ends the test as failed.
    v1::status next_status()
    {
        auto datagram = h.statuses.next();
        if (!datagram)
            throw std::runtime_error{ "no status came" };
        return decode_status(*datagram);
    }

    service_harness h;
};

// The player begins stopped at 0 with nothing to play, which gives a status equal to the empty
// one. That counts as no change, so a receiver hears nothing until the player moves.
TEST_F(status_sending, the_empty_status_is_not_sent_and_the_first_change_is)
{
    h.start();
    EXPECT_FALSE(h.statuses.next(std::chrono::milliseconds{ 50 })) << "a few ticks, nothing sent";
    play_at(1.0);
    auto first = next_status();
    EXPECT_EQ(first.playing, 1);
    EXPECT_EQ(first.time, 1.0f);
}

// Everything is committed before the start, so no change follows it. Stopped at 12.5 the time lies
// in verse (10-20), the status differs from the empty one, and it must go out without further
// cause.
TEST_F(status_sending, a_first_status_other_than_empty_goes_out_at_the_first_tick)
{
    h.player.arrangement_state.set(named_sections());
    h.player.timeline.set(three_items());
    h.player.position_state.set(12.5);
    h.player.commit();
    h.start();
    auto first = next_status();
    EXPECT_EQ(first.playing, 0);
    EXPECT_EQ(first.time, 12.5f);
    EXPECT_EQ(first.section_id, verse.value);
    EXPECT_EQ(first.section_name, "Verse");
    EXPECT_FALSE(h.statuses.next(std::chrono::milliseconds{ 50 })) << "sent once";
}

// A receiver on a new port is not told the current status at once; it has to wait for the next
// change.
TEST_F(status_sending, a_new_send_port_is_used_by_the_next_changed_status_only)
{
    ::zan::test::datagram_inbox other;
    // Port 0 lets the system choose a free one, which bound_port() reports. The inbox is declared
    // before the server that delivers to it, so it is destroyed after the server.
    net::udp_server other_server{ h.io.context, std::nullopt, 0, test::loopback };
    other_server.run(other.handler());
    h.start();
    play_at(1.0);
    EXPECT_EQ(next_status().time, 1.0f);

    h.change_settings([&](model::osc_settings& s) { s.send_port = other_server.bound_port(); });
    // The first datagram at the new port must carry 2. Had the change of port sent the old status
    // again, a time of 1 would arrive here first.
    play_at(2.0);
    auto moved = other.next();
    ASSERT_TRUE(moved);
    EXPECT_EQ(decode_status(*moved).time, 2.0f) << "the port change alone sent nothing";
    EXPECT_FALSE(h.statuses.next(std::chrono::milliseconds{ 50 }));
}

// A tick sends the state it finds, not a queue of past states. To get two changes between ticks
// without relying on timing, the test blocks the io context and commits both meanwhile.
TEST_F(status_sending, two_changes_within_one_tick_send_only_the_second)
{
    h.start();
    play_at(1.0);
    EXPECT_EQ(next_status().time, 1.0f);

    std::promise<void> gate;
    std::promise<void> holding;
    // This handler occupies the io context until the gate opens. The future is moved into the
    // handler, while the promises stay in the test's frame, which waits for the handler to begin.
    boost::asio::post(h.io.context, [&, opened = gate.get_future()]() mutable {
        holding.set_value();
        opened.wait();
    });
    // Without this wait the commits could come before the handler runs, and a tick could still
    // send the 3.
    holding.get_future().wait();
    play_at(3.0);
    play_at(4.0);
    gate.set_value();
    EXPECT_EQ(next_status().time, 4.0f);
    // One more change proves that the 3 was dropped and not merely delayed: a late 3 would arrive
    // ahead of the 5.
    play_at(5.0);
    EXPECT_EQ(next_status().time, 5.0f) << "3 was never sent";
}

TEST_F(status_sending, nothing_is_sent_after_stop)
{
    h.start();
    play_at(1.0);
    EXPECT_EQ(next_status().time, 1.0f);
    h.remote->stop();
    play_at(2.0);
    EXPECT_FALSE(h.statuses.next(std::chrono::milliseconds{ 100 }));
}

// A socket of the system's own, which takes whole datagrams of any size.
class plain_socket
{
  public:
    // Binds to port 0 on the loopback address, so the system picks a free port. getsockname has to
    // follow the bind, since the chosen port is known only then.
    plain_socket()
      : fd_{ ::socket(AF_INET, SOCK_DGRAM, 0) }
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Five seconds and no microseconds: the limit after which a blocked recv gives up, so that
        // a missing datagram fails a test instead of hanging it.
        timeval wait{ 5, 0 };
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
            throw std::runtime_error{ "plain socket" };
        port_ = ntohs(address.sin_port);
    }
    ~plain_socket() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same one twice.
    plain_socket(const plain_socket&) = delete;
    plain_socket& operator=(const plain_socket&) = delete;

    unsigned short port() const { return port_; }

    // The next datagram; none after five quiet seconds.
    std::optional<std::string> next()
    {
        // 65,536 bytes exceed the largest UDP payload over IPv4, 65,507, so recv never cuts a
        // datagram short.
        std::string bytes(1 << 16, '\0');
        auto got = ::recv(fd_, bytes.data(), bytes.size(), 0);
        // A timeout and any other error both end as none. A datagram of zero bytes gives an empty
        // string instead, which lets the caller tell the two apart.
        if (got < 0)
            return std::nullopt;
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

  private:
    int fd_;
    unsigned short port_ = 0;
};

// Reads the statuses from a plain socket, because these tests send datagrams near the size limit.
// The port is changed in the constructor, before a test starts the service, so the first status
// already goes to the peer.
class status_names : public status_sending
{
  protected:
    status_names()
    {
        h.change_settings([&](model::osc_settings& s) { s.send_port = peer.port(); });
    }

    // The arrangement's two sections renamed; the three items play intro, verse.
    void rename(const std::string& intro_name, const std::string& verse_name)
    {
        // Starts from fresh sections, so names from an earlier call do not remain. Inserting a
        // section whose id is present replaces it.
        auto a = named_sections();
        for (auto [id, name] : { std::pair{ intro, intro_name }, std::pair{ verse, verse_name } }) {
            auto s = a.sections.at(id);
            s.name = name;
            a.sections = a.sections.insert(s);
        }
        h.player.arrangement_state.set(a);
        h.player.timeline.set(three_items());
        h.player.commit();
    }

    // Plays at the time; the status that tells it, with its datagram's size.
    std::pair<v1::status, std::size_t> status_at(float time)
    {
        // A rename is a change of its own and may send a status with the old time before this one
        // is noticed. The loop skips such datagrams until the time matches. A caller must
        // therefore pass a time not used before in the test, or an older status with old names
        // could be taken for the answer.
        play_at(time, 0);
        for (;;) {
            auto datagram = peer.next();
            if (!datagram)
                throw std::runtime_error{ "no status came" };
            if (datagram->empty())
                throw std::runtime_error{ "an empty datagram came" };
            auto status = decode_status(*datagram);
            // Exact equality works because a float widened to double and narrowed again keeps its
            // value.
            if (status.time == time)
                return { status, datagram->size() };
        }
    }

    plain_socket peer;
};

// An OSC string ends at its first NUL, so the rest of a name cannot travel. The s suffix keeps the
// NUL in the test's strings; a plain literal would be cut before reaching the player.
TEST_F(status_names, a_name_with_a_nul_travels_up_to_it)
{
    using namespace std::string_literals;
    h.start();
    float time = 1;
    for (auto [current, next] : { std::pair{ "In\0tro"s, "Verse"s },
                                  std::pair{ "Intro"s, "Ve\0rse"s },
                                  std::pair{ "\0"s, "\0\0"s } }) {
        SCOPED_TRACE(current + "|" + next);
        rename(current, next);
        // The time grows with each pair, from 2 to 4, as status_at needs a new one each time.
        auto status = status_at(++time).first;
        // "In\0tro" has its NUL at 2 and gives "In"; "\0" has it at 0 and gives an empty name.
        // Without a NUL, find returns npos and substr keeps the whole name.
        EXPECT_EQ(status.section_name, current.substr(0, current.find('\0')));
        EXPECT_EQ(status.next_section_name, next.substr(0, next.find('\0')));
    }
}

TEST_F(status_names, a_name_too_long_for_a_datagram_is_cut_and_told_once)
{
    ::zan::test::log_capture log;
    // Two-byte characters, so that a cut could fall inside one.
    std::string huge;
    // Ends at exactly 70,000 bytes, or 35,000 characters of two bytes each, which is more than a
    // datagram carries.
    while (huge.size() < 70'000)
        huge += "\xc3\xa9";
    rename(huge, "Verse");
    h.start();
    // Three changed statuses are cut in turn, so the single log entry expected below shows that
    // the message is not repeated for each.
    for (float time : { 1.0f, 2.0f, 3.0f }) {
        SCOPED_TRACE(time);
        auto [status, size] = status_at(time);
        EXPECT_LE(size, net::max_udp_payload);
        // The lower bound guards against cutting far more than needed; the short next name has to
        // survive whole beside the long one.
        EXPECT_GT(status.section_name.size(), 60'000u);
        // All characters have two bytes, so an odd length would mean half a character at the end.
        EXPECT_EQ(status.section_name.size() % 2, 0u) << "cut inside a character";
        EXPECT_EQ(huge.compare(0, status.section_name.size(), status.section_name), 0);
        EXPECT_EQ(status.next_section_name, "Verse");
    }
    EXPECT_EQ(log.count("section names of the status cut to fit one datagram"), 1u);

    // Once the name fits again it must arrive uncut: the earlier cut leaves nothing behind.
    rename("Intro", "Verse");
    EXPECT_EQ(status_at(4.0f).first.section_name, "Intro");
}

// Lets a separate OSC program read the datagram, so the address, type tags and values are checked
// by something other than this project's own decoder.
TEST_F(status_sending, oscdump_prints_the_status_while_playing)
{
    if (!::zan::test::have_program("oscdump"))
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    // The port must be known before the service is pointed at it, as oscdump takes it as an
    // argument. With -L it flushes its output line by line, so a printed status can be read at
    // once.
    auto port = test::free_udp_port();
    ::zan::test::child_process dump{ { "oscdump", "-L", std::to_string(port) } };
    h.player.arrangement_state.set(named_sections());
    h.player.timeline.set(three_items());
    h.player.commit();
    h.change_settings([&](model::osc_settings& s) { s.send_port = port; });
    h.start();

    // oscdump binds at its own pace: change the status until it prints one.
    const std::string expected = "/zan/v1/status ifffssss 1 12.500000 10.000000 20.000000 \"" +
                                 verse.to_string() + "\" \"" + gone.to_string() +
                                 "\" \"Verse\" \"\"";
    std::optional<std::string> found;
    bool at_verse = false;
    // A status is sent when it changes, and one sent before oscdump has bound is lost. Switching
    // between 12.5 and 0 makes every round a change, so a later one gets through. Index 1 stays,
    // so both name verse with 10 and 20.
    for (auto const until = std::chrono::steady_clock::now() + ::zan::test::wait_limit;
         !found && std::chrono::steady_clock::now() < until;) {
        at_verse = !at_verse;
        play_at(at_verse ? 12.5 : 0.0, 1);
        // Reads on until 50 ms pass without a line, which also sets the pace of the changes.
        while (auto line = dump.line(std::chrono::milliseconds{ 50 })) {
            // Drops the first field, the time stamp oscdump prints, which differs from run to run.
            // A line without a space stays whole, since npos + 1 is 0.
            auto fields = line->substr(line->find(' ') + 1);
            if (fields.find(" 12.500000 ") != std::string::npos) {
                found = fields;
                break;
            }
        }
    }
    ASSERT_TRUE(found) << "waited three minutes for oscdump to print a status at 12.5 s";
    EXPECT_EQ(*found, expected);
}

} // namespace
} // namespace zan::osc_api
