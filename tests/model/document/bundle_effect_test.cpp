#include "model/document/bundle.hpp"

#include "tests/model/document/bundle_store.hpp"
#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/file_bytes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

using namespace zan;
using namespace zan::model;
using model::test::id;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

class bundle_effect_store : public model::test::bundle_store
{
  protected:
    void SetUp() override
    {
        auto const path = folder.path() / "a.wav";
        zan::test::write_sound(path.string(),
                               zan::test::tone(2000, 1, 44100),
                               1,
                               44100,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        document.arrangement.audio_files = document.arrangement.audio_files.set(
          id<audio_file_id>(1), local_file_path{ path.string() });
        document.arrangement.meta = { "A", "T" };
        start();
    }

    void wait_for(flux::future const& done)
    {
        zan::test::step_until(loop, *store, [&] { return done.ready(); });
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
};

} // namespace

TEST_F(bundle_effect_store, a_relative_export_succeeds_then_publishes_under_the_actions_names)
{
    auto const cwd = fs::current_path();
    fs::current_path(folder.path());
    auto done = store->dispatch(export_action{ "song.zip", std::nullopt, false, true });
    store->step();
    fs::current_path(cwd);
    wait_for(done);
    // The export is finished once it has handed over; the upload goes on.
    document.arrangement.meta = { "Now", "Changed" };
    run_until_finished();

    auto const absolute = (folder.path() / "song.zip").string();
    auto const id = "export::" + absolute;
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_TRUE(logs.contains("Success exporting to bundle file: " + absolute));
    auto const& reduced = store->get().reduced;
    ASSERT_GE(reduced.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(reduced.begin(), reduced.begin() + 3),
                ElementsAre("export", "dismiss " + id, "publish"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].content, "Upload successfully finished.");
    auto const sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].body,
              "{\n"
              "    \"name\": \"A - T\",\n"
              "    \"original_file_name\": \"song.zip\",\n"
              "    \"author\": 42,\n"
              "    \"size\": " +
                std::to_string(fs::file_size(absolute)) +
                "\n"
                "}");
    EXPECT_EQ(sent[0].headers.at("Authorization"), "Token secret-token");
    EXPECT_EQ(sent[1].body, zan::test::read_file(absolute));
    EXPECT_TRUE(logs.contains("Success uploading of bundle file: " + absolute));
    EXPECT_FALSE(logs.contains("secret-token"));
}

TEST_F(bundle_effect_store, progress_is_one_cancellable_message_replaced_by_an_error_on_failure)
{
    // The pool is held up, so the message is seen as the effect posts it.
    auto const opened = hold_pool();
    auto const absolute = (folder.path() / "missing" / "song.zip").string();
    auto done = store->dispatch(export_action{ absolute, std::nullopt, false, true });
    store->step();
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
    EXPECT_THAT(
      last[0].content,
      testing::AllOf(testing::StartsWith("Export failed: could not write file '" + absolute + "'"),
                     testing::HasSubstr("No such file or directory")));
    EXPECT_EQ(last[0].id, "export::" + absolute);
    EXPECT_TRUE(last[0].work_id.is_nil());
    EXPECT_TRUE(
      logs.contains("Error while exporting to bundle file (" + absolute + "): Export failed: "));
    EXPECT_EQ(std::count(store->get().reduced.begin(), store->get().reduced.end(), "publish"), 0);
}

TEST_F(bundle_effect_store, cancelling_the_message_cancels_the_export)
{
    auto const opened = hold_pool();
    auto const absolute = (folder.path() / "song.zip").string();
    auto done = store->dispatch(export_action{ absolute, std::nullopt, false, true });
    store->step();
    store->dispatch(cancel_at_index_action{ 0 });
    store->step();
    (*opened)();
    wait_for(done);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].type, message_type::error);
    EXPECT_EQ(messages()[0].content, "Export has been cancelled");
    EXPECT_TRUE(logs.contains("Export cancelled. Skipping "));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_EQ(std::count(store->get().reduced.begin(), store->get().reduced.end(), "publish"), 0);
}
