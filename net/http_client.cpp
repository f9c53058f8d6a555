#include "net/http_client.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

namespace detail {

// What a client has under way that a cancel must end: each entry ends one
// lookup or closes one connection, also one closing in the background.
class pending_calls
{
  public:
    // Runs on the cancelling thread; must only post.
    using abort_function = std::function<void()>;

    // Throws operation_aborted once cancelled, so that nothing new starts.
    std::uint64_t add(abort_function abort)
    {
        std::lock_guard lock{ mutex_ };
        if (cancelled_)
            throw boost::system::system_error{ asio::error::operation_aborted };
        auto id = next_++;
        aborts_.emplace(id, std::move(abort));
        return id;
    }

    void remove(std::uint64_t id)
    {
        std::lock_guard lock{ mutex_ };
        aborts_.erase(id);
    }

    void cancel()
    {
        std::map<std::uint64_t, abort_function> aborts;
        {
            std::lock_guard lock{ mutex_ };
            cancelled_ = true;
            aborts.swap(aborts_);
        }
        for (auto& entry : aborts)
            entry.second();
    }

    bool cancelled() const
    {
        std::lock_guard lock{ mutex_ };
        return cancelled_;
    }

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, abort_function> aborts_;
};

} // namespace detail

namespace {

using detail::pending_calls;
using tls_stream = asio::ssl::stream<beast::tcp_stream>;

// One entry of the pending calls, removed when it is destroyed.
class pending_entry
{
  public:
    pending_entry() = default;

    // Aborting posts `end` onto the executor, where it runs on the target
    // unless that is gone by then.
    template<typename Target, typename End>
    pending_entry(std::shared_ptr<pending_calls> calls,
                  asio::any_io_executor executor,
                  const std::shared_ptr<Target>& target,
                  End end)
      : calls_{ std::move(calls) }
      , id_{ calls_->add([executor, weak = std::weak_ptr<Target>{ target }, end] {
          asio::post(executor, [weak, end] {
              if (auto held = weak.lock())
                  end(*held);
          });
      }) }
    {
    }

    pending_entry(pending_entry&& other) noexcept
      : calls_{ std::move(other.calls_) }
      , id_{ other.id_ }
    {
    }
    pending_entry& operator=(pending_entry&& other) noexcept
    {
        pending_entry gone{ std::move(*this) };
        calls_ = std::move(other.calls_);
        id_ = other.id_;
        return *this;
    }
    pending_entry(const pending_entry&) = delete;
    pending_entry& operator=(const pending_entry&) = delete;

    ~pending_entry()
    {
        if (calls_)
            calls_->remove(id_);
    }

  private:
    std::shared_ptr<pending_calls> calls_;
    std::uint64_t id_ = 0;
};

// Closing the socket ends every operation on the stream at once.
void close_stream(tls_stream& stream)
{
    beast::get_lowest_layer(stream).close();
}

// A TLS library call that returns 1 on success.
void check_tls(long result)
{
    if (result != 1)
        throw boost::system::system_error{ boost::system::error_code{
          static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category() } };
}

bool is_address(const std::string& host)
{
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// Where a lookup's answer goes until the call stops waiting for it. Closed,
// it holds nothing of the call or the I/O context, so a lookup that ends late
// (or never) touches nothing that is gone.
class lookup_answer
{
  public:
    explicit lookup_answer(resolve_handler handler)
      : handler_{ std::move(handler) }
    {
    }

    // Any thread; only the first answer before the close is passed on.
    void give(boost::system::error_code ec, resolve_results results)
    {
        std::lock_guard lock{ mutex_ };
        if (!handler_)
            return;
        auto handler = std::exchange(handler_, {});
        handler(ec, std::move(results));
    }

    // Waits for an answer being passed on right now.
    void close()
    {
        resolve_handler gone;
        std::lock_guard lock{ mutex_ };
        gone = std::exchange(handler_, {});
    }

  private:
    std::mutex mutex_;
    resolve_handler handler_;
};

// The system's lookup blocks inside its call and cannot be stopped, so it
// runs on a thread of its own that nobody joins: a cancel, and the join of
// the I/O thread after it, never wait for a name server that does not answer.
void look_up_apart(resolve_function resolve,
                   std::string host,
                   std::string port,
                   std::shared_ptr<lookup_answer> answer)
{
    std::thread{
        [resolve = std::move(resolve),
         host = std::move(host),
         port = std::move(port),
         answer = std::move(answer)] {
            if (resolve) {
                resolve(host, port, [answer](boost::system::error_code ec, resolve_results found) {
                    answer->give(ec, std::move(found));
                });
                return;
            }
            asio::io_context own;
            tcp::resolver resolver{ own };
            boost::system::error_code ec;
            auto found = resolver.resolve(host, port, ec);
            answer->give(ec, std::move(found));
        }
    }.detach();
}

// A lookup that does not answer within the limit fails with the time-out; it
// may still end later, unseen. Everything the outcome touches runs on the
// coroutine's executor.
resolve_results resolve_within(const std::shared_ptr<pending_calls>& pending,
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
        // Ends the wait with the outcome unless one came already.
        void end(boost::system::error_code ec, resolve_results found = {})
        {
            if (done)
                return;
            done = true;
            error = ec;
            results = std::move(found);
            wake.cancel();
        }
        asio::steady_timer wake;
        bool done = false;
        boost::system::error_code error;
        resolve_results results;
    };
    auto executor = yield.get_executor();
    auto state = std::make_shared<lookup>(executor);
    pending_entry entry{ pending, executor, state, [](lookup& l) {
                            l.end(asio::error::operation_aborted);
                        } };
    state->wake.expires_after(limit);
    auto answer = std::make_shared<lookup_answer>(
      [state, executor](boost::system::error_code ec, resolve_results results) {
          asio::post(executor, [state, ec, results = std::move(results)]() mutable {
              state->end(ec, std::move(results));
          });
      });
    struct closing
    {
        ~closing() { answer->close(); }
        std::shared_ptr<lookup_answer> answer;
    } close_at_return{ answer };
    look_up_apart(resolve, host, port, answer);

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

// One verified TLS connection for one call, on the calling coroutine's
// executor, so that a cancel posted there never runs beside a step. The
// stream is shared so that the background shutdown can outlive the
// connection and the calling coroutine.
class https_connection
{
  public:
    https_connection(asio::ssl::context& tls,
                     const std::string& host,
                     const std::string& port,
                     const http_timeouts& timeouts,
                     const resolve_function& resolve,
                     std::shared_ptr<pending_calls> pending,
                     asio::yield_context yield)
      : timeouts_{ timeouts }
      , pending_{ std::move(pending) }
    {
        auto endpoints = resolve_within(pending_, resolve, host, port, timeouts_.resolve, yield);

        auto stream = std::make_shared<tls_stream>(yield.get_executor(), tls);
        pending_entry entry{ pending_, yield.get_executor(), stream, close_stream };
        // Servers pick their certificate by the name indication, which names
        // hosts only, never addresses.
        if (!is_address(host))
            check_tls(SSL_set_tlsext_host_name(stream->native_handle(), host.c_str()));
        // The name must stand among the certificate's alternative names (an
        // address among its address entries): a common name alone, which
        // anyone may put there, does not name a host.
        SSL_set_hostflags(stream->native_handle(), X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
        check_tls(SSL_set1_host(stream->native_handle(), host.c_str()));

        beast::get_lowest_layer(*stream).expires_after(timeouts_.connect);
        beast::get_lowest_layer(*stream).async_connect(endpoints, yield);
        stream->async_handshake(asio::ssl::stream_base::client, yield);
        stream_ = std::move(stream);
        entry_ = std::move(entry);
    }

    // Closes in the background; the handler keeps the stream alive, and open
    // to a cancel, until the peer has answered the close or the time-out has
    // dropped the socket. After a cancel, closes at once.
    ~https_connection()
    {
        if (!stream_)
            return;
        if (pending_->cancelled()) {
            close_stream(*stream_);
            return;
        }
        beast::get_lowest_layer(*stream_).expires_after(timeouts_.connect);
        auto* stream = stream_.get();
        stream->async_shutdown(
          [held = std::move(stream_), entry = std::move(entry_)](boost::system::error_code) {});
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
    std::shared_ptr<pending_calls> pending_;
    std::shared_ptr<tls_stream> stream_;
    pending_entry entry_;
};

// Runs one call, which keeps its own share of the pending calls: it may end
// after the client is gone. Once cancelled, whatever a step failed with, the
// call raises operation_aborted.
template<typename Call>
string_response unless_cancelled(std::shared_ptr<pending_calls> pending, Call call)
{
    try {
        return call(pending);
    } catch (const boost::system::system_error&) {
        if (pending->cancelled())
            throw boost::system::system_error{ asio::error::operation_aborted };
        throw;
    }
}

} // namespace

http_client_asio::http_client_asio(asio::io_context& io,
                                   asio::ssl::context& tls,
                                   http_timeouts timeouts,
                                   resolve_function resolve)
  : http_client{ io }
  , timeouts_{ timeouts }
  , resolve_{ std::move(resolve) }
  , tls_{ &tls }
  , pending_{ std::make_shared<pending_calls>() }
{
}

http_client_asio::http_client_asio(asio::io_context& io,
                                   tls_maker make_tls,
                                   http_timeouts timeouts,
                                   resolve_function resolve)
  : http_client{ io }
  , timeouts_{ timeouts }
  , resolve_{ std::move(resolve) }
  , make_tls_{ std::move(make_tls) }
  , pending_{ std::make_shared<pending_calls>() }
{
}

http_client_asio::~http_client_asio()
{
    cancel();
}

void http_client_asio::cancel()
{
    pending_->cancel();
}

asio::ssl::context& http_client_asio::tls()
{
    // A pointer under a lock, not std::call_once: a maker that throws must
    // leave the next call free to try again, and under some runtimes (the
    // thread sanitizer's among them) a throw out of call_once leaves the
    // flag locked for good.
    std::lock_guard lock{ tls_mutex_ };
    if (!tls_)
        tls_ = &made_tls_.emplace(make_tls_());
    return *tls_;
}

string_response http_client_asio::send_request(string_request request,
                                               std::string host,
                                               std::string port,
                                               asio::yield_context yield)
{
    return unless_cancelled(pending_, [&](const std::shared_ptr<pending_calls>& pending) {
        https_connection connection{ tls(), host, port, timeouts_, resolve_, pending, yield };
        http::serializer<true, http::string_body> serializer{ request };
        while (!serializer.is_done()) {
            connection.expect_progress();
            http::async_write_some(connection.stream(), serializer, yield);
        }
        return connection.read_response(yield);
    });
}

string_response http_client_asio::send_request_file(file_request request,
                                                    std::string host,
                                                    std::string port,
                                                    std::function<void(std::uint64_t)> progress,
                                                    asio::yield_context yield)
{
    return unless_cancelled(pending_, [&](const std::shared_ptr<pending_calls>& pending) {
        https_connection connection{ tls(), host, port, timeouts_, resolve_, pending, yield };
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
    });
}

} // namespace zan::net
