#include "tests/osc_api/service_harness.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::service_harness;

const auto flooded_track = model::track_id::from_string("0f8fad5b-d9cb-469f-a165-70867728950e");
const auto added_section = model::section_id::from_string("b0000000-0000-4000-8000-00000000000b");

test::remote_model one_track()
{
    test::remote_model m;
    model::track t;
    t.id = flooded_track;
    m.arrangement.tracks = m.arrangement.tracks.insert(t);
    m.arrangement.track_order = m.arrangement.track_order.push_back(flooded_track);
    return m;
}

std::string what_is_dispatched(const model::playback_params_action& action)
{
    return fmt::format("playback action {}", action.index());
}

const std::string solo_dispatch = what_is_dispatched(model::set_solo_action{});

// Datagrams sent from one socket as fast as the receiver keeps up: in
// batches that fit the receive buffer, each closed by a solo of a track of
// its own, which dispatches at once and so tells that the batch was handled.
class flood
{
  public:
    explicit flood(service_harness& h)
      : h_{ h }
    {
    }

    void send(std::vector<std::function<void(test::asio::streambuf&)>> datagrams)
    {
        net::udp_client client{ h_.io.context, test::loopback, h_.recv_port() };
        constexpr std::size_t batch = 100;
        for (std::size_t first = 0; first < datagrams.size(); first += batch) {
            auto end = std::min(datagrams.size(), first + batch);
            for (auto i = first; i < end; ++i)
                client.send(test::loopback, h_.recv_port(), std::move(datagrams[i]));
            const util::uuid marker{ { 0xabcd, ++markers_ } };
            client.send(test::loopback,
                        h_.recv_port(),
                        net::osc::sender(v1::track::solo{ marker, 1 }));
            wait_for_markers();
        }
    }

    // What the flood dispatched, markers left out.
    std::vector<std::string> dispatched()
    {
        take();
        return std::exchange(dispatched_, {});
    }

  private:
    void take()
    {
        for (auto& d : h_.take_dispatches()) {
            if (d.what == solo_dispatch)
                ++markers_seen_;
            else
                dispatched_.push_back(d.what);
        }
    }

    void wait_for_markers()
    {
        for (;;) {
            auto before = h_.seen.count();
            take();
            if (markers_seen_ == markers_)
                return;
            if (!h_.seen.reach(before + 1))
                throw std::runtime_error{ "a batch of the flood was lost" };
        }
    }

    service_harness& h_;
    std::uint64_t markers_ = 0;
    std::uint64_t markers_seen_ = 0;
    std::vector<std::string> dispatched_;
};

struct flood_case
{
    const char* name;
    // The datagram of the i-th value; the flood's last datagram is the final one.
    std::function<std::function<void(test::asio::streambuf&)>(int)> datagram;
    std::function<void(const test::remote_model&)> holds_the_final_value;
};

TEST(osc_floods, a_flood_of_values_reaches_the_store_as_a_handful_of_actions_the_last_winning)
{
    const auto id = flooded_track.value;
    constexpr int count = 10'000;
    const flood_case cases[] = {
        { "gain",
          [=](int i) { return net::osc::sender(v1::track::gain{ id, i == count ? 0.75f : i * 1e-4f }); },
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
          [=](int i) { return net::osc::sender(v1::track::mute{ id, i == count ? 1 : i % 2 }); },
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
        for (int i = 0; i <= count; ++i)
            datagrams.push_back(c.datagram(i));
        sent.send(std::move(datagrams));

        auto before_the_store = sent.dispatched();
        EXPECT_LE(before_the_store.size(), 1u) << "only a lone value goes at once";
        h.step();
        h.step();
        auto after = sent.dispatched();
        EXPECT_LE(before_the_store.size() + after.size(), 3u);
        c.holds_the_final_value(h.store.get());
    }
}

TEST(osc_floods, timeline_add_stops_at_the_bound_counting_adds_not_yet_reduced)
{
    ::zan::test::log_capture log;
    auto initial = one_track();
    initial.arrangement.timeline = initial.arrangement.timeline.push_back(added_section);
    service_harness h{ initial };
    h.start();
    flood sent{ h };
    const auto bound = static_cast<int>(service::max_timeline_entries);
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
    EXPECT_EQ(h.store->arrangement.timeline.size(), static_cast<std::size_t>(bound / 2 + 1));
    adds(bound / 2 + 50);
    EXPECT_EQ(sent.dispatched().size(), static_cast<std::size_t>(bound - 1));
    reduce_all();
    EXPECT_EQ(h.store->arrangement.timeline.size(), service::max_timeline_entries);
    EXPECT_TRUE(
      log.contains("ignoring /zan/v1/timeline/add: the timeline holds 10000 entries already"));

    // Once cleared, adds are taken again.
    sent.send({ net::osc::sender(v1::timeline::clear{}) });
    h.step();
    sent.send({ net::osc::sender(v1::timeline::add{ added_section.value }) });
    h.step();
    EXPECT_EQ(h.store->arrangement.timeline.size(), 1u);
}

TEST(osc_floods, a_floods_count_is_logged_when_its_window_ends_without_a_later_warning)
{
    ::zan::test::log_capture log;
    net::osc::warnings().reset({});
    service_harness h;
    h.start();
    std::vector<std::function<void(test::asio::streambuf&)>> datagrams;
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
            if (text.starts_with("error while parsing message: /zan/v1/jump"))
                ++n;
            else if (text.ends_with(" more warnings about network input were not logged"))
                n += std::stoul(text);
        }
        return n;
    };
    while (told() < 100 &&
           std::chrono::steady_clock::now() - flood_ended < std::chrono::seconds{ 3 })
        std::this_thread::sleep_for(std::chrono::milliseconds{ 10 });
    EXPECT_EQ(told(), 100u);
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

TEST(osc_jumps, a_jump_beyond_the_pieces_reach_is_refused_with_a_warning)
{
    for (bool done : { true, false }) {
        const double reach = done ? 30.0 : 30.0 + service::open_jump_reach;
        for (bool playing : { true, false }) {
            for (double time : { 1e300, reach + 1, reach - 1, reach, -7.25 }) {
                SCOPED_TRACE(fmt::format("done {} playing {} time {}", done, playing, time));
                ::zan::test::log_capture log;
                net::osc::warnings().reset({});
                service_harness h;
                h.player.timeline.set(thirty_seconds(done));
                h.player.playing_state.set(playing);
                h.player.commit();
                h.start();
                log.clear();
                h.send(net::osc::sender(v1::jump{ time }));
                h.step();

                const bool within = time <= reach;
                std::vector<test::call> moves;
                if (within && playing)
                    moves.push_back({ fmt::format("move {}", time), std::this_thread::get_id() });
                EXPECT_EQ(h.player.take_calls(), moves);
                EXPECT_EQ(h.store->params.start_time, within && !playing ? time : 0.0);
                auto warning = fmt::format(
                  "ignoring /zan/v1/jump to {} s: beyond the piece's reach of {} s", time, reach);
                EXPECT_EQ(log.texts(),
                          within ? std::vector<std::string>{} : std::vector<std::string>{ warning });
            }
        }
    }
}

} // namespace
} // namespace zan::osc_api
