/*
 * Turns a bundle action into the effect for exporting or publishing and returns it to the caller,
 * changing none of its inputs.
 */
#include "model/document/bundle.hpp"

#include "model/arrangement/overloaded.hpp"

#include <fmt/format.h>

namespace zan::model {

// Only an export draws on the document, its path and the cache; publishing needs just the action
// and the credentials.
bundle_effect update(bundle_action const& action,
                     document_t const& document,
                     std::string const& document_path,
                     audio_cache const& cache,
                     upload_credentials const& credentials)
{
    // An action type without a handler here fails to compile.
    return std::visit(
      overloaded{ [&](export_action const& a) -> bundle_effect {
                     return export_bundle_effect(
                       a.path, document, document_path, a.format, a.minimize, a.upload, cache);
                 },
                  // The names travel with the action: the open document may
                  // have changed since the export began.
                  [&](publish_action const& a) -> bundle_effect {
                      // Artist "A" and track "B" give "A - B"; an empty artist still leaves " -
                      // B".
                      return publish_bundle_effect(
                        fmt::format("{} - {}", a.artist_name, a.track_title),
                        a.path,
                        credentials.token,
                        credentials.author_id);
                  } },
      action);
}

} // namespace zan::model
