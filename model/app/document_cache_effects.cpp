#include "model/app/document_cache_effects.hpp"

#include "model/app/session_files.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "util/heap.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>
#include <variant>

namespace zan::model {

namespace {

message job_message(message_type type, std::string content, std::string id)
{
    return message{ type, std::move(content), {}, std::move(id), 0.0f, {} };
}

std::string could_not(std::string_view verb, const std::string& subject)
{
    return fmt::format("Could not {} document: {}", verb, subject);
}

// The files on disk a load reads and names as the document's place: beside
// them, saves, renders and exports may have been killed midway, the last
// run's among them. None for a document from the network.
persist::flex_vector<std::string> places_on_disk(const std::string& key,
                                                 const document_location& location)
{
    if (std::holds_alternative<document_location_url>(location) ||
        std::holds_alternative<document_location_bundle_url>(location))
        return {};
    persist::flex_vector<std::string> places{ key };
    if (auto const* file = std::get_if<document_location_file>(&location))
        places = places.push_back(file->path.string());
    if (auto const* bundle = std::get_if<document_location_bundle_file>(&location))
        places = places.push_back(bundle->path.string());
    return places;
}

// One job on the pool. `run` does the work, logs its success and returns the
// ok action; `fail` logs a failure's text and returns the error action. The
// result action goes first, then the dismissal of the progress message or an
// error message in its place. The future completes once both are applied,
// with the effects of the result, so a caller never sees the result beside a
// stale progress message.
template<typename Run, typename Fail>
flux::future post_job(const document_cache_context& ctx,
                      std::string id,
                      std::string failure,
                      Run run,
                      Fail fail)
{
    auto [done, result] = flux::make_promise(ctx.loop());
    ctx.get<util::workers>().post([ctx,
                                   done = std::move(done),
                                   id = std::move(id),
                                   failure = std::move(failure),
                                   run = std::move(run),
                                   fail = std::move(fail)] {
        try {
            // Also waits for what the result's own effects start (the
            // composer records it), so a caller chaining on this job sees
            // all of it applied.
            auto applied = ctx.dispatch(run());
            ctx.dispatch(dismiss_message_by_id_action{ id })
              .then([applied] { return applied; })
              .then(done);
        } catch (const std::exception& e) {
            ctx.dispatch(fail(e.what()));
            ctx.dispatch(job_message(message_type::error, failure, id)).then(done);
        }
    });
    return result;
}

} // namespace

document_cache_effect load_document_effect(std::string key,
                                           std::string path,
                                           document_location location)
{
    return [key = std::move(key), path = std::move(path), location = std::move(location)](
             const document_cache_context& ctx) {
        auto id = "load::" + key;
        ctx.dispatch(
          job_message(message_type::progress, fmt::format("Loading document: {}", key), id));
        ctx.dispatch(load_document_start_action{ key });
        auto loaded = post_job(
          ctx,
          std::move(id),
          could_not("load", key),
          [key, location] {
              remove_abandoned_writes(places_on_disk(key, location));
              auto document = load_document(key, location);
              auto& a = document.arrangement;
              logging::info("success loading file ({}) with {} tracks, {} sections and {} forms",
                            key,
                            a.tracks.size(),
                            a.sections.size(),
                            a.forms.size());
              return load_document_ok_action{ key, std::move(document) };
          },
          [key, path](const char* error) {
              logging::error("error while loading file ({}): {}", path, error);
              return load_document_error_action{ key, error };
          });
        // The text and tree the load went through, and the document this one
        // replaced, are freed by now; the heap would keep their pages.
        loaded.then([ctx] { ctx.get<util::workers>().post([] { util::release_free_heap(); }); });
        return loaded;
    };
}

document_cache_effect save_document_effect(std::string key,
                                           std::string path,
                                           document_t document,
                                           std::vector<std::string> temporary_dirs,
                                           std::optional<arrangement> shown)
{
    return [key = std::move(key),
            path = std::move(path),
            document = std::move(document),
            temporary_dirs = std::move(temporary_dirs),
            shown = std::move(shown)](const document_cache_context& ctx) {
        auto id = "save::" + key;
        ctx.dispatch(
          job_message(message_type::progress, fmt::format("Saving document: {}", key), id));
        ctx.dispatch(save_document_start_action{ key, document });
        return post_job(
          ctx,
          std::move(id),
          could_not("save", key),
          [key, document, temporary_dirs, shown] {
              // Written as a plain document file whatever it was loaded from.
              auto written = save_document(key, document, temporary_dirs, document_location_none{});
              logging::info("success saving file: {}", key);
              return save_document_ok_action{ key, std::move(written), shown };
          },
          [key, path, document](const char* error) {
              logging::error("error while saving file ({}): {}", path, error);
              return save_document_error_action{ key, document, error };
          });
    };
}

document_cache_effect load_document_from_bundle_content_effect(std::string key,
                                                               persist::box<std::string> content)
{
    return [key = std::move(key), content = std::move(content)](const document_cache_context& ctx) {
        ctx.dispatch(load_document_start_action{ key });
        try {
            auto document = load_document_from_bundle_content(*content);
            auto files = document.arrangement.audio_files;
            ctx.dispatch(load_document_ok_action{ key, std::move(document) });
            logging::info("load arrangement from {} done!", key);
            // Every request shares the one box of bytes.
            auto request = [&](const audio_file_id& id, const std::string& entry) {
                ctx.dispatch(
                  load_audio_from_bundle_content_action{ id, local_file_path{ entry }, content });
            };
            for (auto& [id, path] : files)
                std::visit(
                  overloaded{ [&](const local_file_path& p) { request(id, p.path); },
                              [&](const bundled_file_path& p) { request(id, p.inner_path); },
                              [](const url_file_path& p) {
                                  logging::error("Loading URL from a bundle is not supported, {}",
                                                 util::loggable_url(p.url));
                              } },
                  path.as_variant());
        } catch (const std::exception& e) {
            logging::error("error while loading {}: {}", key, e.what());
            ctx.dispatch(load_document_error_action{ key, e.what() });
        }
    };
}

document_cache_effect refuse_busy_effect(std::string_view verb, std::string key)
{
    return [verb = std::string{ verb }, key = std::move(key)](const document_cache_context& ctx) {
        logging::warn("refusing to {} {} while another document job is running", verb, key);
        return ctx.dispatch(
          error_message(could_not(verb, key) + ": another document is being loaded or saved"));
    };
}

document_cache_effect refuse_unkeyable_effect(std::string_view verb,
                                              std::string path,
                                              std::string error)
{
    return [verb = std::string{ verb }, path = std::move(path), error = std::move(error)](
             const document_cache_context& ctx) {
        logging::error(
          "error while {} file ({}): {}", verb == "save" ? "saving" : "loading", path, error);
        return ctx.dispatch(error_message(could_not(verb, path)));
    };
}

} // namespace zan::model
