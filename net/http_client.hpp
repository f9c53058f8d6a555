#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zan::net {

using string_request = boost::beast::http::request<boost::beast::http::string_body>;
using file_request = boost::beast::http::request<boost::beast::http::file_body>;
using string_response = boost::beast::http::response<boost::beast::http::string_body>;

// How long each network step may take before the call fails with a time-out
// and its connection closes, so a stalled peer never holds the I/O thread's
// work (and with it the shutdown that joins that thread) for good.
struct http_timeouts
{
    // Connecting and the TLS handshake together.
    std::chrono::steady_clock::duration connect = std::chrono::seconds{ 30 };
    // Writing or reading without any byte moving.
    std::chrono::steady_clock::duration idle = std::chrono::seconds{ 60 };
    // Looking the host up; the system's resolver has no limit of its own.
    std::chrono::steady_clock::duration resolve = std::chrono::seconds{ 30 };
};

using resolve_results = boost::asio::ip::tcp::resolver::results_type;
using resolve_handler = std::function<void(boost::system::error_code, resolve_results)>;
// Looks a host and port up and calls the handler once, or never. Called on a
// thread of its own that the client never waits for, so it may block as the
// system's lookup does. Empty: the system's resolver.
using resolve_function =
  std::function<void(const std::string& host, const std::string& port, resolve_handler handler)>;

// A TLS client context that verifies the peer's certificate chain against the
// system trust store and, when the path is not empty, the CA certificates in
// that PEM file too (for tests and private deployments). Throws the TLS
// library's error when the file cannot be loaded.
boost::asio::ssl::context make_tls_client_context(const std::string& extra_ca_file = {});

// Makes the client's TLS context, on the I/O thread, just before the
// client's first connection: making one starts the TLS library and takes its
// ciphers (milliseconds and megabytes), and reading the system's trust store
// takes tens of milliseconds more, which a run that connects nowhere need not
// pay. Once it has made one it is not run again; should it throw, the call
// fails with that error and the next call tries again.
using tls_maker = std::function<boost::asio::ssl::context()>;

// Sends one HTTPS request per call over a fresh connection. Calls come from
// coroutines spawned on the client's I/O context and suspend at each network
// step; every failure (resolving, connecting, handshake and verification,
// writing, reading, time-out, cancel) is raised as a system error. The response
// status is the caller's to examine.
class http_client
{
  public:
    // The I/O context must outlive the client.
    explicit http_client(boost::asio::io_context& io)
      : io_{ io }
    {
    }
    virtual ~http_client() = default;

    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;

    // The caller prepares the whole request, Host and size fields included.
    virtual string_response send_request(string_request request,
                                         std::string host,
                                         std::string port,
                                         boost::asio::yield_context yield) = 0;

    // Streams the file body one chunk at a time; progress receives the bytes
    // of each step (increments, not totals), and a final 0 once the body is
    // complete.
    virtual string_response send_request_file(file_request request,
                                              std::string host,
                                              std::string port,
                                              std::function<void(std::uint64_t)> progress,
                                              boost::asio::yield_context yield) = 0;

    boost::asio::io_context& io_context() const { return io_; }

  protected:
    boost::asio::io_context& io_;
};

namespace detail {
class pending_calls;
}

class http_client_asio : public http_client
{
  public:
    // With a TLS context of the caller's, which must outlive the client.
    http_client_asio(boost::asio::io_context& io,
                     boost::asio::ssl::context& tls,
                     http_timeouts timeouts = {},
                     resolve_function resolve = {});
    // With a TLS context the client makes itself before its first connection.
    http_client_asio(boost::asio::io_context& io,
                     tls_maker make_tls,
                     http_timeouts timeouts = {},
                     resolve_function resolve = {});
    // Cancels, so that nothing the client started waits for a time-out.
    ~http_client_asio() override;

    // Any thread, returns at once: every call under way raises
    // operation_aborted as soon as the I/O thread gets to it, connections
    // still closing in the background are dropped, and every later call
    // raises operation_aborted before it connects. The owner calls it before
    // joining the I/O thread, so a stalled peer never holds that join until
    // its time-out. For good: the client takes no calls afterwards.
    void cancel();

    string_response send_request(string_request request,
                                 std::string host,
                                 std::string port,
                                 boost::asio::yield_context yield) override;

    string_response send_request_file(file_request request,
                                      std::string host,
                                      std::string port,
                                      std::function<void(std::uint64_t)> progress,
                                      boost::asio::yield_context yield) override;

  private:
    boost::asio::ssl::context& tls();

    http_timeouts timeouts_;
    resolve_function resolve_;
    tls_maker make_tls_;
    std::mutex tls_mutex_;
    // Set once, under the lock: the caller's context or the one made.
    boost::asio::ssl::context* tls_ = nullptr;
    std::optional<boost::asio::ssl::context> made_tls_;
    // Shared with each call, which may outlive the client.
    std::shared_ptr<detail::pending_calls> pending_;
};

} // namespace zan::net
