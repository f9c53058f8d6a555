// Upload of a 16 MB file through the client's file body (streamed from disk,
// one serializer step at a time, with progress calls) against a bare Beast
// write of the same bytes from memory over an identical verified connection
// to the same loopback TLS server.
#include "bench/support/file_scope.hpp"
#include "net/http_client.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/tls_certificates.hpp"

#include <benchmark/benchmark.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace ZAN_BENCH_FILE {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace zan;

// Times a PUT of one 16 MiB body (16,777,216 bytes) by two routes: the client reading it from a
// file, and a hand-built Beast stream sending it from memory. The fixture writes the file and the
// CA certificate, starts the server and makes the TLS context that both routes use. Each iteration
// goes through run, which blocks until the response has been read, so whole exchanges are timed.
constexpr std::size_t file_size = 16u << 20;

struct upload_fixture
{
    upload_fixture()
    {
        // The members below are already built when this body runs, but the paths are only names
        // until the folder exists. The certificate must be on disk before the TLS context is made
        // from it; the temporary stream closes at the end of its statement, which flushes it.
        std::filesystem::create_directories(folder);
        std::ofstream{ ca_file } << authority.certificate_pem();
        std::string bytes(file_size, '\0');
        // Fills the body with a pattern that repeats every 251 bytes: 0, 131, 11, 142 and so on.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131) % 251);
        std::ofstream{ file, std::ios::binary } << bytes;
        memory = std::move(bytes);
        tls = net::make_tls_client_context(ca_file);
    }
    ~upload_fixture() { std::filesystem::remove_all(folder); }

    // The process id keeps runs at the same time apart. Members are initialised in declaration
    // order, so the folder must stay above the two paths, the authority above the server, and the
    // server above the port.
    std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zan_https_bench_" + std::to_string(::getpid()));
    std::string ca_file = (folder / "ca.pem").string();
    std::string file = (folder / "bundle.bin").string();
    std::string memory;
    test::test_authority authority{ "Zan Bench CA" };
    test::https_server server{
        authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
        [](const test::recorded_request& r) {
            return test::scripted_reply{ 200, std::to_string(r.body.size()) };
        }
    };
    std::string port = std::to_string(server.port());
    test::io_thread io;
    // The context has no default constructor, so this one only holds the place until the
    // constructor body assigns the real one.
    asio::ssl::context tls{ asio::ssl::context::tls_client };
};

// Runs the body as a coroutine and waits for it. An exception is carried through the promise and
// thrown again here by get(). The coroutine refers to locals of this frame, which the wait keeps
// alive; the caller must not be the only thread running io, or the wait would never end.
template<typename Body>
void run(asio::io_context& io, Body body)
{
    std::promise<void> done;
    asio::spawn(
      asio::make_strand(io),
      [&](asio::yield_context yield) {
          try {
              body(yield);
              done.set_value();
          } catch (...) {
              done.set_exception(std::current_exception());
          }
      },
      asio::detached);
    done.get_future().get();
}

void send_request_file(benchmark::State& state)
{
    upload_fixture f;
    net::http_client_asio client{ f.io.context, f.tls };
    std::uint64_t sent = 0;
    for (auto _ : state) {
        run(f.io.context, [&](asio::yield_context yield) {
            net::file_request request{ http::verb::put, "/upload", 11 };
            request.set(http::field::host, "localhost");
            beast::error_code ec;
            request.body().open(f.file.c_str(), beast::file_mode::scan, ec);
            // Takes the Content-Length from the body, so the file has to be opened first.
            request.prepare_payload();
            auto response = client.send_request_file(
              std::move(request), "localhost", f.port, [&](std::uint64_t n) { sent += n; }, yield);
            benchmark::DoNotOptimize(response);
        });
        // The server records requests with their bodies; clearing them keeps 16 MB from piling up
        // per iteration.
        f.server.clear_requests();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sent));
}

void bare_beast_write(benchmark::State& state)
{
    upload_fixture f;
    for (auto _ : state) {
        run(f.io.context, [&](asio::yield_context yield) {
            asio::ip::tcp::resolver resolver{ f.io.context };
            auto endpoints = resolver.async_resolve("localhost", f.port, yield);
            asio::ssl::stream<beast::tcp_stream> stream{ f.io.context, f.tls };
            SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
            // Both this check and the server name above must be set before the handshake, which
            // uses them.
            stream.set_verify_callback(asio::ssl::host_name_verification{ "localhost" });
            beast::get_lowest_layer(stream).async_connect(endpoints, yield);
            stream.async_handshake(asio::ssl::stream_base::client, yield);
            http::request<http::string_body> request{ http::verb::put, "/upload", 11, f.memory };
            request.set(http::field::host, "localhost");
            request.prepare_payload();
            http::async_write(stream, request, yield);
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::async_read(stream, buffer, response, yield);
            benchmark::DoNotOptimize(response);
        });
        f.server.clear_requests();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// Real time, because the work happens on other threads while the benchmark's own thread mostly
// waits.
BENCHMARK(send_request_file)->Apply(zan::bench::fastest_of_five)->UseRealTime();
BENCHMARK(bare_beast_write)->Apply(zan::bench::fastest_of_five)->UseRealTime();

} // namespace
