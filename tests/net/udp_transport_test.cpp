/*
 * Tests the UDP server and client over real sockets: who may bind a port, what reaches the
 * handler, how the receive loop outlives errors and stops, and how multicast options are applied.
 * Servers and clients work on the fixture's I/O thread, and handlers pass datagrams to the test
 * thread through an inbox whose next() waits and gives nullopt when nothing comes. The last test
 * covers the parsers for the multicast settings and needs no socket.
 */
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"

#include "tests/support/datagram_inbox.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/multicast.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace zan::net {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using test::datagram_inbox;
using test::loopback;

// Tests hold their servers and clients as locals, so these are gone before the inbox and the I/O
// thread they use.
class udp_transport : public ::testing::Test
{
  protected:
    // Sends from a plain blocking socket, apart from the client under test.
    void send_plain(unsigned short port, const std::string& bytes)
    {
        udp::socket socket{ plain_context, udp::v4() };
        socket.send_to(asio::buffer(bytes), udp::endpoint{ loopback, port });
    }

    // A port on which nothing listens once the call returns.
    unsigned short dead_port()
    {
        // Port 0 takes a free port from the system, and the socket gives it back when it closes on
        // return.
        udp::socket socket{ plain_context, udp::endpoint{ loopback, 0 } };
        return socket.local_endpoint().port();
    }

    test::log_capture log;
    // Serves blocking calls, so no thread has to run it.
    asio::io_context plain_context;
    test::io_thread io;
    datagram_inbox inbox;
};

TEST_F(udp_transport, client_datagrams_reach_the_handler_and_a_second_run_throws)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(inbox.handler());
    auto port = server.bound_port();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.running());

    udp_client client{ io.context, loopback, port };
    client.send(loopback, port, [](asio::streambuf& b) { b.sputn("first", 5); });
    EXPECT_EQ(inbox.next(), "first");

    try {
        server.run(inbox.handler());
        FAIL() << "a second run must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "already running!");
    }
    client.send(loopback, port, [](asio::streambuf& b) { b.sputn("second", 6); });
    EXPECT_EQ(inbox.next(), "second");
    EXPECT_EQ(inbox.next(std::chrono::milliseconds{ 50 }), std::nullopt)
      << "the refused run started no second loop";
}

// The bind error leaves run() as a system_error and the failed server stays idle. The datagram at
// the end shows that the attempts did not disturb the first server.
TEST_F(udp_transport, a_second_server_on_a_taken_port_fails_and_the_first_keeps_receiving)
{
    udp_server first{ io.context, std::nullopt, 0 };
    first.run(inbox.handler());
    // On every local address as on loopback alone: the port is taken for both.
    for (auto address : { asio::ip::address_v4::any(), loopback }) {
        udp_server second{ io.context, std::nullopt, first.bound_port(), address };
        EXPECT_THROW(second.run(inbox.handler()), boost::system::system_error);
        EXPECT_FALSE(second.running());
    }
    EXPECT_TRUE(first.running());
    send_plain(first.bound_port(), "still mine");
    EXPECT_EQ(inbox.next(), "still mine");
}

TEST_F(udp_transport, each_datagram_arrives_alone_and_cut_to_the_largest_size)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(inbox.handler());
    // A run of changing letters shows bytes that were shifted or overwritten, which equal bytes
    // would hide.
    std::string big(20000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);

    send_plain(server.bound_port(), "abc");
    // An empty datagram is legal in UDP: it must arrive as an empty string and not end the loop.
    send_plain(server.bound_port(), "");
    send_plain(server.bound_port(), big);
    send_plain(server.bound_port(), "de");

    // The handler reads nothing, so anything left over would show up here.
    EXPECT_EQ(inbox.next(), "abc");
    EXPECT_EQ(inbox.next(), "");
    // Of the 20000 bytes the first 16384 are kept; the other 3616 are dropped and must not turn up
    // as a datagram of their own.
    EXPECT_EQ(inbox.next(), big.substr(0, 16384));
    EXPECT_EQ(inbox.next(), "de");
}

// After "one" the handler leaves "nejunk" in the buffer. The next text must be "two" and not
// "nejunktwo", so the server has to empty the buffer between datagrams.
TEST_F(udp_transport, a_handler_that_consumes_or_appends_does_not_leak_into_the_next_datagram)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run([this](asio::streambuf& b) {
        auto data = b.data();
        inbox.put(std::string(asio::buffers_begin(data), asio::buffers_end(data)));
        b.consume(1);
        b.sputn("junk", 4);
    });
    send_plain(server.bound_port(), "one");
    send_plain(server.bound_port(), "two");
    EXPECT_EQ(inbox.next(), "one");
    EXPECT_EQ(inbox.next(), "two");
}

TEST_F(udp_transport, a_send_where_nothing_listens_reports_nothing)
{
    {
        udp_client client{ io.context, loopback, dead_port() };
        // A refusal comes back after the datagram that caused it, so it could show up on a later
        // send but hardly on the first.
        for (int i = 0; i < 3; ++i)
            client.send(
              client.address(), client.port(), [](asio::streambuf& b) { b.sputn("x", 1); });
    }
    EXPECT_TRUE(log.entries().empty());
}

// If the destructor dropped a pending send, next() would time out here.
TEST_F(udp_transport, destroying_the_client_waits_until_its_datagram_is_handed_over)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(inbox.handler());
    {
        udp_client client{ io.context, loopback, server.bound_port() };
        client.send(loopback, server.bound_port(), [](asio::streambuf& b) { b.sputn("last", 4); });
    }
    EXPECT_EQ(inbox.next(), "last");
}

TEST_F(udp_transport, cancelling_the_client_keeps_it_usable)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(inbox.handler());
    udp_client client{ io.context, loopback, server.bound_port() };
    client.cancel();
    client.send(loopback, server.bound_port(), [](asio::streambuf& b) { b.sputn("after", 5); });
    EXPECT_EQ(inbox.next(), "after");
}

TEST_F(udp_transport, a_destroyed_server_port_binds_again_at_once)
{
    unsigned short port = 0;
    {
        udp_server server{ io.context, std::nullopt, 0, loopback };
        server.run(inbox.handler());
        port = server.bound_port();
    }
    // Without address reuse: only a released port binds.
    udp::socket socket{ plain_context, udp::v4() };
    boost::system::error_code ec;
    socket.bind(udp::endpoint{ loopback, port }, ec);
    EXPECT_FALSE(ec) << ec.message();
}

// Holds the I/O thread inside the handler while this thread calls stop(), so the order of events
// does not depend on timing.
TEST_F(udp_transport, stop_from_another_thread_between_two_receives_ends_the_loop)
{
    std::promise<void> in_handler;
    std::promise<void> stopped;
    auto stopped_future = stopped.get_future().share();
    auto server = std::make_unique<udp_server>(io.context, std::nullopt, 0, loopback);
    server->run([&](asio::streambuf&) {
        // A promise can be set once, which is why the test sends a single datagram.
        in_handler.set_value();
        stopped_future.wait();
    });
    send_plain(server->bound_port(), "x");
    in_handler.get_future().wait();
    // The I/O thread sits between two receives while the socket closes.
    server->stop();
    EXPECT_FALSE(server->running());
    // Lets the handler return before the server is destroyed. The loop then meets a closed socket
    // and has to end without logging an error.
    stopped.set_value();
    server.reset();
    // The streamed message is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.entries().empty()) << log.texts().front();
}

TEST_F(udp_transport, stop_is_quiet_on_an_idle_server_and_a_failed_run_leaves_it_idle)
{
    // Keeps the port taken for the whole test, so both runs fail to bind.
    udp::socket holder{ plain_context, udp::endpoint{ loopback, 0 } };
    udp_server server{ io.context, std::nullopt, holder.local_endpoint().port(), loopback };
    EXPECT_NO_THROW(server.stop());
    EXPECT_THROW(server.run(inbox.handler()), boost::system::system_error);
    EXPECT_FALSE(server.running());
    // The plain runtime_error "already running!" would not satisfy this check, so the failed run
    // must have left no trace of running.
    EXPECT_THROW(server.run(inbox.handler()), boost::system::system_error)
      << "a failed run may be repeated";
    EXPECT_NO_THROW(server.stop());
}

TEST_F(udp_transport, after_a_throwing_handler_the_next_datagram_is_handled)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run([this](asio::streambuf& b) {
        auto data = b.data();
        std::string text(asio::buffers_begin(data), asio::buffers_end(data));
        if (text == "bad")
            throw std::runtime_error{ "boom" };
        inbox.put(text);
    });
    send_plain(server.bound_port(), "bad");
    send_plain(server.bound_port(), "good");
    // Waiting for "good" also ensures that the failure of "bad", handled before it, is in the log.
    EXPECT_EQ(inbox.next(), "good");
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "error while handling OSC datagram: boom" });
}

// Swaps the server's descriptor for one that is no socket, so every receive
// fails until it is swapped back; the socket itself stays registered.
class broken_descriptor
{
  public:
    // dup2 closes what fd_ referred to, so the duplicate in saved_ is what keeps the socket and
    // its queued datagrams alive.
    explicit broken_descriptor(int fd)
      : fd_{ fd }
      , saved_{ ::dup(fd) }
    {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, fd_);
        ::close(null);
    }
    ~broken_descriptor() { mend(); }
    // Puts the socket back under its old number. A second call finds -1 and does nothing, so a
    // test may mend early and still leave the rest to the destructor.
    void mend()
    {
        if (saved_ < 0)
            return;
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

  private:
    int fd_;
    int saved_;
};

// Skips the standard streams 0 to 2. getsockname fails on closed descriptors and plain files,
// which are passed over; -1 means no match.
int descriptor_of(unsigned short port)
{
    // The server's socket is the one bound to the port in this process.
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

// Each pass breaks the socket, waits for one log line, lets further retries fail in silence and
// mends it. The receive that then succeeds ends the run of failures, so the second pass must log
// once more.
TEST_F(udp_transport, a_lasting_receive_error_is_logged_once_per_run_of_failures)
{
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(inbox.handler());
    auto fd = descriptor_of(server.bound_port());
    ASSERT_GE(fd, 0);
    const std::string text = "error while receiving OSC: Socket operation on non-socket";

    // A first receive has run, so asio has made the socket itself non-blocking
    // before its descriptor is swapped.
    send_plain(server.bound_port(), "ready");
    ASSERT_EQ(inbox.next(), "ready");

    for (int run = 1; run <= 2; ++run) {
        broken_descriptor broken{ fd };
        // Wakes the pending receive, which then reads from the wrong descriptor.
        send_plain(server.bound_port(), "kept " + std::to_string(run));
        // The deadline turns a missing log line into a failed check below instead of a hang.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
        while (log.count(text) < static_cast<std::size_t>(run) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
        // Real time here: the 10 ms retry timer fires a few times meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds{ 60 });
        EXPECT_EQ(log.count(text), static_cast<std::size_t>(run));
        broken.mend();
        // The datagram that woke the loop is still waiting and now arrives.
        EXPECT_EQ(inbox.next(), "kept " + std::to_string(run));
    }
    EXPECT_EQ(log.entries().size(), 2u);
}

// Whether this machine can join a multicast group at all.
std::optional<std::string> no_multicast_reason()
{
    asio::io_context context;
    udp::socket socket{ context, udp::v4() };
    boost::system::error_code ec;
    // Takes the error as a value, because a machine without multicast is a reason to skip and not
    // a failure.
    socket.set_option(asio::ip::multicast::join_group{ default_udpm_group }, ec);
    if (ec)
        return "no multicast route on this machine: " + ec.message();
    return std::nullopt;
}

TEST_F(udp_transport, multicast_hops_out_of_range_leave_the_server_idle)
{
    // Valid hops run from 0 to 255. Cut to a byte, 256 would become 0 and 300 would become 44, so
    // such values must be refused and not passed on.
    for (int hops : { 256, 300, -1 }) {
        SCOPED_TRACE(hops);
        udp_server server{ io.context, default_udpm_group, 0, loopback };
        try {
            server.run(inbox.handler(), { hops, std::nullopt });
            FAIL() << "must throw";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "multicast hops value out of range");
        }
        EXPECT_FALSE(server.running());
    }
}

TEST_F(udp_transport, multicast_join_takes_the_hops_or_keeps_the_system_value)
{
    if (auto reason = no_multicast_reason())
        GTEST_SKIP() << *reason;
    // Read from a fresh socket, since the default belongs to the system; the row without hops must
    // report the same value.
    std::optional<int> system_hops;
    {
        asio::io_context context;
        udp::socket socket{ context, udp::v4() };
        asio::ip::multicast::hops hops;
        socket.get_option(hops);
        system_hops = hops.value();
    }
    struct row
    {
        multicast_options options;
        std::optional<int> hops;
    };
    // Zero is a real setting, unlike nullopt, which leaves the system value alone. The last row
    // also names loopback as the interface.
    for (auto& r : { row{ { std::nullopt, std::nullopt }, system_hops },
                     row{ { 0, std::nullopt }, 0 },
                     row{ { 255, std::nullopt }, 255 },
                     row{ { 7, loopback }, 7 } }) {
        udp_server server{ io.context, default_udpm_group, 0 };
        ASSERT_NO_THROW(server.run(inbox.handler(), r.options));
        EXPECT_EQ(server.multicast_hops(), r.hops);
    }
}

TEST(udp_multicast_variables, parse_like_the_standard_conversions)
{
    // Leading blanks, a sign and trailing text are accepted, as std::stoi does; no number, or one
    // beyond an int, gives nullopt. The hops range is not checked here: -1 and 300 pass, and run()
    // refuses them.
    struct hops_row
    {
        const char* text;
        std::optional<int> hops;
    };
    for (auto& r : { hops_row{ nullptr, std::nullopt },
                     hops_row{ "7", 7 },
                     hops_row{ "  -1", -1 },
                     hops_row{ "+300", 300 },
                     hops_row{ "7 hops", 7 },
                     hops_row{ "abc", std::nullopt },
                     hops_row{ "", std::nullopt },
                     hops_row{ "99999999999", std::nullopt } }) {
        SCOPED_TRACE(r.text ? r.text : "(unset)");
        EXPECT_EQ(parse_udpm_hops(r.text), r.hops);
    }
    struct iface_row
    {
        const char* text;
        std::optional<asio::ip::address_v4> iface;
    };
    for (auto& r : { iface_row{ nullptr, std::nullopt },
                     iface_row{ "192.168.1.20", asio::ip::address_v4{ 0xc0a80114 } },
                     iface_row{ "0.0.0.0", asio::ip::address_v4::any() },
                     iface_row{ "en0", std::nullopt },
                     iface_row{ "", std::nullopt },
                     iface_row{ "300.1.1.1", std::nullopt },
                     iface_row{ "::1", std::nullopt } }) {
        SCOPED_TRACE(r.text ? r.text : "(unset)");
        EXPECT_EQ(parse_udpm_iface(r.text), r.iface);
    }
}

} // namespace
} // namespace zan::net
