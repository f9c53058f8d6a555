#pragma once

#include "tests/osc_api/service_harness.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zan::osc_api::test {

inline std::string what_is_dispatched(const model::playback_params_action& action)
{
    return fmt::format("playback action {}", action.index());
}

inline const std::string solo_dispatch = what_is_dispatched(model::set_solo_action{});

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

    void send(std::vector<std::function<void(asio::streambuf&)>> datagrams)
    {
        net::udp_client client{ h_.io.context, loopback, h_.recv_port() };
        constexpr std::size_t batch = 100;
        for (std::size_t first = 0; first < datagrams.size(); first += batch) {
            auto end = std::min(datagrams.size(), first + batch);
            for (auto i = first; i < end; ++i)
                client.send(loopback, h_.recv_port(), std::move(datagrams[i]));
            const util::uuid marker{ { 0xabcd, ++markers_ } };
            client.send(loopback,
                        h_.recv_port(),
                        net::osc::sender(osc_api_spec::zan::v1::track::solo{ marker, 1 }));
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

} // namespace zan::osc_api::test
