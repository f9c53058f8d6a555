/*
 * Saves the model as a version-10 document and loads it back. Saving adjusts paths and stamps
 * while the data is still the model's own type, then hands it to the generic conversion. Loading
 * converts first, then passes the arrangement through a chain of repairs, each working on the
 * result of the one before, and finally rebuilds the editor's timeline and selection from the
 * repaired arrangement.
 */
#include "model/document/v10_mapping.hpp"

#include "model/arrangement/cleanups.hpp"
#include "model/document/audio_paths.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "util/build_info.hpp"

namespace zan::format {

v10::document converter<v10::document, model::document_t>::apply(model::document_t document,
                                                                 model::document_location location)
{
    document = model::relativize_file_paths(std::move(document), location);
    // The document was taken by value, so the stamps stay out of the caller's copy.
    document.version = latest_document_version();
    document.saved_with_composer_version = git_commit_hash();
    return convert_generic<v10::document>(document, location);
}

model::document_t converter<model::document_t, v10::document>::apply(
  v10::document stored,
  model::document_location location)
{
    auto document = convert_generic<model::document_t>(stored, location);
    document = model::absolutize_file_paths(std::move(document), location);

    auto& a = document.arrangement;
    a.forms = model::cleanup_section_probabilities(a.sections, a.forms);
    a = model::cleanup_duplicate_files(std::move(a));
    a.timeline = model::cleanup_section_ids(a.sections, std::move(a.timeline));
    a.sections = model::cleanup_lanes(a.tracks, std::move(a.sections));
    a = model::cleanup_orders(std::move(a));
    a = model::cleanup_tempos(std::move(a));

    auto& e = document.editor;
    model::check_timeline_bounds(a);
    e.timeline = model::initial_timeline(e.timeline.generator, a);
    // Reads the timeline assigned just above, so these two steps cannot swap.
    e.selection = model::init_selection(e.timeline, e.selection);
    return document;
}

} // namespace zan::format
