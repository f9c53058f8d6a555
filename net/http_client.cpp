#include "net/http_client.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/ssl.h>

#include <memory>
#include <utility>

namespace zan::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

asio::ssl::context make_tls_client_context(const std::string& extra_ca_file)
{
    asio::ssl::context context{ asio::ssl::context::tls_client };
    context.set_verify_mode(asio::ssl::verify_peer);
    context.set_default_verify_paths();
    if (!extra_ca_file.empty())
        context.load_verify_file(extra_ca_file);
    return context;
}

namespace {

using tls_stream = asio::ssl::stream<beast::tcp_stream>;

bool is_address(const std::string& host)
{
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// The system's resolver; the resolver object lives until its lookup ends.
void system_resolve(asio::io_context& io,
                    const std::string& host,
                    const std::string& port,
                    resolve_handler handler)
{
    auto resolver = std::make_shared<tcp::resolver>(io);
    resolver->async_resolve(host,
                            port,
                            [resolver, handler = std::move(handler)](boost::system::error_code ec,
                                                                     resolve_results results) {
                                handler(ec, std::move(results));
                            });
}

// A lookup that does not answer within the limit fails with the time-out; it
// may still end later, unseen. Everything the outcome touches runs on the
// coroutine's executor.
resolve_results resolve_within(asio::io_context& io,
                               const resolve_function& resolve,
                               const std::string& host,
                               const std::string& port,
                               std::chrono::steady_clock::duration limit,
                               asio::yield_context yield)
{
    struct lookup
    {
        explicit lookup(asio::any_io_executor executor)
          : wake{ executor }
        {
        }
        asio::steady_timer wake;
        bool done = false;
        boost::system::error_code error;
        resolve_results results;
    };
    auto executor = yield.get_executor();
    auto state = std::make_shared<lookup>(executor);
    state->wake.expires_after(limit);
    resolve_handler answered = [state, executor](boost::system::error_code ec,
                                                 resolve_results results) {
        asio::post(executor, [state, ec, results = std::move(results)]() mutable {
            if (state->done)
                return;
            state->done = true;
            state->error = ec;
            state->results = std::move(results);
            state->wake.cancel();
        });
    };
    if (resolve)
        resolve(host, port, std::move(answered));
    else
        system_resolve(io, host, port, std::move(answered));

    boost::system::error_code waited;
    state->wake.async_wait(yield[waited]);
    if (!state->done) {
        state->done = true;
        throw boost::system::system_error{ beast::error::timeout };
    }
    if (state->error)
        throw boost::system::system_error{ state->error };
    return std::move(state->results);
}

// One verified TLS connection for one call. The stream is shared so that the
// background shutdown can outlive the connection and the calling coroutine.
class https_connection
{
  public:
    https_connection(asio::io_context& io,
                     asio::ssl::context& tls,
                     const std::string& host,
                     const std::string& port,
                     const http_timeouts& timeouts,
                     const resolve_function& resolve,
                     asio::yield_context yield)
      : timeouts_{ timeouts }
    {
        auto endpoints = resolve_within(io, resolve, host, port, timeouts_.resolve, yield);

        auto stream = std::make_shared<tls_stream>(io, tls);
        // Servers pick their certificate by the name indication, which names
        // hosts only, never addresses.
        if (!is_address(host) &&
            SSL_set_tlsext_host_name(stream->native_handle(), host.c_str()) != 1)
            throw boost::system::system_error{ boost::system::error_code{
              static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category() } };
        stream->set_verify_callback(asio::ssl::host_name_verification{ host });

        beast::get_lowest_layer(*stream).expires_after(timeouts_.connect);
        beast::get_lowest_layer(*stream).async_connect(endpoints, yield);
        stream->async_handshake(asio::ssl::stream_base::client, yield);
        stream_ = std::move(stream);
    }

    // Closes in the background; the handler keeps the stream alive until the
    // peer has answered the close or the time-out has dropped the socket.
    ~https_connection()
    {
        if (!stream_)
            return;
        beast::get_lowest_layer(*stream_).expires_after(timeouts_.connect);
        auto* stream = stream_.get();
        stream->async_shutdown([held = std::move(stream_)](boost::system::error_code) {});
    }

    https_connection(const https_connection&) = delete;
    https_connection& operator=(const https_connection&) = delete;

    tls_stream& stream() { return *stream_; }

    // Each step may take up to the idle time-out, so a peer that moves bytes
    // slowly still finishes while one that stalls fails.
    void expect_progress() { beast::get_lowest_layer(*stream_).expires_after(timeouts_.idle); }

    string_response read_response(asio::yield_context yield)
    {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        while (!parser.is_done()) {
            expect_progress();
            http::async_read_some(*stream_, buffer, parser, yield);
        }
        return parser.release();
    }

  private:
    http_timeouts timeouts_;
    std::shared_ptr<tls_stream> stream_;
};

} // namespace

string_response http_client_asio::send_request(string_request request,
                                               std::string host,
                                               std::string port,
                                               asio::yield_context yield)
{
    https_connection connection{ io_, tls_, host, port, timeouts_, resolve_, yield };
    http::serializer<true, http::string_body> serializer{ request };
    while (!serializer.is_done()) {
        connection.expect_progress();
        http::async_write_some(connection.stream(), serializer, yield);
    }
    return connection.read_response(yield);
}

string_response http_client_asio::send_request_file(file_request request,
                                                    std::string host,
                                                    std::string port,
                                                    std::function<void(std::uint64_t)> progress,
                                                    asio::yield_context yield)
{
    https_connection connection{ io_, tls_, host, port, timeouts_, resolve_, yield };
    http::serializer<true, http::file_body> serializer{ request };
    connection.expect_progress();
    if (http::async_write_header(connection.stream(), serializer, yield) != 0) {
        for (;;) {
            connection.expect_progress();
            auto sent = http::async_write_some(connection.stream(), serializer, yield);
            progress(sent);
            if (sent == 0)
                break;
        }
    }
    return connection.read_response(yield);
}

} // namespace zan::net
