#pragma once

#include "tests/support/tls_certificates.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    // Answers, then keeps the connection open without reading, so the
    // client's close is never answered.
    bool hold_open = false;
};

// Where the server stops serving every connection it accepts, holding it
// open without reading: before the TLS handshake or before the request.
enum class stall_point
{
    none,
    handshake,
    request,
};

// A TLS server on 127.0.0.1 (port chosen by the system) that runs Beast over
// Asio on its own thread, answers each request by a script and records what
// it received. Compiled once in its own library: its Beast and coroutine code
// is the heaviest part of every file that uses it.
class https_server
{
  public:
    using script = std::function<scripted_reply(const recorded_request&)>;

    https_server(const pem_pair& identity, script answer, stall_point stall = stall_point::none);
    ~https_server();

    https_server(const https_server&) = delete;
    https_server& operator=(const https_server&) = delete;

    unsigned short port() const;

    std::vector<recorded_request> requests() const;
    void clear_requests();

    // Connections accepted so far.
    std::size_t connections() const;

    // Blocks until that many connections were accepted, or requests recorded.
    void wait_for_connections(std::size_t count) const;
    void wait_for_requests(std::size_t count) const;

  private:
    class server;
    std::unique_ptr<server> server_;
};

} // namespace zan::test
