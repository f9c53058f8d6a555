#pragma once

#include "bench/support/large_arrangement.hpp"
#include "model/app/composer_app.hpp"
#include "qml/editor_object.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <memory>
#include <utility>
#include <vector>

// The editor object over the composer's real store, as the composer root
// builds it: the visible editor and arrangement, and the status.
namespace zan::qml::test {

// `sections` sections of 4 beats (2 s at 120 bpm) and `tracks` tracks; the
// generated timeline plays the sections in the order `timeline` gives, every
// section once when it is empty.
inline model::document_t editor_document(int sections, int tracks, std::vector<int> timeline = {})
{
    model::document_t d;
    d.arrangement = bench::large_arrangement(sections, tracks, 2);
    if (!timeline.empty()) {
        persist::flex_vector<model::section_id> order;
        for (int s : timeline)
            order = std::move(order).push_back(d.arrangement.section_order[s]);
        d.arrangement.timeline = order;
    }
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    return d;
}

class editor_store : public qml_store
{
  protected:
    editor_store()
    {
        watch = [this](model::composer_app const&, model::composer_app_action const& a) {
            sent.push_back(a);
        };
    }

    void open(model::document_t d, model::selection s = model::empty_selection())
    {
        d.editor.selection = std::move(s);
        run(model::test::composer_loaded(d));
        settle();
    }

    Editor& editor()
    {
        if (!editor_)
            editor_ = std::make_unique<Editor>(
              Editor::context_t{ store().get_context() },
              store().map([](model::composer_app const& a) { return model::visible_editor(a); }),
              store().map(
                [](model::composer_app const& a) { return model::visible_arrangement(a); }),
              store().map([](model::composer_app const& a) { return a.status; }),
              store().map([](model::composer_app const& a) { return a.settings.ui.zoom; }));
        return *editor_;
    }

    model::editor shown() { return model::visible_editor(app()); }
    model::arrangement arrangement() { return model::visible_arrangement(app()); }

    void editor_do(model::editor_action a)
    {
        run(model::composer_app_action{ model::history_action{ std::move(a) } });
        settle();
    }
    void select(model::selection_action a) { editor_do(std::move(a)); }
    void edit(model::edit_action a)
    {
        run(model::composer_app_action{
          model::history_action{ model::history_record{ std::move(a) } } });
        settle();
    }

    // The editor actions reduced from `first` on.
    std::vector<model::editor_action> editor_actions(std::size_t first = 0) const
    {
        std::vector<model::editor_action> out;
        for (auto i = first; i < sent.size(); ++i)
            if (auto const* h = std::get_if<model::history_action>(&sent[i]))
                if (auto const* e = std::get_if<model::editor_action>(h))
                    out.push_back(*e);
        return out;
    }

    // Everything reduced, in order.
    std::vector<model::composer_app_action> sent;

  private:
    std::unique_ptr<Editor> editor_;
};

} // namespace zan::qml::test
