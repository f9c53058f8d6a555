/*
 * Uploads a finished bundle in three requests: a start call to the API that returns an id and an
 * upload URL, a PUT of the file to that URL, and a finish call that returns the share link. The
 * steps run in order in one coroutine, suspending at each request, and all use the file size read
 * at the beginning. Failures are thrown as exceptions by the steps and turned into one error
 * message in a single place. Progress messages share an id prefix, by which a running upload can
 * be recognized.
 */
#include "model/document/bundle_publish.hpp"

#include "model/document/bundle.hpp"
#include "model/document/publish.hpp"

#include "model/arrangement/overloaded.hpp"
#include "net/http_client.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"
#include "util/to_json.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/strand.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace zan::model {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;

constexpr char const* user_agent = "Boost.Beast/330";

// Builds a JSON POST over HTTP/1.1, the 11 being Beast's number for that version.
net::string_request api_request(std::string target,
                                net::publish_settings const& settings,
                                std::string body)
{
    net::string_request request{ http::verb::post, target, 11, std::move(body) };
    request.set(http::field::host, settings.api_host);
    request.set(http::field::user_agent, user_agent);
    request.set(http::field::accept, "*/*");
    request.set(http::field::content_type, "application/json");
    request.set(http::field::authorization, "Token " + settings.token);
    // Sets the Content-Length from the body, so it has to come after the body is in place.
    request.prepare_payload();
    return request;
}

// Streams the bundle to the presigned URL, reporting each step as a fraction
// of the whole upload.
void send_upload_request(net::http_client& client,
                         net::publish_settings const& settings,
                         std::string const& path,
                         std::uint64_t size,
                         upload_start_response_payload const& start,
                         std::function<void(double)> const& progress,
                         asio::yield_context yield)
{
    // The connection goes to the host in the URL, while the Host header below is taken from the
    // settings.
    auto const location = parse_upload_url(start.url);
    net::file_request request{ http::verb::put, location.target, 11 };
    beast::error_code opened;
    request.body().open(path.c_str(), beast::file_mode::scan, opened);
    if (opened)
        throw std::runtime_error{ opened.message() };
    // The start call announced this size; a file that has changed since
    // would be stored under a wrong length.
    if (request.body().size() != size)
        throw std::runtime_error{ "internal error: invalid data size" };
    request.set(http::field::user_agent, user_agent);
    request.set(http::field::host, settings.storage_host);
    request.set(http::field::accept, "*/*");
    request.content_length(size);
    request.set(http::field::content_type, "application/octet-stream");
    // Amazon S3's canned access setting that lets anyone read the stored object.
    request.set("x-amz-acl", "public-read");

    logging::info("send_upload_request: id:{} host:'{}' path:'{}' length:{}",
                  start.id,
                  location.host,
                  util::loggable_url(start.url),
                  size);
    // The callback gets the bytes of one step, not a total, so they are summed here. For 1000
    // bytes with 500 sent, the report is 0.1 + 0.8 * 0.5 = 0.5. The range below 0.1 belongs to the
    // start call.
    std::uint64_t sent = 0;
    auto const response = client.send_request_file(
      std::move(request),
      location.host,
      settings.port,
      [&](std::uint64_t step) {
          sent += step;
          // An empty file is sent whole at its first step.
          auto const done = size == 0 ? 1.0 : static_cast<double>(sent) / static_cast<double>(size);
          progress(0.1 + 0.8 * done);
      },
      yield);
    progress(0.95);
    // Stricter than read_api_reply: any status but 200 fails, other 2xx codes included.
    if (response.result_int() != 200)
        throw std::runtime_error{ fmt::format("server error: {} - {}",
                                              response.result_int(),
                                              http::obsolete_reason(response.result())) };
}

// The reply of an API call as `read` takes it; when that fails on a reply
// whose status is no success (an error page, say), the status is what is
// said.
template<typename Read>
auto read_api_reply(net::string_response const& reply, Read read)
{
    // The body is read before the status is looked at, so an error the API describes in a readable
    // reply reaches the caller whatever its status. An unreadable page with status 502 gives
    // "server error: 502 - Bad Gateway", and an unreadable 2xx reply passes on the reader's own
    // exception.
    try {
        return read(reply.body());
    } catch (std::exception const&) {
        if (reply.result_int() / 100 == 2)
            throw;
        throw std::runtime_error{ fmt::format(
          "server error: {} - {}", reply.result_int(), http::obsolete_reason(reply.result())) };
    }
}

// The whole publish, on the I/O thread; every failure ends as an error
// message under the publish id.
void publish(bundle_context const& ctx,
             net::http_client& client,
             net::publish_settings const& settings,
             std::string const& title,
             std::string const& absolute,
             asio::yield_context yield)
{
    auto const file_name = fs::path{ absolute }.filename().string();
    auto const id = std::string{ publish_message_prefix } + absolute;
    auto const content = fmt::format("Uploading {} ...", file_name);
    auto const report = [&](double fraction) {
        ctx.dispatch(
          message{ message_type::progress, content, {}, id, static_cast<float>(fraction), {} });
    };

    // Uses the id of the progress message, but the error type, so publishing() doesn't take it for
    // a running upload.
    auto const fail = [&](std::string const& text) {
        logging::error("Error while uploading bundle file ({}): {}", absolute, text);
        ctx.dispatch(message{ message_type::error, text, {}, id, 0.0f, {} });
    };

    report(0.0);
    try {
        // Inside the try because file_size throws for a missing file. The start call, the PUT and
        // the finish call must all state this one size.
        auto const size = static_cast<std::uint64_t>(fs::file_size(absolute));
        auto const start_reply = client.send_request(
          api_request(
            "/api/v1/user/projects/upload/start/",
            settings,
            util::to_json(upload_start_request{ title, file_name, settings.author_id, size })),
          settings.api_host,
          settings.port,
          yield);
        // The payload's URL carries the upload's signature: only its id is logged.
        auto const start = std::visit(
          overloaded{ [](upload_start_response_payload p) {
                         logging::info("send_upload_start_request: {}",
                                       fmt::format("response_type:'success_start' id:{}", p.id));
                         return p;
                     },
                      [](upload_start_response_error const& e) -> upload_start_response_payload {
                          logging::info("send_upload_start_request: {}",
                                        fmt::format("response_type:'{}'", to_string(e.error)));
                          // These two errors get a text telling the user what to do; the others
                          // show the server's own.
                          if (e.error == upload_start_error::authentication_failed ||
                              e.error == upload_start_error::not_authenticated)
                              throw std::runtime_error{
                                  "Authentication failed. Please logout/login and try again."
                              };
                          throw std::runtime_error{ e.text };
                      } },
          read_api_reply(start_reply,
                         [](std::string const& body) { return read_upload_start_response(body); }));
        report(0.1);

        // Returns only if storage accepted the file, so the finish call is never made for a failed
        // upload.
        send_upload_request(client, settings, absolute, size, start, report, yield);

        auto const finish_reply = client.send_request(
          api_request("/api/v1/user/projects/upload/finish/",
                      settings,
                      util::to_json(upload_finish_request{ start.id, title, size })),
          settings.api_host,
          settings.port,
          yield);
        logging::info("send_upload_finish_request: {}", finish_reply.body());
        auto const finish = std::visit(
          overloaded{ [](upload_finish_response_payload p) { return p; },
                      [](upload_finish_response_error const& e) -> upload_finish_response_payload {
                          throw std::runtime_error{ e.text };
                      } },
          read_api_reply(finish_reply, [](std::string const& body) {
              return read_upload_finish_response(body);
          }));

        logging::info("Success uploading of bundle file: {}: URL:'{}'", absolute, finish.share_url);
        // The progress message is dismissed first. The success message has an empty id and stands
        // apart from it, carrying the share link.
        ctx.dispatch(dismiss_message_by_id_action{ id });
        ctx.dispatch(message{
          message_type::info, "Upload successfully finished.", finish.share_url, {}, 0.0f, {} });
    } catch (boost::system::system_error const& e) {
        // The code's own text: the full one names the library's source line.
        fail(e.code().message());
    } catch (std::exception const& e) {
        fail(e.what());
    }
}

} // namespace

bool publishing(messenger const& m)
{
    // The type is tested as well as the prefix, since a failed upload's error message carries the
    // same kind of id.
    for (auto const& message : m.messages)
        if (message.type == message_type::progress &&
            message.id.starts_with(publish_message_prefix))
            return true;
    return false;
}

bundle_effect publish_bundle_effect(std::string title,
                                    std::string path,
                                    std::string token,
                                    std::uint32_t author_id)
{
    return [=](bundle_context const& ctx) {
        auto& client = ctx.get<net::http_client>();
        // A copy, so the token and author id given for this upload don't change the shared
        // settings.
        auto settings = ctx.get<net::publish_settings>();
        if (!token.empty())
            settings.token = token;
        if (author_id != 0)
            settings.author_id = author_id;
        // Resolved now, against the folder the user named it in.
        std::error_code failed;
        auto absolute = fs::absolute(path, failed).string();
        if (failed)
            absolute = path;
        // The coroutine outlives this call, so it owns its settings, title and path; the client is
        // held by reference and must outlive it. Nobody waits for the detached result, which is
        // why publish() reports failures as messages.
        asio::spawn(
          asio::make_strand(client.io_context()),
          [ctx, &client, settings = std::move(settings), title, absolute = std::move(absolute)](
            asio::yield_context yield) { publish(ctx, client, settings, title, absolute, yield); },
          asio::detached);
    };
}

} // namespace zan::model
