#include "model/document/bundle.hpp"
#include "model/document/publish.hpp"

#include "tests/model/document/bundle_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;
using testing::ElementsAre;
using testing::FloatEq;
namespace fs = std::filesystem;

namespace {

std::string bytes_of(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31) % 253);
    return bytes;
}

class publish_bundle : public model::test::bundle_store
{
  protected:
    void SetUp() override
    {
        std::ofstream{ bundle, std::ios::binary } << bytes_of(8192);
        start();
    }

    void publish(std::string const& path) { store->dispatch(publish_action{ "A", "T", path }); }

    std::vector<float> progress() const
    {
        std::vector<float> out;
        for (auto const& m : store->get().posted)
            if (m.type == message_type::progress)
                out.push_back(m.factor);
        return out;
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (auto const& r : requests())
            out.push_back(r.method + " " + r.target.substr(0, r.target.find('?')));
        return out;
    }

    // The error that ended the publish, checked for its id, log and secrets.
    std::string failure() const
    {
        auto const shown = messages();
        if (shown.size() != 1 || shown[0].type != message_type::error)
            return "no single error shown";
        EXPECT_EQ(shown[0].id, "publish::" + bundle);
        EXPECT_EQ(shown[0].factor, 0.0f);
        EXPECT_TRUE(
          logs.contains("Error while uploading bundle file (" + bundle + "): " + shown[0].content));
        return shown[0].content;
    }

    // No log line and no message holds the token or the upload's signature.
    void expect_no_secrets() const
    {
        for (auto const& text : logs.texts()) {
            EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;
            EXPECT_EQ(text.find("sig123"), std::string::npos) << text;
            EXPECT_EQ(text.find("key-id"), std::string::npos) << text;
            EXPECT_EQ(text.find("PASSSECRET"), std::string::npos) << text;
        }
        for (auto const& m : store->get().posted) {
            EXPECT_EQ((m.content + m.url).find("secret-token"), std::string::npos);
            EXPECT_EQ((m.content + m.url).find("sig123"), std::string::npos);
        }
    }

    std::string const bundle = folder.file("song.zip");
};

TEST_F(publish_bundle, sends_the_three_calls_reports_progress_and_ends_with_the_share_link)
{
    // A relative path is taken from the folder current when the effect runs.
    auto const cwd = fs::current_path();
    fs::current_path(folder.path());
    publish("song.zip");
    store->step();
    fs::current_path(cwd);
    run_until_finished();

    auto const sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    auto const& start = sent[0];
    EXPECT_EQ(start.method, "POST");
    EXPECT_EQ(start.target, "/api/v1/user/projects/upload/start/");
    EXPECT_EQ(start.headers.at("Host"), "localhost");
    EXPECT_EQ(start.headers.at("User-Agent"), "Boost.Beast/330");
    EXPECT_EQ(start.headers.at("Accept"), "*/*");
    EXPECT_EQ(start.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(start.headers.at("Authorization"), "Token secret-token");
    EXPECT_EQ(start.body,
              "{\n"
              "    \"name\": \"A - T\",\n"
              "    \"original_file_name\": \"song.zip\",\n"
              "    \"author\": 42,\n"
              "    \"size\": 8192\n"
              "}");

    auto const& upload = sent[1];
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.target, "/bucket/song.zip?X-Amz-Credential=key-id&X-Amz-Signature=sig123");
    EXPECT_EQ(upload.headers.at("Host"), "storage.test");
    EXPECT_EQ(upload.headers.at("User-Agent"), "Boost.Beast/330");
    EXPECT_EQ(upload.headers.at("Accept"), "*/*");
    EXPECT_EQ(upload.headers.at("Content-Length"), "8192");
    EXPECT_EQ(upload.headers.at("Content-Type"), "application/octet-stream");
    EXPECT_EQ(upload.headers.at("x-amz-acl"), "public-read");
    EXPECT_EQ(upload.headers.count("Authorization"), 0u);
    EXPECT_EQ(upload.body, bytes_of(8192));

    auto const& finish = sent[2];
    EXPECT_EQ(finish.method, "POST");
    EXPECT_EQ(finish.target, "/api/v1/user/projects/upload/finish/");
    EXPECT_EQ(finish.headers.at("Host"), "localhost");
    EXPECT_EQ(finish.headers.at("User-Agent"), "Boost.Beast/330");
    EXPECT_EQ(finish.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(finish.headers.at("Authorization"), "Token secret-token");
    EXPECT_EQ(finish.body,
              "{\n"
              "    \"file_id\": 17,\n"
              "    \"name\": \"A - T\",\n"
              "    \"size\": 8192\n"
              "}");

    // Two steps of 4096 bytes, then the empty last step.
    EXPECT_THAT(
      progress(),
      ElementsAre(
        FloatEq(0.0f), FloatEq(0.1f), FloatEq(0.5f), FloatEq(0.9f), FloatEq(0.9f), FloatEq(0.95f)));
    for (auto const& m : store->get().posted) {
        if (m.type != message_type::progress)
            continue;
        EXPECT_EQ(m.content, "Uploading song.zip ...");
        EXPECT_EQ(m.id, "publish::" + bundle);
        EXPECT_TRUE(m.work_id.is_nil());
    }
    auto const shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, message_type::info);
    EXPECT_EQ(shown[0].content, "Upload successfully finished.");
    EXPECT_EQ(shown[0].url, model::test::share_url);
    EXPECT_EQ(shown[0].id, "");
    EXPECT_THAT(store->get().reduced, testing::Contains("dismiss publish::" + bundle));

    EXPECT_TRUE(logs.contains("send_upload_start_request: response_type:'success_start' id:17"));
    EXPECT_TRUE(logs.contains(
      "send_upload_request: id:17 host:'localhost' path:'https://localhost/bucket/song.zip' "
      "length:8192"));
    EXPECT_TRUE(logs.contains("Success uploading of bundle file: " + bundle + ": URL:'" +
                              model::test::share_url + "'"));
    expect_no_secrets();
}

TEST_F(publish_bundle, empty_credentials_are_taken_from_the_publish_settings)
{
    credentials = {};
    start({}, { {}, "storage.test", {}, "settings-token", 7 });
    publish(bundle);
    run_until_finished();
    auto const sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].headers.at("Authorization"), "Token settings-token");
    EXPECT_NE(sent[0].body.find("\"author\": 7,"), std::string::npos) << sent[0].body;
    EXPECT_EQ(sent[2].headers.at("Authorization"), "Token settings-token");
    EXPECT_FALSE(logs.contains("settings-token"));
}

TEST_F(publish_bundle, each_failure_is_logged_and_shown_under_the_publish_id)
{
    using zan::test::scripted_reply;
    auto const url = upload_url();
    auto const port = std::to_string(server->port());
    auto const start_ok = scripted_reply{ 200, model::test::start_success(url) };
    auto const finish_ok = scripted_reply{ 200, model::test::finish_success() };
    auto const upload_ok = scripted_reply{ 200, "" };
    // The service answering as given, and with success everywhere else.
    auto const at_start = [&](std::string body, unsigned status = 200) {
        return model::test::publishing_service{
            scripted_reply{ status, std::move(body) }, upload_ok, finish_ok, {}
        };
    };
    auto const at_upload = [&](unsigned status) {
        return model::test::publishing_service{
            start_ok, scripted_reply{ status, "" }, finish_ok, {}
        };
    };
    auto const at_finish = [&](std::string body, unsigned status = 200) {
        return model::test::publishing_service{
            start_ok, upload_ok, scripted_reply{ status, std::move(body) }, {}
        };
    };
    auto const start_error = [](std::string type) {
        return R"({"error": "Name is required.", "response_type": ")" + type + R"("})";
    };
    auto grown = at_start(model::test::start_success(url));
    grown.on_start = [this] {
        std::ofstream{ bundle, std::ios::binary | std::ios::app } << "more";
    };

    std::string const auth = "Authentication failed. Please logout/login and try again.";
    std::vector<std::string> const started{ "POST /api/v1/user/projects/upload/start/" };
    std::vector<std::string> const uploaded{ started[0], "PUT /bucket/song.zip" };
    std::vector<std::string> const finished{ uploaded[0],
                                             uploaded[1],
                                             "POST /api/v1/user/projects/upload/finish/" };
    struct case_
    {
        char const* what;
        model::test::publishing_service service;
        std::string shown;
        std::vector<std::string> calls;
    };
    std::vector<case_> const cases{
        { "not authenticated", at_start(start_error("not_authenticated"), 401), auth, started },
        { "authentication failed", at_start(start_error("authentication_failed")), auth, started },
        { "other start error",
          at_start(start_error("error_name_required"), 400),
          "Name is required.",
          started },
        { "unknown start error",
          at_start(start_error("error_title_required")),
          "unknown enum name",
          started },
        { "success without payload",
          at_start(R"({"response_type": "success_start"})"),
          "JSON reply: no member \"payload\"",
          started },
        { "payload without url",
          at_start(R"({"response_type": "success_start", "payload": {"id": 17}})"),
          "JSON reply: no member \"url\"",
          started },
        { "id out of range",
          at_start(R"({"response_type": "success_start", "payload": {"id": -1, "url": ")" + url +
                   R"("}})"),
          "JSON reply: \"id\" is not an unsigned 32-bit number",
          started },
        // An error page says less than its status.
        { "not JSON with an error status",
          at_start("<html>Bad Gateway</html>", 502),
          "server error: 502 - Bad Gateway",
          started },
        { "not JSON",
          at_start("<html>OK</html>"),
          "invalid JSON at offset 0: Invalid value.",
          started },
        { "JSON without the reply's members with an error status",
          at_start("{}", 503),
          "server error: 503 - Service Unavailable",
          started },
        { "other scheme",
          at_start(model::test::start_success("ftp://localhost/bucket/song.zip")),
          "invalid server URL",
          started },
        // User information would split into a wrong host and a target
        // holding the password.
        { "password in the upload URL",
          at_start(model::test::start_success("https://user:PASSSECRET@localhost:" + port +
                                              "/bucket/song.zip?X-Amz-Signature=sig123")),
          "invalid server URL",
          started },
        { "user name in the upload URL",
          at_start(
            model::test::start_success("https://localhost@127.0.0.1:" + port + "/bucket/song.zip")),
          "invalid server URL",
          started },
        { "storage answers 201", at_upload(201), "server error: 201 - Created", uploaded },
        { "storage answers an unknown status",
          at_upload(299),
          "server error: 299 - <unknown-status>",
          uploaded },
        { "finish error",
          at_finish(R"({"response_type": "error_file_id_required", "error": "No such file."})"),
          "No such file.",
          finished },
        { "finish fails on the server",
          at_finish("Internal Server Error", 500),
          "server error: 500 - Internal Server Error",
          finished },
        { "unknown finish error",
          at_finish(R"({"response_type": "success_start"})"),
          "unknown enum name",
          finished },
        { "bundle grown since its size was read",
          grown,
          "internal error: invalid data size",
          started },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream{ bundle, std::ios::binary } << bytes_of(8192);
        start();
        serve(c.service);
        logs.clear();
        publish(bundle);
        run_until_finished();
        EXPECT_EQ(failure(), c.shown);
        EXPECT_EQ(methods(), c.calls);
        expect_no_secrets();
        auto const shown = progress();
        ASSERT_FALSE(shown.empty());
        // The storage's answer is shown as arrived before its status is judged.
        if (c.calls.size() > 1)
            EXPECT_FLOAT_EQ(shown.back(), 0.95f);
        else
            EXPECT_LE(shown.back(), 0.1f);
    }
}

TEST_F(publish_bundle, a_missing_bundle_shows_the_file_system_error_and_sends_nothing)
{
    auto const missing = folder.file("missing.zip");
    std::string expected;
    try {
        (void)fs::file_size(missing);
    } catch (fs::filesystem_error const& e) {
        expected = e.what();
    }
    publish(missing);
    run_until_finished();
    auto const shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].content, expected);
    EXPECT_EQ(shown[0].id, "publish::" + missing);
    EXPECT_TRUE(requests().empty());
}

TEST_F(publish_bundle, accepted_replies_and_upload_urls)
{
    auto const port = std::to_string(server->port());
    struct case_
    {
        char const* what;
        unsigned start_status;
        std::string url;
        std::string target;
    };
    std::vector<case_> const cases{
        { "start status 500 with a success", 500, upload_url(), "/bucket/song.zip" },
        { "upper-case scheme, path and query",
          200,
          "HTTPS://localhost/Bucket/Song.zip?A=1&b=%2F",
          "/Bucket/Song.zip?A=1&b=%2F" },
        { "port 9000 dropped", 200, "https://localhost:9000/b/s.zip?x=1", "/b/s.zip?x=1" },
        { "plain scheme still over TLS", 200, "http://localhost/plain.zip", "/plain.zip" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        serve({ { c.start_status, model::test::start_success(c.url) },
                { 200, "" },
                { 200, model::test::finish_success() },
                {} });
        publish(bundle);
        run_until_finished();
        auto const shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, message_type::info) << shown[0].content;
        auto const sent = requests();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[1].target.substr(0, c.target.size()), c.target);
        EXPECT_EQ(sent[1].headers.at("Host"), "storage.test");
    }
}

TEST_F(publish_bundle, an_untrusted_service_fails_the_handshake_and_never_sees_the_token)
{
    start({},
          { {}, "storage.test", {}, "", 0 },
          zan::test::test_authority::self_signed("localhost", "DNS:localhost,IP:127.0.0.1"));
    publish(bundle);
    run_until_finished();
    EXPECT_THAT(failure(), testing::HasSubstr("certificate verify failed"));
    EXPECT_TRUE(requests().empty());
    expect_no_secrets();
}

TEST_F(publish_bundle, a_stalled_service_fails_with_the_time_out)
{
    zan::test::scripted_reply stall{ 200, "", true };
    for (int stalled_call = 0; stalled_call < 3; ++stalled_call) {
        SCOPED_TRACE(stalled_call);
        model::test::publishing_service service{ { 200, model::test::start_success(upload_url()) },
                                                 { 200, "" },
                                                 { 200, model::test::finish_success() },
                                                 {} };
        (stalled_call == 0   ? service.start
         : stalled_call == 1 ? service.upload
                             : service.finish) = stall;
        start({ std::chrono::seconds{ 1 }, std::chrono::seconds{ 1 } });
        serve(service);
        publish(bundle);
        run_until_finished();
        EXPECT_EQ(failure(), boost::beast::error_code{ boost::beast::error::timeout }.message());
        EXPECT_EQ(requests().size(), static_cast<std::size_t>(stalled_call + 1));
    }
}

TEST_F(publish_bundle, closing_while_the_storage_stalls_cancels_the_publish_at_once)
{
    // Time-outs beyond the test's own: only the cancel ends the stall.
    auto const endless = std::chrono::hours{ 1 };
    start({ endless, endless, endless });
    serve({ { 200, model::test::start_success(upload_url()) },
            { 200, "", true },
            { 200, model::test::finish_success() },
            {} });
    publish(bundle);
    zan::test::step_until(loop, *store, [&] { return requests().size() == 2; });
    // As the roots close: cancel the client's calls, then join the I/O thread.
    client->cancel();
    io.reset();
    loop.run();
    store->step();
    EXPECT_EQ(failure(),
              boost::system::error_code{ boost::asio::error::operation_aborted }.message());
    EXPECT_EQ(methods().size(), 2u);
    EXPECT_LT(progress().back(), 0.95f);
    expect_no_secrets();
}

TEST_F(publish_bundle, an_empty_bundle_reports_the_whole_upload_done)
{
    std::ofstream{ bundle, std::ios::binary | std::ios::trunc };
    publish(bundle);
    run_until_finished();
    EXPECT_EQ(messages().at(0).type, message_type::info);
    EXPECT_THAT(progress(),
                ElementsAre(FloatEq(0.0f), FloatEq(0.1f), FloatEq(0.9f), FloatEq(0.95f)));
}

TEST(publish_replies, are_read_by_name_and_urls_split_at_the_host)
{
    auto const start =
      read_upload_start_response(R"({"payload": {"url": "u", "id": 4294967295}, "response_type":
                                    "success_start"})");
    ASSERT_TRUE(std::holds_alternative<upload_start_response_payload>(start));
    EXPECT_EQ(std::get<0>(start).id, 4294967295u);
    EXPECT_EQ(std::get<0>(start).url, "u");

    auto const error = read_upload_start_response(
      R"({"response_type": "error_author_required", "error": "Author?"})");
    ASSERT_TRUE(std::holds_alternative<upload_start_response_error>(error));
    EXPECT_EQ(std::get<1>(error).error, upload_start_error::error_author_required);
    EXPECT_EQ(std::get<1>(error).text, "Author?");

    auto const finish = read_upload_finish_response(
      R"({"response_type": "success_finish", "payload": {"share_url": "s", "name": "n", "id": 3}})");
    ASSERT_TRUE(std::holds_alternative<upload_finish_response_payload>(finish));
    EXPECT_EQ(std::get<0>(finish).share_url, "s");
    EXPECT_EQ(std::get<0>(finish).name, "n");
    auto const finish_error =
      read_upload_finish_response(R"({"response_type": "error_size_required", "error": "Size?"})");
    EXPECT_EQ(std::get<1>(finish_error).error, upload_finish_error::error_size_required);
    // Names are exact: another case is no error name.
    EXPECT_THROW(read_upload_finish_response(R"({"response_type": "Error_size_required"})"),
                 std::runtime_error);
    EXPECT_THROW(read_upload_start_response("[1, 2]"), std::runtime_error);
    EXPECT_THROW(read_upload_start_response(std::string(100'000, '[')), std::runtime_error);

    struct case_
    {
        std::string url;
        std::string host;
        std::string target;
    };
    std::vector<case_> const cases{
        { "https://h.example/a?b=1", "h.example", "/a?b=1" },
        { "Http://h.example:8080", "h.example", "" },
        { "https://h.example:/x", "h.example", "/x" },
        // An '@' past the host is no user information.
        { "https://h.example/x?to=a@b", "h.example", "/x?to=a@b" },
        { "https://" + std::string(50'000, 'h') + "/" + std::string(200'000, 'p'),
          std::string(50'000, 'h'),
          "/" + std::string(200'000, 'p') },
    };
    for (auto const& c : cases) {
        auto const location = parse_upload_url(c.url);
        EXPECT_EQ(location.host, c.host);
        EXPECT_EQ(location.target, c.target);
    }
    for (std::string bad : { "ftp://h/x",
                             "https:/h/x",
                             "h.example/x",
                             "https://h/x\ny",
                             "",
                             "https://u:pw@h.example/x?s",
                             "https://h.example@other.example/x",
                             "HTTP://@h.example" })
        EXPECT_THROW(parse_upload_url(bad), std::runtime_error) << bad;
}

} // namespace
