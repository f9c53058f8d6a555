#include "net/http_client.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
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
                     asio::yield_context yield)
      : timeouts_{ timeouts }
    {
        tcp::resolver resolver{ io };
        auto endpoints = resolver.async_resolve(host, port, yield);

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
    https_connection connection{ io_, tls_, host, port, timeouts_, yield };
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
    https_connection connection{ io_, tls_, host, port, timeouts_, yield };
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
