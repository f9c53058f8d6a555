#include "qml/graph/section_graph_view.hpp"

#include "qml/arrangement_object.hpp"
#include "qml/editor_object.hpp"

#include <utility>

// The view's `model` and `editor`: the arrangement and editor objects hand
// over the readers and the context the view follows and edits through.
namespace zan::qml {

Arrangement* SectionGraphView::model() const
{
    return model_;
}

Editor* SectionGraphView::editor() const
{
    return editor_;
}

void SectionGraphView::setModel(Arrangement* v)
{
    if (model_ == v)
        return;
    model_ = v;
    Q_EMIT modelChanged(v);
}

void SectionGraphView::setEditor(Editor* v)
{
    if (editor_ == v)
        return;
    editor_ = v;
    Q_EMIT editorChanged(v);
}

void SectionGraphView::bind_model()
{
    Arrangement* m = model_;
    if (!m)
        return;
    section_graph_sources s;
    // Arrangement edits reach the store wrapped as document edits, so each
    // lands in the history like any other edit.
    s.context = m->arrangement_context();
    s.sections = m->section_table_reader();
    s.section_order = m->section_order();
    s.current_form_id = m->current_form_id();
    s.form = m->current_form();
    s.playing = m->player()->player.is_playing;
    s.playing_section = m->playing_section_id();
    s.bpm = m->arrangement()[&model::arrangement::bpm];
    bind(std::move(s));
}

void SectionGraphView::bind_model_editor()
{
    Editor* e = editor_;
    if (!e)
        return;
    bind_editor(e->selection()->selected_sections());
}

} // namespace zan::qml
