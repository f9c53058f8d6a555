#pragma once

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/streambuf.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zan::test {

// Collects what a UDP server hands its handler, for the test thread to wait on.
class datagram_inbox
{
  public:
    // Records the readable bytes without reading them.
    std::function<void(boost::asio::streambuf&)> handler()
    {
        return [this](boost::asio::streambuf& buffer) {
            auto data = buffer.data();
            put(std::string(boost::asio::buffers_begin(data), boost::asio::buffers_end(data)));
        };
    }

    void put(std::string datagram)
    {
        std::lock_guard lock{ mutex_ };
        received_.push_back(std::move(datagram));
        arrived_.notify_all();
    }

    // The next datagram, or none when nothing came within the time; by
    // default a time only a lost datagram reaches, however loaded the machine.
    std::optional<std::string> next(std::chrono::milliseconds within = std::chrono::minutes{ 2 })
    {
        std::unique_lock lock{ mutex_ };
        if (!arrived_.wait_for(lock, within, [this] { return !received_.empty(); }))
            return std::nullopt;
        auto first = std::move(received_.front());
        received_.pop_front();
        return first;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> received_;
};

} // namespace zan::test
