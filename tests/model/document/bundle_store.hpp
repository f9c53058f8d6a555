#pragma once

#include "model/document/bundle.hpp"

#include "lib/flux/store.hpp"
#include "model/arrangement/overloaded.hpp"
#include "net/http_client.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/step_store.hpp"
#include "tests/support/tls_certificates.hpp"
#include "util/thread_pool_workers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zan::model::test {

using bundle_test_action = std::variant<bundle_action, messenger_action>;

struct bundle_test_model
{
    messenger messages;
    // "export", "publish" and "dismiss <id>", in the order reduced.
    std::vector<std::string> reduced;
    // Every message dispatched, including those a later one replaced.
    std::vector<message> posted;

    friend bool operator==(bundle_test_model const&, bundle_test_model const&) = default;
};

// What the scripted publishing service answers to each of the three calls.
struct publishing_service
{
    zan::test::scripted_reply start;
    zan::test::scripted_reply upload{ 200, "" };
    zan::test::scripted_reply finish;
    // Runs on the server's thread when the start call arrives.
    std::function<void()> on_start;
};

inline std::string start_success(std::string const& url)
{
    return R"({"payload": {"url": ")" + url + R"(", "id": 17}, "response_type": "success_start"})";
}

inline std::string const share_url = "https://composer.zantor.example/p/17";

inline std::string finish_success()
{
    return R"({"response_type": "success_finish", "payload": {"id": 17, "name": "A - T", "share_url": ")" +
           share_url + R"("}})";
}

// A store running the bundle reducer and the messenger over a manual loop,
// with the worker pool, an HTTP client trusting only a test authority, and
// publish settings that point at a loopback TLS server playing the service.
class bundle_store : public testing::Test
{
  protected:
    using store_type = flux::store<bundle_test_action,
                                   bundle_test_model,
                                   flux::ref<util::workers>,
                                   flux::ref<net::http_client>,
                                   net::publish_settings>;

    bundle_store() { std::ofstream{ ca_file } << authority.certificate_pem(); }

    // The I/O thread ends first: its coroutines use the client and the store.
    // As the roots close: the client's calls are cancelled before the join.
    ~bundle_store() override
    {
        if (client)
            client->cancel();
        io.reset();
        server.reset();
    }

    // Starts the service, answering every call with success, and a store
    // whose settings point at it. The service shows `identity`, by default a
    // certificate for localhost from the trusted authority.
    void start(net::http_timeouts timeouts = {},
               net::publish_settings settings = { {}, "storage.test", {}, "", 0 },
               std::optional<zan::test::pem_pair> identity = std::nullopt)
    {
        io.reset();
        server.reset();
        server = std::make_unique<zan::test::https_server>(
          identity ? *identity : authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
          [this](zan::test::recorded_request const& r) { return answer(r); });
        settings.api_host = "localhost";
        settings.port = std::to_string(server->port());
        store.reset();
        client.reset();
        tls = net::make_tls_client_context(ca_file);
        io = std::make_unique<zan::test::io_thread>();
        client = std::make_unique<net::http_client_asio>(io->context, tls, timeouts);
        store = std::make_unique<store_type>(
          bundle_test_model{},
          [this](bundle_test_model m, bundle_test_action a) {
              return reduce(std::move(m), std::move(a));
          },
          loop,
          pool,
          *client,
          settings);
        serve({ { 200, start_success(upload_url()) }, { 200, "" }, { 200, finish_success() }, {} });
    }

    // Replaces the service's script.
    void serve(publishing_service script)
    {
        std::lock_guard lock{ mutex_ };
        service = std::move(script);
    }

    // The presigned URL the default script hands out, with its signature.
    std::string upload_url() const
    {
        return "https://localhost:" + std::to_string(server->port()) +
               "/bucket/song.zip?X-Amz-Credential=key-id&X-Amz-Signature=sig123";
    }

    // Steps until a message ends the publish (or the export before it).
    void run_until_finished()
    {
        zan::test::step_until(loop, *store, [&] {
            for (auto const& m : store->get().posted)
                if (m.type == message_type::error || m.type == message_type::info)
                    return true;
            return false;
        });
    }

    std::vector<message> messages() const
    {
        auto const& list = store->get().messages.messages;
        return { list.begin(), list.end() };
    }

    std::vector<zan::test::recorded_request> requests() const { return server->requests(); }

    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    std::string const ca_file = folder.file("ca.pem");
    zan::test::test_authority authority{ "Zan Test CA" };
    document_t document;
    std::string document_path;
    audio_cache cache;
    upload_credentials credentials{ "secret-token", 42 };
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 2 };
    boost::asio::ssl::context tls{ boost::asio::ssl::context::tls_client };
    std::unique_ptr<net::http_client_asio> client;
    std::unique_ptr<store_type> store;
    std::unique_ptr<zan::test::https_server> server;
    std::unique_ptr<zan::test::io_thread> io;

  private:
    std::pair<bundle_test_model, store_type::effect_type> reduce(bundle_test_model m,
                                                                 bundle_test_action action)
    {
        return std::visit(
          overloaded{
            [&](bundle_action& a) -> std::pair<bundle_test_model, store_type::effect_type> {
                m.reduced.push_back(std::holds_alternative<export_action>(a) ? "export"
                                                                             : "publish");
                return { std::move(m), update(a, document, document_path, cache, credentials) };
            },
            [&](messenger_action& a) -> std::pair<bundle_test_model, store_type::effect_type> {
                if (auto* d = std::get_if<dismiss_message_by_id_action>(&a))
                    m.reduced.push_back("dismiss " + d->id);
                if (auto* posted = std::get_if<message>(&a))
                    m.posted.push_back(*posted);
                auto [messages, effect] = update(std::move(m.messages), std::move(a));
                m.messages = std::move(messages);
                return { std::move(m), std::move(effect) };
            } },
          action);
    }

    zan::test::scripted_reply answer(zan::test::recorded_request const& r)
    {
        std::lock_guard lock{ mutex_ };
        if (r.method == "PUT")
            return service.upload;
        if (r.target == "/api/v1/user/projects/upload/start/") {
            if (service.on_start)
                service.on_start();
            return service.start;
        }
        return service.finish;
    }

    std::mutex mutex_;
    publishing_service service;
};

} // namespace zan::model::test
