/*
 * Reduces load and save actions into a map from key to document state and picks the effect that
 * does the work. A request goes through the accept helpers, which mark its key and return the
 * job's effect. The start, ok and error actions which that effect dispatches come back through the
 * same reducer and overwrite the entry. No separate busy flag exists: whether a job runs is read
 * from the entries, so a job's last action must replace its mark before another request can pass.
 */
#include "model/app/document_cache.hpp"

#include "model/app/document_cache_effects.hpp"
#include "model/arrangement/overloaded.hpp"

#include <filesystem>

namespace zan::model {

bool operator==(const document_cache&, const document_cache&) = default;

namespace {

using documents_t = persist::map<std::string, document_data>;

// Scans the entries until it meets a running one; failed and finished entries do not count as
// jobs.
bool any_job(const documents_t& documents)
{
    for (auto& [key, data] : documents)
        if (std::holds_alternative<document_data_loading>(data) ||
            std::holds_alternative<document_data_saving>(data))
            return true;
    return false;
}

// A request is accepted only when no job runs; it then marks its key at
// once, so that nothing else starts before its start action arrives.
template<typename Start>
document_cache_effect accept(documents_t& documents,
                             std::string_view verb,
                             const std::string& key,
                             document_data mark,
                             Start start)
{
    if (any_job(documents))
        return refuse_busy_effect(verb, key);
    // The mark replaces whatever the key held. Reloading an open document therefore drops it from
    // the cache at once, and a failed load does not bring it back.
    documents = std::move(documents).set(key, std::move(mark));
    return start();
}

// A path that cannot be made absolute has no key to cache under.
template<typename Start>
document_cache_effect accept_path(documents_t& documents,
                                  std::string_view verb,
                                  const std::string& path,
                                  document_data mark,
                                  Start start)
{
    std::string key;
    try {
        key = document_key(path);
    } catch (const std::exception& e) {
        return refuse_unkeyable_effect(verb, path, e.what());
    }
    // Outside the try, so that only a failure to compute the key is reported as one. Capturing by
    // reference is fine because accept calls start before it returns.
    return accept(documents, verb, key, std::move(mark), [&] { return start(key); });
}

} // namespace

// With /home/u as working directory, "a/../b" becomes "/home/u/a/../b", a different key from
// "/home/u/b" though both may name one file.
std::string document_key(const std::string& path)
{
    return std::filesystem::absolute(path).string();
}

std::pair<document_cache, document_cache_effect> update(document_cache cache,
                                                        document_cache_action action)
{
    auto& documents = cache.documents;
    // Stores a job's report without checking for other jobs, since it comes from the job that
    // holds the mark. The key is moved out of the action, so a handler must not read it
    // afterwards. The declared return type gives the visitor's branches the one type std::visit
    // requires.
    auto set = [&](std::string& key, document_data data) -> document_cache_effect {
        documents = std::move(documents).set(std::move(key), std::move(data));
        return flux::noop;
    };
    auto effect = std::visit(
      overloaded{
        [&](load_document_from_bundle_content_action& a) {
            // The bundle's name is the key as it stands; it is not made absolute like a file path.
            return accept(documents, "load", a.path, document_data_loading{}, [&] {
                return load_document_from_bundle_content_effect(a.path, std::move(a.content));
            });
        },
        [&](load_document_action& a) {
            return accept_path(
              documents, "load", a.path, document_data_loading{}, [&](const std::string& key) {
                  return load_document_effect(key, std::move(a.path), std::move(a.location));
              });
        },
        [&](load_document_start_action& a) { return set(a.path, document_data_loading{}); },
        [&](load_document_ok_action& a) { return set(a.path, std::move(a.document)); },
        [&](load_document_error_action& a) {
            return set(a.path, document_data_load_error{ std::move(a.error) });
        },
        [&](save_document_action& a) {
            // The mark takes a copy of the document because the start callback later moves the
            // original into the effect.
            return accept_path(documents,
                               "save",
                               a.path,
                               document_data_saving{ a.document },
                               [&](const std::string& key) {
                                   return save_document_effect(key,
                                                               std::move(a.path),
                                                               std::move(a.document),
                                                               std::move(a.temporary_dirs),
                                                               std::move(a.shown));
                               });
        },
        [&](save_document_start_action& a) {
            return set(a.path, document_data_saving{ std::move(a.document) });
        },
        [&](save_document_ok_action& a) { return set(a.path, std::move(a.document)); },
        [&](save_document_error_action& a) {
            // Keeps the unsaved document in the entry, so a failed save still counts as open.
            return set(a.path,
                       document_data_save_error{ std::move(a.error), std::move(a.document) });
        } },
      action);
    // The visit has to finish before this move, as its handlers write through a reference into the
    // cache.
    return { std::move(cache), std::move(effect) };
}

bool is_working(const document_cache& cache)
{
    return any_job(cache.documents);
}

bool document_cache_loaded(const document_cache& cache)
{
    // The loop cannot stop at the first open document, because a load found later still makes the
    // answer false.
    bool open = cache.documents.empty();
    for (auto& [key, data] : cache.documents) {
        if (std::holds_alternative<document_data_loading>(data))
            return false;
        // A document being saved, or whose save failed, stays open in the
        // application: a root that announced its document at the end of a
        // save would start playing it (autoplay) whenever the person saves.
        open = open || std::holds_alternative<document_t>(data) ||
               std::holds_alternative<document_data_saving>(data) ||
               std::holds_alternative<document_data_save_error>(data);
    }
    return open;
}

} // namespace zan::model
