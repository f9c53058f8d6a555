/*
 * Runs a scripted TLS server on a loopback port, with one coroutine accepting connections and
 * another serving each of them. All socket work stays on a single I/O thread, while test threads
 * read the recorded requests and the connection count under a mutex and wait on one condition
 * variable. A connection carries at most one request: handshake, read, record, ask the script,
 * reply. Streams meant to stall are parked in a list that keeps them open until the server is
 * destroyed.
 */
#include "tests/support/https_server.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/ssl.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zan::test {

class https_server::server
{
  public:
    server(const pem_pair& identity, script answer, stall_point stall)
      : answer_{ std::move(answer) }
      , stall_{ stall }
    {
        namespace asio = boost::asio;
        tls_.use_certificate_chain(asio::buffer(identity.certificate));
        tls_.use_private_key(asio::buffer(identity.key), asio::ssl::context::pem);
        acceptor_.open(tcp::v4());
        // Port 0 lets the system pick a free port, which is read back below before the thread
        // starts, so `port()` needs no lock.
        acceptor_.bind({ asio::ip::address_v4::loopback(), 0 });
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        // Spawned before the thread starts, so that `run()` finds work and does not return at
        // once.
        asio::spawn(
          io_, [this](asio::yield_context yield) { accept_loop(yield); }, asio::detached);
        thread_ = std::thread{ [this] { io_.run(); } };
    }

    ~server()
    {
        // Posted because the sockets and `open_` belong to the I/O thread. Closing them makes
        // pending operations fail, the coroutines return, and `run()` ends for want of work;
        // without this the join would hang on the pending accept.
        boost::asio::post(io_, [this] {
            boost::system::error_code ec;
            acceptor_.close(ec);
            for (auto& weak : open_) {
                if (auto stream = weak.lock())
                    stream->next_layer().close(ec);
            }
        });
        thread_.join();
    }

    unsigned short port() const { return port_; }

    std::vector<recorded_request> requests() const
    {
        std::lock_guard lock{ mutex_ };
        return requests_;
    }

    // Also restarts the count `wait_for_requests` looks at: after two requests and a clear,
    // waiting for 1 needs a third. The connection count is kept.
    void clear_requests()
    {
        std::lock_guard lock{ mutex_ };
        requests_.clear();
    }

    // Connections accepted so far.
    std::size_t connections() const
    {
        std::lock_guard lock{ mutex_ };
        return connections_;
    }

    // Blocks until that many connections were accepted, or requests recorded.
    void wait_for_connections(std::size_t count) const
    {
        // Has no time limit: a count that is never reached blocks the caller for good.
        std::unique_lock lock{ mutex_ };
        changed_.wait(lock, [&] { return connections_ >= count; });
    }
    void wait_for_requests(std::size_t count) const
    {
        std::unique_lock lock{ mutex_ };
        changed_.wait(lock, [&] { return requests_.size() >= count; });
    }

  private:
    using tcp = boost::asio::ip::tcp;
    using stream_type = boost::asio::ssl::stream<tcp::socket>;

    void accept_loop(boost::asio::yield_context yield)
    {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket{ io_ };
            acceptor_.async_accept(socket, yield[ec]);
            if (ec)
                return;
            auto stream = std::make_shared<stream_type>(std::move(socket), tls_);
            open_.push_back(stream);
            {
                std::lock_guard lock{ mutex_ };
                // Counted before the handshake, so a connection that fails it or stalls there
                // still counts.
                ++connections_;
            }
            // Waiters for connections and for requests share this condition, so all are woken to
            // check their own count.
            changed_.notify_all();
            if (stall_ == stall_point::handshake) {
                stalled_.push_back(stream);
                continue;
            }
            boost::asio::spawn(
              io_,
              [this, stream](boost::asio::yield_context y) { serve(stream, y); },
              boost::asio::detached);
        }
    }

    void serve(std::shared_ptr<stream_type> stream, boost::asio::yield_context yield)
    {
        namespace http = boost::beast::http;
        boost::system::error_code ec;
        stream->async_handshake(boost::asio::ssl::stream_base::server, yield[ec]);
        if (ec)
            return;
        if (stall_ == stall_point::request) {
            stalled_.push_back(stream);
            return;
        }
        boost::beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        // Lifts Beast's default body limit, so large uploads are recorded whole.
        parser.body_limit(boost::none);
        http::async_read(*stream, buffer, parser, yield[ec]);
        if (ec)
            return;
        auto& message = parser.get();
        recorded_request request{ std::string{ message.method_string() },
                                  std::string{ message.target() },
                                  {},
                                  message.body(),
                                  stream->next_layer().remote_endpoint(ec).port(),
                                  {} };
        if (auto* name = SSL_get_servername(stream->native_handle(), TLSEXT_NAMETYPE_host_name))
            request.server_name = name;
        // A repeated header keeps its last value, and names keep the case the client sent.
        for (auto& field : message)
            request.headers[std::string{ field.name_string() }] = std::string{ field.value() };
        {
            std::lock_guard lock{ mutex_ };
            // Recorded before the script runs, so a client that has its reply can rely on the
            // request being listed.
            requests_.push_back(request);
        }
        changed_.notify_all();
        // Called without the lock, so the script may read the records; while it runs, it holds up
        // every other connection.
        auto reply = answer_(request);
        if (reply.stall) {
            stalled_.push_back(stream);
            return;
        }
        http::response<http::string_body> response{ static_cast<http::status>(reply.status),
                                                    11,
                                                    reply.body };
        response.prepare_payload();
        http::async_write(*stream, response, yield[ec]);
        // The shutdown waits for the client's own close, so it is skipped for a held connection,
        // which is parked instead.
        if (reply.hold_open)
            stalled_.push_back(stream);
        else if (!ec)
            stream->async_shutdown(yield[ec]);
    }

    script answer_;
    stall_point stall_;
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_{ boost::asio::ssl::context::tls_server };
    tcp::acceptor acceptor_{ io_ };
    unsigned short port_ = 0;
    // Weak, so a finished connection is freed and the destructor closes only those still alive.
    std::vector<std::weak_ptr<stream_type>> open_;
    std::vector<std::shared_ptr<stream_type>> stalled_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t connections_ = 0;
    std::vector<recorded_request> requests_;
    std::thread thread_;
};

https_server::https_server(const pem_pair& identity, script answer, stall_point stall)
  : server_{ std::make_unique<server>(identity, std::move(answer), stall) }
{
}

https_server::~https_server() = default;

unsigned short https_server::port() const
{
    return server_->port();
}

std::vector<recorded_request> https_server::requests() const
{
    return server_->requests();
}

void https_server::clear_requests()
{
    server_->clear_requests();
}

std::size_t https_server::connections() const
{
    return server_->connections();
}

void https_server::wait_for_connections(std::size_t count) const
{
    server_->wait_for_connections(count);
}

void https_server::wait_for_requests(std::size_t count) const
{
    server_->wait_for_requests(count);
}

} // namespace zan::test
