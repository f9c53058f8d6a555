#include "tests/osc_api/flood.hpp"
#include "tests/osc_api/service_harness.hpp"

#include "tests/support/log_capture.hpp"
#include "util/log_limiter.hpp"
#include "util/random_draws.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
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
using test::flood;
using test::service_harness;

using datagrams = std::vector<std::function<void(test::asio::streambuf&)>>;

const model::section_id known_sections[] = {
    model::section_id::from_string("c0000000-0000-4000-8000-000000000001"),
    model::section_id::from_string("c0000000-0000-4000-8000-000000000002"),
};
const auto unknown_section = model::section_id::from_string("c0000000-0000-4000-8000-0000000000ff");

test::remote_model two_sections()
{
    test::remote_model m;
    for (auto id : known_sections) {
        model::section s;
        s.id = id;
        s.name = "section";
        m.arrangement.sections = m.arrangement.sections.insert(s);
        m.arrangement.section_order = m.arrangement.section_order.push_back(id);
    }
    return m;
}

// Both limiters counting afresh, on a clock that moves only when a test moves
// it: one window, however long the machine takes.
class remote_timeline : public testing::Test
{
  protected:
    remote_timeline()
    {
        auto const read = [this] { return now.load(); };
        net::osc::warnings().reset({}, read);
        model::refused_timeline_edits().reset({}, read);
    }
    ~remote_timeline() override
    {
        net::osc::warnings().reset({});
        model::refused_timeline_edits().reset({});
    }

    // Read by the I/O thread's status timer as well.
    std::atomic<std::chrono::steady_clock::time_point> now{ std::chrono::steady_clock::now() };
    ::zan::test::log_capture log;
};

// The replace is checked on the GUI thread against the list last shown,
// which still holds the walker's entry; the clear sent before it is reduced
// first, in the same step.
TEST_F(remote_timeline, a_replace_reduced_after_a_clear_is_refused_with_a_bounded_warning)
{
    service_harness h{ two_sections() };
    h.start();
    h.player.playing_state.set(true);
    h.player.index_state.set(1);
    h.player.commit();
    flood sent{ h };
    constexpr int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        sent.send({ net::osc::sender(v1::timeline::add{ known_sections[0].value }),
                    net::osc::sender(v1::timeline::add{ known_sections[0].value }) });
        h.step();
        ASSERT_EQ(h.store->arrangement.timeline.size(), 2u);
        sent.send({ net::osc::sender(v1::timeline::clear{}),
                    net::osc::sender(v1::timeline::replace{ known_sections[1].value }) });
        h.step();
        EXPECT_TRUE(h.store->arrangement.timeline.empty());
    }
    EXPECT_EQ(log.count("uncaught exception"), 0u);
    EXPECT_EQ(log.count("ignoring the replace of timeline entry 1: the timeline holds 0 entries"),
              util::log_policy{}.burst);

    // The rest is counted, and told by the status timer once its window has
    // ended; the datagram only wakes the timer.
    now = now.load() + util::log_policy{}.window;
    sent.send({ net::osc::sender(v1::repeat{ 1 }) });
    auto const told = fmt::format("{} more warnings about refused timeline edits were not logged",
                                  rounds - util::log_policy{}.burst);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
    while (!log.contains(told) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds{ 10 });
    EXPECT_TRUE(log.contains(told));
}

// Every command a peer can send, in a seeded random order, while the piece
// plays on: the window steps at random moments, playback draws the list
// longer, and the walker moves. No reducer throws and every refusal is told
// within the bounds.
TEST_F(remote_timeline, a_random_stream_of_commands_while_playing_never_throws)
{
    service_harness h{ two_sections() };
    h.start();
    h.player.playing_state.set(true);
    h.player.commit();
    flood sent{ h };
    util::random_engine engine{ 77u };
    auto const draw = [&](std::uint32_t n) { return util::uniform_index(engine, n - 1); };
    auto const section = [&] {
        auto const k = draw(5);
        return k < 2 ? known_sections[k].value : unknown_section.value;
    };
    auto const command = [&]() -> std::function<void(test::asio::streambuf&)> {
        switch (draw(12)) {
            case 0:
                return net::osc::sender(v1::timeline::clear{});
            case 1:
            case 2:
                return net::osc::sender(v1::timeline::add{ section() });
            case 3:
            case 4:
                return net::osc::sender(v1::timeline::replace{ section() });
            case 5:
                return net::osc::sender(v1::timeline::replace_next{ section() });
            case 6:
                return net::osc::sender(v1::next{});
            case 7:
                return net::osc::sender(v1::prev{});
            case 8:
                return net::osc::sender(v1::jump{ static_cast<double>(draw(200)) - 50.0 });
            case 9:
                return net::osc::sender(v1::play{});
            case 10:
                return net::osc::sender(v1::pause{});
            default:
                return net::osc::sender(v1::stop{});
        }
    };
    int commands = 0;
    while (commands < 3000) {
        datagrams batch;
        for (auto n = draw(6) + 1; n > 0; --n, ++commands)
            batch.push_back(command());
        sent.send(std::move(batch));
        auto const list = h.store->arrangement.timeline;
        switch (draw(4)) {
            case 0:
                // Playback draws the list longer.
                h.store.dispatch(model::arrangement_action{ model::change_timeline_action{
                  list.push_back(known_sections[draw(2)]).push_back(known_sections[draw(2)]) } });
                break;
            case 1:
                h.player.index_state.set(draw(static_cast<std::uint32_t>(list.size()) + 3));
                h.player.playing_state.set(draw(8) != 0);
                h.player.commit();
                break;
            default:
                break;
        }
        if (draw(2) == 0)
            h.step();
    }
    h.step();
    h.step();
    EXPECT_EQ(log.count("uncaught exception"), 0u);
    EXPECT_LE(log.count("ignoring the replace of timeline entry"), util::log_policy{}.burst);
    EXPECT_LE(log.count("ignoring /zan/v1/"), util::log_policy{}.burst);
    for (auto const& id : h.store->arrangement.timeline)
        EXPECT_TRUE(h.store->arrangement.sections.find(id)) << "an entry naming no section";
}

} // namespace
} // namespace zan::osc_api
