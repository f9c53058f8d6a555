#include "model/app/document_cache.hpp"

#include "model/document/document_io.hpp"
#include "tests/model/app/document_cache_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

document_t small_document()
{
    return test::document_with(3, 2, 1);
}

// A cache over the entries, keyed "0", "1", ...
document_cache cache_of(std::vector<document_data> entries)
{
    document_cache cache;
    for (std::size_t i = 0; i < entries.size(); ++i)
        cache.documents = cache.documents.set(std::to_string(i), entries[i]);
    return cache;
}

TEST(document_cache_reducer, working_and_loaded_follow_the_entries)
{
    auto doc = small_document();
    struct row
    {
        const char* name;
        std::vector<document_data> entries;
        bool working;
        bool loaded;
    };
    const std::vector<row> rows{
        { "empty", {}, false, true },
        { "load error", { document_data_load_error{ "bad" } }, false, false },
        { "load error and document", { document_data_load_error{ "bad" }, doc }, false, true },
        { "save error", { document_data_save_error{ "full", doc } }, false, true },
        { "document", { doc }, false, true },
        { "loading", { document_data_loading{} }, true, false },
        { "saving", { document_data_saving{ doc } }, true, false },
        { "document and loading", { doc, document_data_loading{} }, true, false },
        { "saving and document", { document_data_saving{ doc }, doc }, true, false },
        { "load error and saving",
          { document_data_load_error{ "bad" }, document_data_saving{ doc } },
          true,
          false },
    };
    for (auto& r : rows) {
        auto cache = cache_of(r.entries);
        EXPECT_EQ(is_working(cache), r.working) << r.name;
        EXPECT_EQ(document_cache_loaded(cache), r.loaded) << r.name;
    }
}

TEST(document_cache_reducer, results_set_the_entry_whatever_it_held)
{
    auto doc = small_document();
    auto other = doc;
    other.saved_with_composer_version = "other";
    struct row
    {
        const char* name;
        std::vector<document_data> before;
        document_cache_action action;
        document_data after;
    };
    const std::vector<row> rows{
        { "ok for a key that never started", {}, load_document_ok_action{ "0", doc }, doc },
        { "load start", { doc }, load_document_start_action{ "0" }, document_data_loading{} },
        { "load error",
          { document_data_loading{} },
          load_document_error_action{ "0", "bad" },
          document_data_load_error{ "bad" } },
        { "saved after a failed load",
          { document_data_load_error{ "bad" } },
          save_document_ok_action{ "0", doc },
          doc },
        { "save start",
          { document_data_load_error{ "bad" } },
          save_document_start_action{ "0", other },
          document_data_saving{ other } },
        { "save error keeps text and document",
          { document_data_saving{ other } },
          save_document_error_action{ "0", other, "disk full" },
          document_data_save_error{ "disk full", other } },
        { "load replaces a save error",
          { document_data_save_error{ "disk full", other } },
          load_document_ok_action{ "0", doc },
          doc },
    };
    for (auto& r : rows) {
        auto [cache, effect] = update(cache_of(r.before), r.action);
        EXPECT_EQ(cache, cache_of({ r.after })) << r.name;
        EXPECT_FALSE(effect) << r.name;
    }
}

TEST(document_cache_reducer, an_accepted_request_marks_its_key_at_once)
{
    auto doc = small_document();
    auto bundle = update({}, load_document_from_bundle_content_action{ "in memory", {} });
    EXPECT_EQ(bundle.first, (document_cache{ { { "in memory", document_data_loading{} } } }));
    EXPECT_TRUE(bundle.second);

    auto key = fs::current_path().string() + "/song";
    auto save = update({}, save_document_action{ "song", doc, {} });
    EXPECT_EQ(save.first, (document_cache{ { { key, document_data_saving{ doc } } } }));
    EXPECT_TRUE(save.second);

    auto load = update({}, load_document_action{ key, document_location_none{} });
    EXPECT_EQ(load.first, (document_cache{ { { key, document_data_loading{} } } }));

    // A refused request changes nothing (its effect only reports).
    auto refused = update(save.first, load_document_action{ "other", document_location_none{} });
    EXPECT_EQ(refused.first, save.first);
}

class document_cache_test : public test::document_cache_store
{
  protected:
    std::string key(const std::string& relative) const { return root + "/" + relative; }

    void write_document(const std::string& path, const document_t& doc)
    {
        save_document(path, doc, {}, document_location_none{});
    }
};

TEST_F(document_cache_test, keys_are_absolute_but_not_normalised)
{
    EXPECT_EQ(document_key("docs/a"), root + "/docs/a");
    EXPECT_EQ(document_key("./docs/a"), root + "/./docs/a");
    EXPECT_EQ(document_key("/x/../y"), "/x/../y");
}

TEST_F(document_cache_test, failed_relative_load_reports_under_the_absolute_key)
{
    fs::create_directories("docs");
    zan::test::write_bytes("docs/a", "{ not a document");
    auto loader_text = zan::test::error_of([] { load_document("docs/a", {}); });
    auto k = key("docs/a");

    step_until_ready(store.dispatch(load_document_action{ "docs/a", document_location_none{} }));
    step_until([&] { return model().reduced.size() >= 5; });

    EXPECT_THAT(
      model().reduced,
      ElementsAre("load docs/a",
                  "message progress [load::" + k + "] Loading document: " + k + " 0.000000",
                  "load_start " + k,
                  "load_error " + k + ": " + loader_text,
                  "message error [load::" + k + "] Could not load document: " + k + " 0.000000"));
    auto messages = messages_with_id("load::" + k);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, message_type::error);
    EXPECT_EQ(messages[0].content, "Could not load document: " + k);
    EXPECT_EQ(logs.count("error while loading file (docs/a): " + loader_text), 1u);
    EXPECT_FALSE(document_cache_loaded(model().documents));
}

TEST_F(document_cache_test, successful_load_logs_its_tables_and_dismisses_its_message)
{
    write_document(folder.file("song"), test::document_with(3, 2, 1));
    auto expected = load_document(folder.file("song"), {});
    auto k = key("song");

    step_until_ready(store.dispatch(load_document_action{ "song", document_location_none{} }));
    step_until([&] { return model().reduced.size() >= 5; });

    EXPECT_THAT(
      model().reduced,
      ElementsAre("load song",
                  "message progress [load::" + k + "] Loading document: " + k + " 0.000000",
                  "load_start " + k,
                  "load_ok " + k,
                  "dismiss [load::" + k + "]"));
    ASSERT_NE(entry(k), nullptr);
    EXPECT_EQ(*entry(k), document_data{ expected });
    EXPECT_THAT(model().messages.messages, IsEmpty());
    EXPECT_TRUE(
      logs.contains("success loading file (" + k + ") with 2 tracks, 3 sections and 1 forms"));
    EXPECT_TRUE(document_cache_loaded(model().documents));
}

} // namespace
} // namespace zan::model
