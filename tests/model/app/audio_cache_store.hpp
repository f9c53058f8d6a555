/*
 * Joins the audio cache and the messenger into one model behind a flux store, so a test can
 * dispatch an action and let its effects run on a real thread pool. Every action goes through
 * reduce, which logs a line of text, hands the action to the code for its part and returns the new
 * model with the effect to run. Actions dispatched by effects take the same path. The event loop
 * is stepped by hand, so a test waits by stepping until a condition holds.
 */
#pragma once

#include "lib/flux/store.hpp"
#include "model/app/audio_cache.hpp"
#include "model/app/audio_cache_effects.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/overloaded.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/step_store.hpp"
#include "util/thread_pool_workers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// A real store over the audio cache and the messenger, as the application
// models hold them, with a log of every action the store reduced.
namespace zan::model::test {

// Wraps a call of update_audio_cache, which takes a plain map and not an action, so that the
// effect it returns runs in the store too.
struct sync_action
{
    persist::map<audio_file_id, audio_file_path> audio_files;
};
// Runs the collect effect with a continuation, as the composer's save does.
struct collect_then_action
{
    collect_files_t files;
    after_collect_t after;
};

using test_action =
  std::variant<audio_cache_action, messenger_action, sync_action, collect_then_action>;

struct test_model
{
    audio_cache cache;
    messenger messages;
    // One line per action, in the order reduced. It takes part in the equality below, so models
    // with equal caches but different pasts differ.
    std::vector<std::string> reduced;

    friend bool operator==(const test_model&, const test_model&) = default;
};

using test_effect = flux::effect<test_action, flux::ref<util::workers>>;

inline std::string describe(const audio_cache_action& action)
{
    // There is no catch-all, so a new kind of cache action fails to compile until it gets a text.
    // All branches must return the same type, hence the explicit std::string at the end.
    return std::visit(
      overloaded{
        [](const load_audio_from_bundle_content_action& a) {
            return "bundle_content " + a.path.path;
        },
        [](const load_audio_action& a) { return "load " + a.path.get_display_string(); },
        [](const load_audio_start_action& a) { return "start " + a.path.get_display_string(); },
        [](const load_audio_ok_action& a) { return "ok " + a.path.get_display_string(); },
        [](const load_audio_error_action& a) {
            return "error " + a.path.get_display_string() + ": " + a.error;
        },
        [](const forget_audio_action& a) { return "forget " + a.id.to_string(); },
        [](const mark_audio_unsaved_action& a) {
            return (a.unsaved ? "unsaved " : "saved ") + a.id.to_string();
        },
        [](const relink_and_collect_audio_action&) { return std::string{ "relink" }; } },
      action);
}

inline std::string describe(const messenger_action& action)
{
    if (auto* m = std::get_if<message>(&action))
        return "message " + to_string(m->type) + " [" + m->id + "] " + m->content + " " +
               std::to_string(m->factor);
    if (auto* d = std::get_if<dismiss_message_by_id_action>(&action))
        return "dismiss [" + d->id + "]";
    return "messenger";
}

inline std::pair<test_model, test_effect> reduce(test_model m, test_action action)
{
    return std::visit(
      overloaded{ [&](audio_cache_action& a) -> std::pair<test_model, test_effect> {
                     // Described before the action is moved into update; afterwards its path or id
                     // may be gone.
                     m.reduced.push_back(describe(a));
                     auto [cache, effect] = update(std::move(m.cache), std::move(a));
                     // The cache was moved out for the update, so it must be put back before the
                     // model is returned.
                     m.cache = std::move(cache);
                     return { std::move(m), std::move(effect) };
                 },
                  [&](messenger_action& a) -> std::pair<test_model, test_effect> {
                      m.reduced.push_back(describe(a));
                      auto [messages, effect] = update(std::move(m.messages), std::move(a));
                      m.messages = std::move(messages);
                      return { std::move(m), std::move(effect) };
                  },
                  [&](sync_action& a) -> std::pair<test_model, test_effect> {
                      m.reduced.push_back("sync");
                      auto [cache, effect] = update_audio_cache(std::move(m.cache), a.audio_files);
                      m.cache = std::move(cache);
                      return { std::move(m), std::move(effect) };
                  },
                  [&](collect_then_action& a) -> std::pair<test_model, test_effect> {
                      m.reduced.push_back("collect_then");
                      // The model gains only its log line here; the work is left to the effect.
                      return { std::move(m), collect_audio_effect(a.files, a.after) };
                  } },
      action);
}

class audio_cache_store : public testing::Test
{
  protected:
    using store_t = flux::store<test_action, test_model, flux::ref<util::workers>>;

    // Steps the store and its loop until `done` holds, or fails after a bound.
    template<typename Done>
    void step_until(Done done)
    {
        // Fully qualified because the plain name would find this member and not the free function.
        zan::test::step_until(loop, store, std::move(done));
    }

    void step_until_ready(const flux::future& f)
    {
        step_until([&] { return f.ready(); });
    }

    const test_model& model() const { return store.get(); }

    // Null when the id has no entry. The pointer is into the current model, so look it up again
    // after stepping.
    const audio_cache_entry* entry(audio_file_id id) const
    {
        return model().cache.entries.find(id);
    }

    // Both outlive the pool: its threads log and touch files to the end.
    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    flux::manual_event_loop loop;
    util::thread_pool_workers pool{ 2 };
    // Declared last because it is built from the loop and the pool; it is also destroyed before
    // them.
    store_t store{ test_model{}, reduce, loop, pool };
};

// Ids in a known key order: the map visits them 1, 2, 3, ...
inline audio_file_id id_number(std::uint64_t n)
{
    return audio_file_id{ util::uuid{ { 0, n } } };
}

} // namespace zan::model::test
