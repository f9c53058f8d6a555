#include "model/document/bundle.hpp"

#include "lib/flux/store.hpp"
#include "model/arrangement/overloaded.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/thread_pool_workers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zan;
using namespace zan::model;
using model::test::id;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

struct publish_call
{
    std::string title;
    std::string path;
    std::string token;
    std::uint32_t author_id;

    friend bool operator==(publish_call const&, publish_call const&) = default;
};
std::mutex publish_mutex;
std::vector<publish_call> publish_calls;

} // namespace

// The publishing service's effect, recording what it was given.
bundle_effect zan::model::publish_bundle_effect(std::string title,
                                                std::string path,
                                                std::string token,
                                                std::uint32_t author_id)
{
    std::lock_guard lock{ publish_mutex };
    publish_calls.push_back({ std::move(title), std::move(path), std::move(token), author_id });
    return flux::noop;
}

namespace {

using test_action = std::variant<bundle_action, messenger_action>;

struct test_model
{
    messenger messages;
    std::vector<std::string> reduced;

    friend bool operator==(test_model const&, test_model const&) = default;
};

using test_effect = flux::effect<test_action, flux::ref<util::workers>>;

class bundle_effect_store : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::lock_guard lock{ publish_mutex };
        publish_calls.clear();
        auto const path = folder.path() / "a.wav";
        zan::test::write_sound(path.string(),
                               zan::test::tone(2000, 1, 44100),
                               1,
                               44100,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        document.arrangement.audio_files = document.arrangement.audio_files.set(
          id<audio_file_id>(1), local_file_path{ path.string() });
        document.arrangement.meta = { "A", "T" };
    }

    std::pair<test_model, test_effect> reduce(test_model m, test_action action)
    {
        return std::visit(
          overloaded{ [&](bundle_action& a) -> std::pair<test_model, test_effect> {
                         m.reduced.push_back(std::holds_alternative<export_action>(a) ? "export"
                                                                                      : "publish");
                         return { std::move(m), update(a, document, cache, credentials) };
                     },
                      [&](messenger_action& a) -> std::pair<test_model, test_effect> {
                          if (auto* d = std::get_if<dismiss_message_by_id_action>(&a))
                              m.reduced.push_back("dismiss " + d->id);
                          auto [messages, effect] = update(std::move(m.messages), std::move(a));
                          m.messages = std::move(messages);
                          return { std::move(m), std::move(effect) };
                      } },
          action);
    }

    // Dispatches and steps until the action and its effects have completed.
    void run(test_action action) { wait_for(store.dispatch(std::move(action))); }

    void wait_for(flux::future const& done)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds{ 20 };
        while (!done.ready() && std::chrono::steady_clock::now() < deadline) {
            loop.run();
            store.step();
            std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
        }
        ASSERT_TRUE(done.ready());
    }

    // Keeps both pool threads busy until it is called or goes.
    struct pool_gate
    {
        std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
        mutable bool open = false;

        void operator()() const
        {
            if (!std::exchange(open, true))
                gate->set_value();
        }
        ~pool_gate() { (*this)(); }
    };

    std::unique_ptr<pool_gate> hold_pool()
    {
        auto held = std::make_unique<pool_gate>();
        auto opened = held->gate->get_future().share();
        for (int i = 0; i < 2; ++i)
            pool.post([opened] { opened.wait(); });
        return held;
    }

    std::vector<message> messages() const
    {
        auto const& list = store.get().messages.messages;
        return { list.begin(), list.end() };
    }

    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    document_t document;
    audio_cache cache;
    upload_credentials credentials{ "secret-token", 42 };
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 2 };
    flux::store<test_action, test_model, flux::ref<util::workers>> store{
        test_model{},
        [this](test_model m, test_action a) { return reduce(std::move(m), std::move(a)); },
        loop,
        pool
    };
};

} // namespace

TEST_F(bundle_effect_store, a_relative_export_succeeds_then_publishes_under_the_actions_names)
{
    auto const cwd = fs::current_path();
    fs::current_path(folder.path());
    run(export_action{ "song.zip", std::nullopt, false, true });
    fs::current_path(cwd);

    auto const absolute = (folder.path() / "song.zip").string();
    auto const id = "export::" + absolute;
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_TRUE(logs.contains("Success exporting to bundle file: " + absolute));
    EXPECT_TRUE(messages().empty());
    auto const& reduced = store.get().reduced;
    ASSERT_GE(reduced.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(reduced.end() - 2, reduced.end()),
                ElementsAre("dismiss " + id, "publish"));
    std::lock_guard lock{ publish_mutex };
    EXPECT_THAT(publish_calls, ElementsAre(publish_call{ "A - T", absolute, "secret-token", 42 }));
    EXPECT_FALSE(logs.contains("secret-token"));
}

TEST_F(bundle_effect_store, progress_is_one_cancellable_message_replaced_by_an_error_on_failure)
{
    // The pool is held up, so the message is seen as the effect posts it.
    auto const opened = hold_pool();
    auto const absolute = (folder.path() / "missing" / "song.zip").string();
    auto done = store.dispatch(export_action{ absolute, std::nullopt, false, true });
    store.step();
    auto const first = messages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, message_type::cancellable_progress);
    EXPECT_EQ(first[0].content, "Exporting song.zip ...");
    EXPECT_EQ(first[0].id, "export::" + absolute);
    EXPECT_EQ(first[0].factor, 0.0f);
    EXPECT_FALSE(first[0].work_id.is_nil());

    (*opened)();
    wait_for(done);
    auto const last = messages();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].type, message_type::error);
    EXPECT_THAT(last[0].content,
                testing::StartsWith("Export failed: Failure to create temporary file"));
    EXPECT_EQ(last[0].id, "export::" + absolute);
    EXPECT_TRUE(last[0].work_id.is_nil());
    EXPECT_TRUE(
      logs.contains("Error while exporting to bundle file (" + absolute + "): Export failed: "));
    std::lock_guard lock{ publish_mutex };
    EXPECT_TRUE(publish_calls.empty());
}

TEST_F(bundle_effect_store, cancelling_the_message_cancels_the_export)
{
    auto const opened = hold_pool();
    auto const absolute = (folder.path() / "song.zip").string();
    auto done = store.dispatch(export_action{ absolute, std::nullopt, false, true });
    store.step();
    store.dispatch(cancel_at_index_action{ 0 });
    store.step();
    (*opened)();
    wait_for(done);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].type, message_type::error);
    EXPECT_EQ(messages()[0].content, "Export has been cancelled");
    EXPECT_TRUE(logs.contains("Export cancelled. Skipping "));
    EXPECT_FALSE(fs::exists(absolute));
    std::lock_guard lock{ publish_mutex };
    EXPECT_TRUE(publish_calls.empty());
}

TEST(bundle_reducer, publishing_takes_the_names_from_the_action)
{
    {
        std::lock_guard lock{ publish_mutex };
        publish_calls.clear();
    }
    document_t current;
    current.arrangement.meta = { "Now", "Changed" };
    update(publish_action{ "A", "T", "/p/song.zip" }, current, {}, { "t", 7 });
    std::lock_guard lock{ publish_mutex };
    EXPECT_THAT(publish_calls, ElementsAre(publish_call{ "A - T", "/p/song.zip", "t", 7 }));
}
