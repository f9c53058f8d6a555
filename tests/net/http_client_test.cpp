/*
 * Runs calls of http_client_asio as coroutines on an I/O thread, mostly against a scripted HTTPS
 * server on the same machine, while the test thread waits. in_coroutine turns each call into a
 * future of an outcome, which holds either the response or the error. The fixture makes its own
 * certificate authority and writes its certificate to the file that the client's TLS context is
 * made from. The first tests cover requests, replies and certificate checks; the later ones stall
 * the server or the lookup and expect a time-out, a cancel or the client's destruction to end the
 * call. In each test the client is destroyed before the context it runs on.
 */
#include "net/http_client.hpp"

#include "tests/support/https_server.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/tls_certificates.hpp"
#include "tests/support/wait_limit.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zan::net {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using test::https_server;
using test::recorded_request;
using test::scripted_reply;

// What a coroutine produced: its value or the code and text of the error it
// raised. The error is copied out on the I/O thread, so no exception object is
// shared between threads.
template<typename R>
struct outcome
{
    // Empty when the call raised an error; error and what are filled in only in that case.
    std::optional<R> value;
    boost::system::error_code error;
    std::string what;

    // Moves the value out, so it is to be called once. For a failed call it throws on the test
    // thread, which fails the test with the message of the original error.
    R take()
    {
        if (!value)
            throw std::runtime_error{ "the call failed: " + what };
        return std::move(*value);
    }
};

// Runs the body in a coroutine on the client's I/O thread.
template<typename Body>
auto in_coroutine(asio::io_context& io, Body body)
{
    using result = outcome<decltype(body(std::declval<asio::yield_context>()))>;
    // Shared with the coroutine, which can outlive this function: the caller gets the future back
    // while the body may not have started yet.
    auto promise = std::make_shared<std::promise<result>>();
    auto future = promise->get_future();
    // Each call gets a strand of its own, so its handlers do not run at the same time. Bodies
    // often capture a test's locals by reference, so a test must wait for the future before those
    // locals go.
    asio::spawn(
      asio::make_strand(io),
      [promise, body = std::move(body)](asio::yield_context yield) {
          result out;
          try {
              // Only a system_error becomes an outcome, so a body has to report its failures as
              // one.
              out.value.emplace(body(yield));
          } catch (const boost::system::system_error& e) {
              out.error = e.code();
              out.what = e.what();
          }
          promise->set_value(std::move(out));
      },
      asio::detached);
    return future;
}

// The 11 stands for HTTP/1.1. prepare_payload comes last because it derives Content-Length from
// the body, 5 for "hello". The Host field is "localhost" even when a test connects by address.
string_request post(const std::string& target, const std::string& body)
{
    string_request request{ http::verb::post, target, 11, body };
    request.set(http::field::host, "localhost");
    request.set(http::field::content_type, "text/plain");
    request.prepare_payload();
    return request;
}

// The members depend on their order of declaration: ca_file is built from folder, and localhost is
// signed by authority. The constructor's body runs after all of them, so it can write the
// certificate at once.
class http_client_test : public ::testing::Test
{
  protected:
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test makes a TLS context from it.
    http_client_test() { std::ofstream{ ca_file } << authority.certificate_pem(); }
    ~http_client_test() override { std::filesystem::remove_all(folder); }

    // Process id and test name together keep tests that run at the same time in separate folders.
    // The current test's info is available here because the fixture is constructed as part of its
    // test.
    const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("zan_https_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
        return path;
    }();
    const std::string ca_file = (folder / "ca.pem").string();
    test::test_authority authority{ "Zan Test CA" };
    test::pem_pair localhost = authority.issue("localhost", "DNS:localhost,IP:127.0.0.1");
};

TEST_F(http_client_test, a_request_reaches_the_server_intact_and_an_error_status_is_returned)
{
    // A status such as 403 is a complete reply, so it must come back as a value and not as an
    // error.
    https_server server{ localhost, [](const recorded_request&) {
                            return scripted_reply{ 403, "go away" };
                        } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    http_client_asio client{ io.context, tls };

    // Both by name and by address, each checked against the certificate.
    for (std::string host : { "localhost", "127.0.0.1" }) {
        auto response =
          in_coroutine(io.context,
                       [&](asio::yield_context yield) {
                           return client.send_request(
                             post("/a/b?x=1", "hello"), host, std::to_string(server.port()), yield);
                       })
            .get()
            .take();
        EXPECT_EQ(response.result_int(), 403u);
        EXPECT_EQ(response.body(), "go away");
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/a/b?x=1");
    EXPECT_EQ(requests[0].headers["Host"], "localhost");
    EXPECT_EQ(requests[0].headers["Content-Type"], "text/plain");
    EXPECT_EQ(requests[0].headers["Content-Length"], "5");
    EXPECT_EQ(requests[0].body, "hello");
    // Names are indicated to the server, addresses never.
    EXPECT_EQ(requests[0].server_name, "localhost");
    EXPECT_EQ(requests[1].server_name, "");
}

TEST_F(http_client_test, a_host_that_does_not_resolve_raises_before_anything_is_sent)
{
    https_server server{ localhost, [](const recorded_request&) { return scripted_reply{}; } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    http_client_asio client{ io.context, tls };
    // The top-level domain .invalid is reserved and has no hosts, so the lookup fails whatever
    // network the test runs on.
    auto result = in_coroutine(io.context, [&](asio::yield_context yield) {
        return client.send_request(
          post("/", "x"), "no-such-host.invalid", std::to_string(server.port()), yield);
    });
    EXPECT_TRUE(result.get().error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(http_client_test, a_file_body_is_sent_in_steps_of_at_most_4096_bytes_ending_with_zero)
{
    // Replies with the number of bytes received, so the client's response also confirms what
    // arrived.
    https_server server{ localhost, [](const recorded_request& r) {
                            return scripted_reply{ 200, std::to_string(r.body.size()) };
                        } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    http_client_asio client{ io.context, tls };

    // The pattern repeats every 251 bytes, and 4096 is 16 times 251 plus 80. Neighbouring blocks
    // therefore start at different points of it, and a lost, repeated or swapped block shows up
    // when the bodies are compared.
    std::string bytes(100'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    auto path = (folder / "bundle.bin").string();
    std::ofstream{ path, std::ios::binary } << bytes;

    // Filled on the I/O thread and read here only after the future is ready, so it needs no lock.
    std::vector<std::uint64_t> steps;
    auto response =
      in_coroutine(io.context,
                   [&](asio::yield_context yield) {
                       file_request request{ http::verb::put, "/upload", 11 };
                       request.set(http::field::host, "localhost");
                       boost::beast::error_code ec;
                       request.body().open(path.c_str(), boost::beast::file_mode::scan, ec);
                       if (ec)
                           throw boost::system::system_error{ ec };
                       // Needs the file to be open already, since Content-Length comes from the
                       // file's size.
                       request.prepare_payload();
                       return client.send_request_file(
                         std::move(request),
                         "localhost",
                         std::to_string(server.port()),
                         [&](std::uint64_t n) { steps.push_back(n); },
                         yield);
                   })
        .get()
        .take();

    EXPECT_EQ(response.body(), "100000");
    // Asserted first, because back() on an empty vector is undefined.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), 0u);
    for (auto step : steps)
        EXPECT_LE(step, 4096u);
    // With at most 4096 bytes a step, 100000 bytes take at least 25 steps, and the closing zero
    // adds nothing to the sum.
    EXPECT_EQ(std::accumulate(steps.begin(), steps.end(), std::uint64_t{ 0 }), 100'000u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, bytes);
    EXPECT_EQ(server.requests()[0].headers["Content-Length"], "100000");
}

TEST_F(http_client_test, two_coroutines_at_once_get_their_own_connections_and_intact_replies)
{
    // Large echoed bodies so that both exchanges interleave on the I/O thread.
    https_server server{ localhost, [](const recorded_request& r) {
                            return scripted_reply{ 200, r.body };
                        } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    http_client_asio client{ io.context, tls };
    auto send = [&](char fill) {
        // fill is captured by value because the coroutine may run after send has returned, when
        // its parameter no longer exists.
        return in_coroutine(io.context, [&, fill](asio::yield_context yield) {
            return client.send_request(post("/echo", std::string(300'000, fill)),
                                       "localhost",
                                       std::to_string(server.port()),
                                       yield);
        });
    };
    // Both calls are started before either is waited for; waiting in between would run them one
    // after the other.
    auto first = send('a');
    auto second = send('b');
    EXPECT_EQ(first.get().take().body(), std::string(300'000, 'a'));
    EXPECT_EQ(second.get().take().body(), std::string(300'000, 'b'));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Different client ports show that the two calls used separate connections.
    EXPECT_NE(requests[0].client_port, requests[1].client_port);
}

TEST_F(http_client_test, an_untrusted_certificate_fails_the_handshake_and_no_request_is_sent)
{
    // Its certificate is not written to ca_file, so the client has no reason to accept what it
    // signs.
    test::test_authority other{ "Other CA" };
    struct case_
    {
        const char* what;
        test::pem_pair identity;
    };
    // Each identity is wrong in one respect and otherwise fits: the signer, the validity period or
    // the names.
    const case_ cases[] = {
        { "self-signed",
          test::test_authority::self_signed("localhost", "DNS:localhost,IP:127.0.0.1") },
        { "expired", authority.issue("localhost", "DNS:localhost,IP:127.0.0.1", -30, -1) },
        { "other CA", other.issue("localhost", "DNS:localhost,IP:127.0.0.1") },
        { "other name", authority.issue("elsewhere.example", "DNS:elsewhere.example") },
        // A common name is anyone's to write; only alternative names count.
        { "common name only", authority.issue("localhost", "") },
    };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    // One client serves all the cases, so a refused handshake must not spoil the calls after it.
    http_client_asio client{ io.context, tls };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        https_server server{ c.identity, [](const recorded_request&) { return scripted_reply{}; } };
        for (std::string host : { "localhost", "127.0.0.1" }) {
            auto result = in_coroutine(io.context, [&](asio::yield_context yield) {
                return client.send_request(
                  post("/", "secret"), host, std::to_string(server.port()), yield);
            });
            auto failure = result.get();
            EXPECT_FALSE(failure.value) << "handshake accepted for " << host;
            // Checks the reason too, since a refused connection or a time-out would also leave the
            // value empty.
            EXPECT_NE(failure.what.find("certificate verify failed"), std::string::npos)
              << failure.what;
        }
        EXPECT_TRUE(server.requests().empty());
    }
}

// The context made at the first connection, not before, so a client that
// never connects never starts the TLS library; a maker that fails is tried
// again at the next call, and one that succeeded is not run again.
TEST_F(http_client_test, the_tls_context_is_made_once_at_the_first_connection)
{
    https_server server{ localhost, [](const recorded_request&) {
                            return scripted_reply{ 200, "ok" };
                        } };
    test::io_thread io;
    // Counts the runs of the maker. It is read only before the first call or after a call's future
    // is ready, so it needs no lock.
    int made = 0;
    http_client_asio client{ io.context, [&] {
                                if (++made == 1)
                                    throw boost::system::system_error{ asio::error::no_permission,
                                                                       "trust store unreadable" };
                                return make_tls_client_context(ca_file);
                            } };
    // Constructing the client has not run the maker.
    EXPECT_EQ(made, 0);
    auto call = [&] {
        return in_coroutine(io.context,
                            [&](asio::yield_context yield) {
                                return client.send_request(post("/", "x"),
                                                           "localhost",
                                                           std::to_string(server.port()),
                                                           yield);
                            })
          .get();
    };
    // The maker's own error reaches the caller of the request, and no request gets to the server.
    auto first = call();
    EXPECT_FALSE(first.value);
    EXPECT_NE(first.what.find("trust store unreadable"), std::string::npos) << first.what;
    EXPECT_TRUE(server.requests().empty());
    // The first of these calls runs the maker again, its second run, and succeeds. The other call
    // uses the same context, so the count stays at 2 after three calls.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call().take().body(), "ok");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(http_client_test, a_server_that_never_answers_fails_with_the_time_out)
{
    // The last field makes the server take the request and then keep silent, so the call stalls
    // while it waits for the reply.
    https_server server{ localhost, [](const recorded_request&) {
                            return scripted_reply{ 200, "", true };
                        } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    http_client_asio client{ io.context,
                             tls,
                             { std::chrono::seconds{ 1 }, std::chrono::seconds{ 1 } } };
    auto result = in_coroutine(io.context, [&](asio::yield_context yield) {
        return client.send_request(
          post("/", "x"), "localhost", std::to_string(server.port()), yield);
    });
    auto failure = result.get();
    EXPECT_FALSE(failure.value) << "a stalled server answered";
    EXPECT_EQ(failure.error, boost::beast::error::timeout) << failure.what;
    // The request did arrive, so the time-out fell in the wait for the reply and not in
    // connecting.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(http_client_test, a_lookup_that_never_answers_fails_with_the_time_out)
{
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    // Receives the handler that the client gives its lookup. Keeping it here leaves the lookup
    // unanswered until the test chooses to answer.
    std::promise<resolve_handler> asked;
    http_client_asio client{
        io.context,
        tls,
        { std::chrono::seconds{ 5 }, std::chrono::seconds{ 5 }, std::chrono::milliseconds{ 50 } },
        [&](const std::string&, const std::string&, resolve_handler h) {
            asked.set_value(std::move(h));
        }
    };
    auto failure = in_coroutine(io.context, [&](asio::yield_context yield) {
                       return client.send_request(post("/", "x"), "stalled.example", "443", yield);
                   }).get();
    EXPECT_FALSE(failure.value);
    EXPECT_EQ(failure.error, boost::beast::error::timeout) << failure.what;

    // The answer that comes after all is dropped.
    auto held = asked.get_future().get();
    // The call has already failed by now, so the handler must cope with an answer that nobody is
    // waiting for.
    held(boost::asio::error::host_not_found, {});
    std::promise<void> drained;
    // A marker posted behind the late answer. Waiting for it lets the I/O thread deal with that
    // answer while the client still exists.
    asio::post(io.context, [&] { drained.set_value(); });
    drained.get_future().wait();
}

TEST_F(http_client_test, the_lookups_answer_is_where_the_request_goes)
{
    https_server server{ localhost, [](const recorded_request&) {
                            return scripted_reply{ 200, "found", false };
                        } };
    test::io_thread io;
    auto tls = make_tls_client_context(ca_file);
    const auto port = std::to_string(server.port());
    http_client_asio client{
        io.context,
        tls,
        {},
        [&](const std::string& host, const std::string& service, resolve_handler h) {
            // The handler is called straight from within the lookup here, so the client has to
            // accept an answer that comes before the lookup returns.
            if (host != "localhost")
                return h(boost::asio::error::host_not_found, {});
            // Built by hand from the loopback address and the server's port, so no system lookup
            // decides where the request goes.
            asio::ip::tcp::endpoint local{ asio::ip::address_v4::loopback(), server.port() };
            h({}, resolve_results::create(local, host, service));
        }
    };
    auto reply =
      in_coroutine(io.context,
                   [&](asio::yield_context yield) {
                       return client.send_request(post("/", "x"), "localhost", port, yield);
                   })
        .get()
        .take();
    EXPECT_EQ(reply.body(), "found");

    auto failure = in_coroutine(io.context, [&](asio::yield_context yield) {
                       return client.send_request(post("/", "x"), "elsewhere", port, yield);
                   }).get();
    // The code given by the lookup reaches the caller unchanged, and the server still counts only
    // the first request.
    EXPECT_EQ(failure.error, boost::asio::error::host_not_found) << failure.what;
    EXPECT_EQ(server.requests().size(), 1u);
}

// Time-outs far beyond the test's own, so that only a cancel ends a stall: a
// broken cancel hangs the test until the test runner stops it.
const http_timeouts endless{ std::chrono::hours{ 1 },
                             std::chrono::hours{ 1 },
                             std::chrono::hours{ 1 } };

TEST_F(http_client_test, a_cancel_ends_a_call_stalled_at_any_step_and_refuses_later_calls)
{
    const auto path = (folder / "body.bin").string();
    // Creates an empty file, because resize_file needs one that exists. Each case then sets the
    // size it wants.
    std::ofstream{ path, std::ios::binary };
    struct case_
    {
        const char* what;
        test::stall_point stall;
        // Length of the file to send. The middle case uses 64 times 2 to the 20th, or 67108864
        // bytes; the others need just one byte.
        std::uint64_t size;
    };
    const case_ cases[] = {
        { "in the handshake", test::stall_point::handshake, 1 },
        // Large enough that a server that never reads stops it midway.
        { "writing the body", test::stall_point::request, 64u << 20 },
        { "reading the reply", test::stall_point::none, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::resize_file(path, c.size);
        https_server server{ localhost,
                             [](const recorded_request&) {
                                 return scripted_reply{ 200, "", true };
                             },
                             c.stall };
        test::io_thread io;
        auto tls = make_tls_client_context(ca_file);
        http_client_asio client{ io.context, tls, endless };
        const auto port = std::to_string(server.port());

        // Tells the test thread that the body has begun to move. The callback holds a share of it,
        // so it exists for as long as the callback does.
        auto moving = std::make_shared<std::promise<void>>();
        std::uint64_t sent = 0;
        auto result = in_coroutine(io.context, [&, moving](asio::yield_context yield) {
            file_request request{ http::verb::put, "/upload", 11 };
            request.set(http::field::host, "localhost");
            boost::beast::error_code ec;
            request.body().open(path.c_str(), boost::beast::file_mode::scan, ec);
            request.prepare_payload();
            return client.send_request_file(
              std::move(request),
              "localhost",
              port,
              [&, moving](std::uint64_t n) {
                  // A promise can be set only once. sent is zero just for the first step; after
                  // 4096 bytes, say, the condition is false.
                  if (sent == 0)
                      moving->set_value();
                  sent += n;
              },
              yield);
        });
        // The cancel must find the call at the step under test, so each case waits for a sign of
        // it: a connection made, a first piece of the body written, or a request fully received.
        if (c.stall == test::stall_point::handshake)
            server.wait_for_connections(1);
        else if (c.stall == test::stall_point::request)
            moving->get_future().wait();
        else
            server.wait_for_requests(1);

        // Called from the test thread while the call is suspended on the I/O thread.
        client.cancel();
        auto failure = result.get();
        EXPECT_FALSE(failure.value);
        EXPECT_EQ(failure.error, asio::error::operation_aborted) << failure.what;
        if (c.stall == test::stall_point::request) {
            // Shows that the cancel came midway. The other cases have a body of one byte and so no
            // middle to check.
            EXPECT_LT(sent, c.size);
        }

        // A cancel is final for the client: a new call gets the same error, and the count of
        // connections staying at 1 shows that it did not even connect.
        auto later = in_coroutine(io.context, [&](asio::yield_context yield) {
                         return client.send_request(post("/", "x"), "localhost", port, yield);
                     }).get();
        EXPECT_EQ(later.error, asio::error::operation_aborted) << later.what;
        EXPECT_EQ(server.connections(), 1u);
    }
}

TEST_F(http_client_test, a_cancel_ends_a_lookup_that_never_answers)
{
    // As the system's lookup with a name server that never answers: blocked
    // inside the call, then answering once everything has closed.
    asio::io_context context;
    // Keeps run() from returning while there is no work yet. It has to be reset before the join,
    // or run() would not end.
    auto guard = asio::make_work_guard(context);
    std::thread runner{ [&] { context.run(); } };
    auto tls = make_tls_client_context(ca_file);
    // This promise and the flag below are shared with the lookup by value, because the lookup may
    // still be blocked when the client is gone.
    auto asked = std::make_shared<std::promise<void>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto client = std::make_unique<http_client_asio>(
      context,
      tls,
      endless,
      [asked, answered](const std::string&, const std::string&, resolve_handler h) {
          asked->set_value();
          // Blocks its thread for as long as the flag is false. If the client ran the lookup on
          // the I/O thread, the join below could not finish.
          answered->wait(false);
          // When all goes well this runs only after the client has been destroyed, so the handler
          // must not depend on the client.
          h(boost::asio::error::host_not_found, {});
      });
    auto result = in_coroutine(context, [&](asio::yield_context yield) {
        return client->send_request(post("/", "x"), "stalled.example", "443", yield);
    });
    asked->get_future().wait();

    // A closing that waits for the lookup would wait until the end; a wait
    // that gives up lets the lookup answer, so that the test can end.
    auto const answer = [answered] {
        // Stored before the notification, since a waiter that wakes up and still finds false goes
        // back to sleep.
        answered->store(true);
        answered->notify_all();
    };
    // The order inside matters: the cancel ends the call, its result is collected, then the guard
    // is released so that run() can return and the thread can be joined.
    test::wait_for_return(
      [&] {
          client->cancel();
          auto failure = result.get();
          EXPECT_EQ(failure.error, asio::error::operation_aborted) << failure.what;
          guard.reset();
          runner.join();
      },
      answer,
      "the cancel and the join while the lookup is unanswered");
    test::wait_for_return(
      [&] { client.reset(); }, answer, "the destruction while the lookup is unanswered");
    // Releases the blocked lookup in the normal case. If a wait gave up and has answered already,
    // storing true again changes nothing.
    answer();
}

TEST_F(http_client_test, destroying_the_client_ends_its_calls_and_background_closes)
{
    // The first call is answered but its close never is; the second stalls.
    https_server server{ localhost, [](const recorded_request& r) {
                            return r.target == "/answer" ? scripted_reply{ 200, "ok", false, true }
                                                         : scripted_reply{ 200, "", true };
                        } };
    auto tls = make_tls_client_context(ca_file);
    // Optional, so that the test can end the I/O thread at a chosen point, after the client.
    std::optional<test::io_thread> io;
    io.emplace();
    // With limits of an hour, a close or a call left behind would not time out during the test; it
    // would keep the I/O thread busy and hang the reset at the end.
    auto client = std::make_unique<http_client_asio>(io->context, tls, endless);
    const auto port = std::to_string(server.port());
    auto call = [&](const char* target) {
        return in_coroutine(io->context, [&, target](asio::yield_context yield) {
            return client->send_request(post(target, "x"), "localhost", port, yield);
        });
    };
    // The reply arrives although the server never completes the close, so the client must finish
    // closing in the background.
    EXPECT_EQ(call("/answer").get().take().body(), "ok");
    auto stalled = call("/stall");
    // Counts both requests. Once the second is in, its call is stalled waiting for a reply, which
    // is where the destruction should find it.
    server.wait_for_requests(2);

    // The second call is still suspended inside the client, so the destructor must end it. Its
    // future then becomes ready with operation_aborted.
    client.reset();
    auto failure = stalled.get();
    EXPECT_EQ(failure.error, asio::error::operation_aborted) << failure.what;
    // As the roots close: the I/O thread ends once nothing is left to wait for.
    io.reset();
}

} // namespace
} // namespace zan::net
