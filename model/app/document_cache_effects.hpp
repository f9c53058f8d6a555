#pragma once

#include "model/app/document_cache.hpp"

#include <string>
#include <string_view>
#include <vector>

// The background work behind the document cache; only its reducer returns
// these. `key` is the cache key the reducer computed for the request.
namespace zan::model {

// Posts a progress message and the start action, then loads on the pool and
// dispatches the ok or error action followed by the dismissal or an error
// message. The future completes once the result action has been applied.
document_cache_effect load_document_effect(std::string key,
                                           std::string path,
                                           document_location location);

// Saves on the pool like the load; the ok action carries the document as
// written and `shown`.
document_cache_effect save_document_effect(std::string key,
                                           std::string path,
                                           document_t document,
                                           std::vector<std::string> temporary_dirs,
                                           std::optional<arrangement> shown);

// Loads on the store's thread, then requests the audio files of the bundle
// from the same content. Posts no message.
document_cache_effect load_document_from_bundle_content_effect(std::string key,
                                                               persist::box<std::string> content);

// Warns that the request was refused because another job runs and tells the
// user; `verb` is "load" or "save".
document_cache_effect refuse_busy_effect(std::string_view verb, std::string key);

// Logs and reports a request whose path has no key.
document_cache_effect refuse_unkeyable_effect(std::string_view verb,
                                              std::string path,
                                              std::string error);

} // namespace zan::model
