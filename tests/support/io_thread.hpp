#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include <thread>

namespace zan::test {

inline const boost::asio::ip::address_v4 loopback = boost::asio::ip::address_v4::loopback();

// An I/O context run by its own thread under a work guard, as the
// application roots run theirs; joined on destruction.
class io_thread
{
  public:
    io_thread()
      : thread_{ [this] { context.run(); } }
    {
    }
    ~io_thread()
    {
        guard_.reset();
        thread_.join();
    }

    io_thread(const io_thread&) = delete;
    io_thread& operator=(const io_thread&) = delete;

    boost::asio::io_context context;

  private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_ =
      boost::asio::make_work_guard(context);
    std::thread thread_;
};

} // namespace zan::test
