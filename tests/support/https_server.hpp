#pragma once

#include "tests/support/tls_certificates.hpp"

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

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zan::test {

struct recorded_request
{
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;
    unsigned short client_port = 0;
    // The name the client indicated in its handshake, empty when none.
    std::string server_name;
};

struct scripted_reply
{
    unsigned status = 200;
    std::string body;
    // Keeps the connection open and never answers.
    bool stall = false;
};

// A TLS server on 127.0.0.1 (port chosen by the system) that runs Beast over
// Asio on its own thread, answers each request by a script and records what
// it received.
class https_server
{
  public:
    using script = std::function<scripted_reply(const recorded_request&)>;

    https_server(const pem_pair& identity, script answer)
      : answer_{ std::move(answer) }
    {
        namespace asio = boost::asio;
        tls_.use_certificate_chain(asio::buffer(identity.certificate));
        tls_.use_private_key(asio::buffer(identity.key), asio::ssl::context::pem);
        acceptor_.open(tcp::v4());
        acceptor_.bind({ asio::ip::address_v4::loopback(), 0 });
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        asio::spawn(
          io_, [this](asio::yield_context yield) { accept_loop(yield); }, asio::detached);
        thread_ = std::thread{ [this] { io_.run(); } };
    }

    ~https_server()
    {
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

    https_server(const https_server&) = delete;
    https_server& operator=(const https_server&) = delete;

    unsigned short port() const { return port_; }

    std::vector<recorded_request> requests() const
    {
        std::lock_guard lock{ mutex_ };
        return requests_;
    }

    void clear_requests()
    {
        std::lock_guard lock{ mutex_ };
        requests_.clear();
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
        boost::beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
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
        for (auto& field : message)
            request.headers[std::string{ field.name_string() }] = std::string{ field.value() };
        {
            std::lock_guard lock{ mutex_ };
            requests_.push_back(request);
        }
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
        if (!ec)
            stream->async_shutdown(yield[ec]);
    }

    script answer_;
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_{ boost::asio::ssl::context::tls_server };
    tcp::acceptor acceptor_{ io_ };
    unsigned short port_ = 0;
    std::vector<std::weak_ptr<stream_type>> open_;
    std::vector<std::shared_ptr<stream_type>> stalled_;
    mutable std::mutex mutex_;
    std::vector<recorded_request> requests_;
    std::thread thread_;
};

} // namespace zan::test
