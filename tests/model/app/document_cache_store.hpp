#pragma once

#include "bench/support/large_arrangement.hpp"
#include "lib/flux/store.hpp"
#include "model/app/document_cache.hpp"
#include "tests/model/app/audio_cache_store.hpp"
#include "util/latch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// A real store over the document cache, the audio cache and the messenger, as
// the application models hold them, with a log of every action it reduced.
// The working directory is the test's temporary folder while it runs.
namespace zan::model::test {

using document_test_action =
  std::variant<document_cache_action, audio_cache_action, messenger_action>;

struct document_test_model
{
    document_cache documents;
    audio_cache audio;
    messenger messages;
    std::vector<std::string> reduced;
    // The bytes each bundle-content audio request points at.
    std::vector<const std::string*> audio_contents;

    friend bool operator==(const document_test_model&, const document_test_model&) = default;
};

inline std::string describe(const document_cache_action& action)
{
    return std::visit(
      overloaded{
        [](const load_document_from_bundle_content_action& a) { return "bundle " + a.path; },
        [](const load_document_action& a) { return "load " + a.path; },
        [](const load_document_start_action& a) { return "load_start " + a.path; },
        [](const load_document_ok_action& a) { return "load_ok " + a.path; },
        [](const load_document_error_action& a) { return "load_error " + a.path + ": " + a.error; },
        [](const save_document_action& a) { return "save " + a.path; },
        [](const save_document_start_action& a) { return "save_start " + a.path; },
        [](const save_document_ok_action& a) { return "save_ok " + a.path; },
        [](const save_document_error_action& a) {
            return "save_error " + a.path + ": " + a.error;
        } },
      action);
}

using document_test_effect = flux::effect<document_test_action, flux::ref<util::workers>>;

inline std::pair<document_test_model, document_test_effect> reduce_documents(
  document_test_model m,
  document_test_action action)
{
    auto apply = [&](auto& part, auto& a) {
        m.reduced.push_back(describe(a));
        auto [next, effect] = update(std::move(part), std::move(a));
        part = std::move(next);
        return std::pair{ std::move(m), document_test_effect{ std::move(effect) } };
    };
    return std::visit(overloaded{ [&](document_cache_action& a) { return apply(m.documents, a); },
                                  [&](audio_cache_action& a) {
                                      if (auto* b =
                                            std::get_if<load_audio_from_bundle_content_action>(&a))
                                          m.audio_contents.push_back(&*b->content);
                                      return apply(m.audio, a);
                                  },
                                  [&](messenger_action& a) { return apply(m.messages, a); } },
                      action);
}

// A document with the given numbers of sections, tracks and regions per lane
// and one form.
inline document_t document_with(int sections, int tracks, int regions_per_lane)
{
    document_t d;
    d.arrangement = bench::large_arrangement(sections, tracks, regions_per_lane);
    return d;
}

class document_cache_store : public testing::Test
{
  protected:
    using store_t =
      flux::store<document_test_action, document_test_model, flux::ref<util::workers>>;

    document_cache_store()
      : previous_directory_{ std::filesystem::current_path() }
    {
        std::filesystem::current_path(folder.path());
        root = std::filesystem::current_path().string();
    }

    ~document_cache_store() override
    {
        release_pool();
        std::filesystem::current_path(previous_directory_);
    }

    // Steps the store and its loop until `done` holds, or fails after a bound.
    template<typename Done>
    void step_until(Done done)
    {
        zan::test::step_until(loop, store, std::move(done));
    }

    void step_until_ready(const flux::future& f)
    {
        step_until([&] { return f.ready(); });
    }

    // Keeps the pool's one thread busy until release_pool(), so that a job
    // posted meanwhile waits.
    void hold_pool()
    {
        gate_.count_up();
        held_ = true;
        pool.post([this] { gate_.wait(); });
    }
    void release_pool()
    {
        if (held_)
            gate_.count_down();
        held_ = false;
    }

    const document_test_model& model() const { return store.get(); }

    const document_data* entry(const std::string& key) const
    {
        return model().documents.documents.find(key);
    }

    // The messages with the id, in order.
    std::vector<message> messages_with_id(const std::string& id) const
    {
        std::vector<message> found;
        for (auto& m : model().messages.messages)
            if (m.id == id)
                found.push_back(m);
        return found;
    }

    std::vector<std::string> since(std::size_t first) const
    {
        auto& all = model().reduced;
        return { all.begin() + static_cast<std::ptrdiff_t>(first), all.end() };
    }

    // Loggers, files and the loop outlive the pool's threads.
    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    // The working directory, the folder's path as the system resolves it.
    std::string root;
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 1 };
    store_t store{ document_test_model{}, reduce_documents, loop, pool };

  private:
    std::filesystem::path previous_directory_;
    util::latch gate_;
    bool held_ = false;
};

} // namespace zan::model::test
