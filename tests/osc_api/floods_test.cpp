/*
 * Floods a running service over loopback and checks that what piles up stays bounded, be it store
 * actions, timeline entries, log lines or waiting commands, while the last value still wins. Most
 * tests send through flood, which waits after each batch until it was handled, so no datagram may
 * get lost; the transport test uses raw sockets in four threads instead and expects losses. The
 * GUI runs only when a test calls step(), so checks made before a step see what is still waiting.
 * The warning limiter is shared by the process, and tests that count log lines reset it first. The
 * last test covers the range of times a jump may have.
 */
#include "tests/osc_api/flood.hpp"
#include "tests/osc_api/service_harness.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::service_harness;

const auto flooded_track = model::track_id::from_string("0f8fad5b-d9cb-469f-a165-70867728950e");
const auto added_section = model::section_id::from_string("b0000000-0000-4000-8000-00000000000b");

// The section is in the arrangement but not in the timeline, so adds naming it are valid and the
// timeline starts empty.
test::remote_model one_track()
{
    test::remote_model m;
    model::track t;
    t.id = flooded_track;
    m.arrangement.tracks = m.arrangement.tracks.insert(t);
    m.arrangement.track_order = m.arrangement.track_order.push_back(flooded_track);
    model::section s;
    s.id = added_section;
    s.name = "added";
    m.arrangement.sections = m.arrangement.sections.insert(s);
    m.arrangement.section_order = m.arrangement.section_order.push_back(added_section);
    return m;
}

using test::flood;
using test::solo_dispatch;

// One kind of value to flood with, and the check that its final value reached the store.
struct flood_case
{
    const char* name;
    // The datagram of the i-th value; the flood's last datagram is the final one.
    std::function<std::function<void(test::asio::streambuf&)>(int)> datagram;
    std::function<void(const test::remote_model&)> holds_the_final_value;
};

// Checks that values of one kind are merged while the store has not caught up, so that 10,001
// datagrams cost three actions at most.
TEST(osc_floods, a_flood_of_values_reaches_the_store_as_a_handful_of_actions_the_last_winning)
{
    const auto id = flooded_track.value;
    constexpr int count = 10'000;
    // The final values differ from those just before them: gain ends with 0.9999 and then 0.75,
    // jump with 99.99 and then 42.5. A flood cut short by one datagram would therefore show for
    // these.
    const flood_case cases[] = {
        { "gain",
          [=](int i) {
              return net::osc::sender(v1::track::gain{ id, i == count ? 0.75f : i * 1e-4f });
          },
          [](const test::remote_model& m) {
              EXPECT_EQ(m.arrangement.tracks.at(flooded_track).gain, 0.75f);
          } },
        { "panning",
          [=](int i) {
              return net::osc::sender(v1::track::panning{ id, i == count ? -0.5f : i * 1e-4f });
          },
          [](const test::remote_model& m) {
              EXPECT_EQ(m.arrangement.tracks.at(flooded_track).panning, -0.5f);
          } },
        { "mute",
          [=](int i) {
              return net::osc::sender(v1::track::mute{ id, i == count ? 1 : i % 2 });
          },
          [](const test::remote_model& m) {
              EXPECT_TRUE(m.params.mute == model::track_set{}.insert(flooded_track));
          } },
        { "jump",
          [=](int i) { return net::osc::sender(v1::jump{ i == count ? 42.5 : i * 0.01 }); },
          [](const test::remote_model& m) { EXPECT_EQ(m.params.start_time, 42.5); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_harness h{ one_track() };
        h.start();
        flood sent{ h };
        std::vector<std::function<void(test::asio::streambuf&)>> datagrams;
        // Runs up to and including count, as the row gives its final value only for i == count.
        for (int i = 0; i <= count; ++i)
            datagrams.push_back(c.datagram(i));
        sent.send(std::move(datagrams));

        // No step has run yet, so the store has reduced nothing. All but the first value have to
        // be waiting in the service by now.
        auto before_the_store = sent.dispatched();
        EXPECT_LE(before_the_store.size(), 1u) << "only a lone value goes at once";
        // Two steps, so that a value passed on during the first is reduced by the second.
        h.step();
        h.step();
        auto after = sent.dispatched();
        // Counts the actions from before and after the steps together, since it does not matter
        // how they are split.
        EXPECT_LE(before_the_store.size() + after.size(), 3u);
        c.holds_the_final_value(h.store.get());
    }
}

TEST(osc_floods, timeline_add_stops_at_the_bound_counting_adds_not_yet_reduced)
{
    ::zan::test::log_capture log;
    auto initial = one_track();
    // This one entry counts towards the bound as well, so of all the adds below only bound - 1 can
    // be taken.
    initial.arrangement.timeline = initial.arrangement.timeline.push_back(added_section);
    service_harness h{ initial };
    h.start();
    flood sent{ h };
    const auto bound = static_cast<int>(service::max_timeline_entries);
    // Returns when the service has handled all n adds, though the store need not have reduced them
    // yet.
    auto adds = [&](int n) {
        std::vector<std::function<void(test::asio::streambuf&)>> datagrams;
        for (int i = 0; i < n; ++i)
            datagrams.push_back(net::osc::sender(v1::timeline::add{ added_section.value }));
        sent.send(std::move(datagrams));
    };

    // A step takes only a budget of other threads' actions, so a few steps
    // reduce all that was sent.
    auto reduce_all = [&] {
        for (int i = 0; i < 4; ++i)
            h.step();
    };
    // Half before the steps and the rest after, so both the list and the adds
    // in flight count.
    adds(bound / 2);
    reduce_all();
    // With a bound of 10,000 the list now holds 5,000 added entries and the one from the start.
    EXPECT_EQ(h.store->arrangement.timeline.size(), static_cast<std::size_t>(bound / 2 + 1));
    // Sends 5,050 more on top of the 5,001 in the list. 4,999 of them fit and 51 are refused,
    // although the list itself does not grow until the steps below.
    adds(bound / 2 + 50);
    // The first call of dispatched(), so it covers both rounds: 5,000 and 4,999 make 9,999.
    EXPECT_EQ(sent.dispatched().size(), static_cast<std::size_t>(bound - 1));
    reduce_all();
    EXPECT_EQ(h.store->arrangement.timeline.size(), service::max_timeline_entries);
    EXPECT_TRUE(
      log.contains("ignoring /zan/v1/timeline/add: the timeline holds 10000 entries already"));

    // Once cleared, adds are taken again.
    sent.send({ net::osc::sender(v1::timeline::clear{}) });
    // Reduces the clear before the next add is sent, so the add meets an empty list.
    h.step();
    sent.send({ net::osc::sender(v1::timeline::add{ added_section.value }) });
    h.step();
    EXPECT_EQ(h.store->arrangement.timeline.size(), 1u);
}

// Every change of the timeline used to warn once per entry naming no
// section: a thousand such adds wrote half a million lines.
TEST(osc_floods, timeline_entries_naming_no_section_are_refused_with_a_bounded_log)
{
    ::zan::test::log_capture log;
    // One window for the whole flood, however long the machine takes.
    auto const start = std::chrono::steady_clock::now();
    // The clock given here always returns start, so the window never ends and only its first burst
    // may be logged.
    net::osc::warnings().reset({}, [start] { return start; });
    service_harness h{ one_track() };
    h.start();
    log.clear();
    flood sent{ h };
    constexpr int count = 1'000;
    std::vector<std::function<void(test::asio::streambuf&)>> datagrams;
    for (int i = 0; i < count; ++i) {
        // Each i gives an id of its own, and none of them is in the arrangement. Refusals thus
        // cannot be held down merely for having the same text.
        const util::uuid unknown{ { 0x5eed, static_cast<std::uint64_t>(i) } };
        // All three commands that name a section share the flood: 250 replace, 250 replace_next
        // and 500 add.
        switch (i % 4) {
            case 0:
                datagrams.push_back(net::osc::sender(v1::timeline::replace{ unknown }));
                break;
            case 1:
                datagrams.push_back(net::osc::sender(v1::timeline::replace_next{ unknown }));
                break;
            default:
                datagrams.push_back(net::osc::sender(v1::timeline::add{ unknown }));
        }
    }
    sent.send(std::move(datagrams));
    h.step();
    // The refusal comes before anything is dispatched. The flood's own solo markers are already
    // left out here.
    EXPECT_TRUE(sent.dispatched().empty());
    EXPECT_EQ(h.loop.waiting(), 0u) << "nothing waits for the window";
    EXPECT_TRUE(h.store->arrangement.timeline.empty());

    // The burst of one window, and nothing else.
    EXPECT_EQ(log.count("no section has the id"), util::log_policy{}.burst);
    // The same number as the line above, which proves that the log holds no other line, neither
    // from the markers nor from the step.
    EXPECT_EQ(log.texts().size(), util::log_policy{}.burst);
    ASSERT_FALSE(log.texts().empty());
    // The id for i = 0, which went out as a replace; this is why the first line names that
    // command.
    const util::uuid first{ { 0x5eed, 0 } };
    EXPECT_EQ(log.texts().front(),
              "ignoring /zan/v1/timeline/replace: no section has the id " + first.to_string());

    // A section of the arrangement is still taken.
    sent.send({ net::osc::sender(v1::timeline::add{ added_section.value }) });
    h.step();
    EXPECT_TRUE(h.store->arrangement.timeline == model::timeline{ added_section });
    // Without this the stopped clock would stay with the shared limiter for the tests that follow.
    net::osc::warnings().reset({});
}

TEST(osc_floods, a_floods_count_is_logged_when_its_window_ends_without_a_later_warning)
{
    ::zan::test::log_capture log;
    net::osc::warnings().reset({});
    service_harness h;
    h.start();
    std::vector<std::function<void(test::asio::streambuf&)>> datagrams;
    // A NaN fails while the message is parsed, so each of the hundred causes one warning and no
    // jump.
    for (int i = 0; i < 100; ++i)
        datagrams.push_back(net::osc::sender(v1::jump{ std::nan("") }));
    flood{ h }.send(std::move(datagrams));
    const auto flood_ended = std::chrono::steady_clock::now();

    // Every one of the hundred is told, logged or counted, with no warning
    // after the flood: the status tick tells the count when its second-long
    // window ends. The bound is generous; it only tells a count that waits.
    auto told = [&] {
        std::size_t n = 0;
        for (auto& text : log.texts()) {
            // A logged jump counts as one, a summary as the number it begins with: 10 logged lines
            // and "90 more warnings ..." would make 100.
            if (text.starts_with("error while parsing message: /zan/v1/jump"))
                ++n;
            else if (text.ends_with(" more warnings about network input were not logged"))
                n += std::stoul(text);
        }
        return n;
    };
    // Polls, as the summary is written by another thread at a time the test does not control. The
    // loop ends at 100 or after three minutes.
    while (told() < 100 &&
           std::chrono::steady_clock::now() - flood_ended < std::chrono::minutes{ 3 })
        std::this_thread::sleep_for(std::chrono::milliseconds{ 10 });
    // Asks for exactly 100, so a warning that is both logged and counted fails as well.
    EXPECT_EQ(told(), 100u);
    net::osc::warnings().reset({});
}

// Runs the filler once and keeps the encoded bytes, so the sender threads can share them read-only
// and send without encoding each time.
std::string bytes_of(const std::function<void(test::asio::streambuf&)>& filler)
{
    test::asio::streambuf buffer;
    filler(buffer);
    auto data = buffer.data();
    return { test::asio::buffers_begin(data), test::asio::buffers_end(data) };
}

// Runs in two phases. While the senders run, the test never steps the GUI and records how much
// waits at most. Afterwards it sends one last command, makes sure that it was read, and steps once
// to see what the player gets.
TEST(osc_floods, a_transport_flood_from_four_senders_waits_bounded_and_the_last_command_wins)
{
    ::zan::test::log_capture log;
    net::osc::warnings().reset({});
    auto initial = one_track();
    initial.arrangement.timeline = initial.arrangement.timeline.push_back(added_section);
    service_harness h{ initial };
    h.start();
    // Drops what the start dispatched, as the count of actions below must hold only what the flood
    // caused.
    h.take_dispatches();
    const auto section = added_section.value;
    // The pause has to stay at index 2: it is sent as the last command at the end, where the
    // player's last call is compared with "pause".
    const std::vector<std::string> kinds{
        bytes_of(net::osc::sender(v1::play{})),
        bytes_of(net::osc::sender(v1::stop{})),
        bytes_of(net::osc::sender(v1::pause{})),
        bytes_of(net::osc::sender(v1::next{})),
        bytes_of(net::osc::sender(v1::prev{})),
        bytes_of(net::osc::sender(v1::timeline::replace{ section })),
        bytes_of(net::osc::sender(v1::timeline::replace_next{ section })),
        bytes_of(net::osc::sender(v1::timeline::clear{})),
    };

    // Four senders, each on a socket of its own, as fast as they can; the
    // window meanwhile does not run at all, the worst a busy one can do.
    constexpr int per_sender = 25'000;
    std::atomic<int> senders_left{ 4 };
    std::vector<std::thread> senders;
    // i is captured by value because it changes while the threads start. The rest is captured by
    // reference, so the threads have to be joined before these locals go.
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&, i] {
            test::asio::io_context context;
            test::asio::ip::udp::socket socket{ context, test::asio::ip::udp::v4() };
            const test::asio::ip::udp::endpoint to{ test::loopback, h.recv_port() };
            // Starting at i shifts each sender by one kind: the first begins with play, the second
            // with stop, so the kinds arrive mixed.
            for (int k = 0; k < per_sender; ++k)
                socket.send_to(
                  test::asio::buffer(kinds[static_cast<std::size_t>(i + k) % kinds.size()]), to);
            // Counted down only after the last send, so the measuring loop below goes on as long
            // as any sender is busy.
            --senders_left;
        });

    // What waits for the window: closures in its loop, the service's
    // commands, and actions in the store's queue. Status datagrams keep
    // coming throughout: each move of the playhead is told.
    std::size_t most_closures = 0;
    std::size_t most_commands = 0;
    std::size_t most_actions = 0;
    // A running total: take_dispatches() empties the harness's record, but with no step to reduce
    // them the actions all remain in the store's queue.
    std::size_t actions = 0;
    int moves = 0;
    bool told_every_move = true;
    do {
        most_closures = std::max(most_closures, h.loop.waiting());
        most_commands = std::max(most_commands, h.remote->waiting_commands());
        actions += h.take_dispatches().size();
        most_actions = std::max(most_actions, actions);
        // Each move has a time of its own, so its status can be told from older ones. These small
        // whole numbers are exact as float, which allows the == below.
        h.player.position_state.set(++moves);
        h.player.commit();
        bool told = false;
        // Statuses of earlier times may come first and are skipped. Two minutes without any
        // datagram end the wait and, through told_every_move, the measuring too.
        while (!told) {
            auto datagram = h.statuses.next(std::chrono::minutes{ 2 });
            if (!datagram)
                break;
            told = test::decode_status(*datagram).time == static_cast<float>(moves);
        }
        told_every_move = told_every_move && told;
    } while (senders_left > 0 && told_every_move);
    // Joined before the fatal assertion, as returning with a joinable std::thread would terminate
    // the process.
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(told_every_move) << "no status for the move to " << moves << " during the flood";
    EXPECT_GT(moves, 0);
    EXPECT_LE(most_closures, 1u) << "one closure runs what waits";
    EXPECT_LE(most_commands, service::max_waiting_commands);
    EXPECT_LE(most_actions, 1u) << "a clear behind a clear is none";

    // A solo of a track of its own, dispatched at once, tells that what was
    // sent before it from the same socket was read. The first marker goes
    // until one comes through the backlog; behind it the last command of
    // all finds room.
    std::uint64_t marker = 0;
    // Sends the given bytes, if any, and then a solo marker from the same socket, and waits for a
    // solo to be dispatched. Returns false if none was seen within the given time.
    auto marked = [&](std::optional<std::string> before, std::chrono::seconds within) {
        {
            net::udp_client client{ h.io.context, test::loopback, h.recv_port() };
            if (before)
                client.send(
                  test::loopback, h.recv_port(), [bytes = *before](test::asio::streambuf& b) {
                      b.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                  });
            client.send(test::loopback,
                        h.recv_port(),
                        net::osc::sender(v1::track::solo{ util::uuid{ { 0xabcd, ++marker } }, 1 }));
        }
        auto const deadline = std::chrono::steady_clock::now() + within;
        do {
            // The count is read before the dispatches are taken. One that arrives in between has
            // then raised the count already, so the wait returns at once instead of missing it.
            auto count = h.seen.count();
            for (auto& d : h.take_dispatches())
                if (d.what == solo_dispatch)
                    return true;
            h.seen.reach(count + 1, std::chrono::seconds{ 1 });
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    // A marker lost in the backlog is sent again after a while.
    bool through = false;
    // Up to 24 tries of five seconds give the backlog about two minutes to drain.
    for (int i = 0; i < 24 && !through; ++i)
        through = marked(std::nullopt, std::chrono::seconds{ 5 });
    ASSERT_TRUE(through) << "no marker came through after the flood";
    // Sends the pause only now that a marker got through, as the full receive buffer could have
    // dropped it earlier.
    ASSERT_TRUE(marked(kinds[2], std::chrono::seconds{ 120 }))
      << "the marker after the last command never arrived";
    EXPECT_LE(h.loop.waiting(), 1u);
    // The first step since the start, so everything that was left waiting runs here in one go.
    h.step();
    auto calls = h.player.take_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(calls.size(), service::max_waiting_commands);
    EXPECT_EQ(calls.back().what, "pause") << "the last command did not win";
    EXPECT_EQ(h.remote->waiting_commands(), 0u);
    auto const texts = log.texts();
    EXPECT_TRUE(
      std::any_of(texts.begin(),
                  texts.end(),
                  [](const std::string& t) { return t.starts_with("ignoring /zan/v1/"); }))
      << "the commands pushed out are not told";
    net::osc::warnings().reset({});
}

// Three items of ten seconds each.
model::timeline_state thirty_seconds(bool done)
{
    model::timeline_state t;
    for (int i = 0; i < 3; ++i) {
        model::timeline_item item;
        item.section_id = added_section;
        item.start = 10.0 * i;
        item.end = 10.0 * (i + 1);
        t.items = t.items.push_back(item);
    }
    t.done = done;
    return t;
}

// Tries each time with a finished and an open piece, playing and stopped, each in a harness of its
// own.
TEST(osc_jumps, a_jump_beyond_the_pieces_reach_is_refused_and_one_before_its_start_goes_to_0)
{
    const auto nan = std::nan("");
    for (bool done : { true, false }) {
        // A finished piece can be reached up to its end at 30 s, an open one up to open_jump_reach
        // further.
        const double reach = done ? 30.0 : 30.0 + service::open_jump_reach;
        struct row
        {
            double time;
            // Where the jump goes; none when it is refused.
            std::optional<double> target;
        };
        // The reach itself is still allowed and one second more is refused. Any negative time,
        // however large, goes to 0 without a warning, while NaN is refused.
        const row rows[] = {
            { 1e300, std::nullopt },  { reach + 1, std::nullopt },
            { reach - 1, reach - 1 }, { reach, reach },
            { -7.25, 0.0 },           { -1, 0.0 },
            { -1e300, 0.0 },          { nan, std::nullopt },
        };
        for (bool playing : { true, false }) {
            for (auto const& r : rows) {
                SCOPED_TRACE(fmt::format("done {} playing {} time {}", done, playing, r.time));
                ::zan::test::log_capture log;
                // Reset for each row, or warnings of earlier rows could use up the burst and hide
                // the one expected here.
                net::osc::warnings().reset({});
                // Away from 0, so that a jump to 0 shows while stopped.
                test::remote_model initial;
                initial.params.start_time = 12.0;
                service_harness h{ initial };
                // Set and committed before the start, so the service knows the piece's length and
                // the playing state when the jump arrives.
                h.player.timeline.set(thirty_seconds(done));
                h.player.playing_state.set(playing);
                h.player.commit();
                h.start();
                log.clear();
                // A refused jump reaches nothing; the repeat behind it tells
                // that it was read.
                {
                    net::udp_client client{ h.io.context, test::loopback, h.recv_port() };
                    client.send(
                      test::loopback, h.recv_port(), net::osc::sender(v1::jump{ r.time }));
                }
                h.send(net::osc::sender(v1::repeat{ 1 }));
                h.step();

                std::vector<test::call> moves;
                if (r.target && playing)
                    moves.push_back(
                      { fmt::format("move {}", *r.target), std::this_thread::get_id() });
                EXPECT_EQ(h.player.take_calls(), moves);
                // Only an accepted jump while stopped changes the start time: -7.25 gives 0 then,
                // but leaves 12 while playing, when the player is moved instead.
                EXPECT_EQ(h.store->params.start_time, r.target && !playing ? *r.target : 12.0);
                std::vector<std::string> warnings;
                // NaN is refused by the parser and so has another text than 1e300, which parses
                // well and is refused only against the reach.
                if (std::isnan(r.time))
                    warnings.push_back(
                      "error while parsing message: /zan/v1/jump: non-finite argument");
                else if (!r.target)
                    warnings.push_back(
                      fmt::format("ignoring /zan/v1/jump to {} s: beyond the piece's reach of {} s",
                                  r.time,
                                  reach));
                EXPECT_EQ(log.texts(), warnings);
            }
        }
    }
}

} // namespace
} // namespace zan::osc_api
