#pragma once

#include "lib/flux/state.hpp"
#include "lib/paint/recording_painter.hpp"
#include "model/arrangement/lookups.hpp"
#include "qml/graph/circle_section_graph.hpp"
#include "qml/graph/section_graph_view.hpp"
#include "tests/model/graph/graph_builder.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The section graph view on the composer's real store: its seams fixed (a
// clock the test moves, a 60 Hz screen, a cursor and modifiers the test
// sets) and its inner state open to the checks.
namespace zan::qml::test {

class probe_view : public SectionGraphView
{
  public:
    using SectionGraphView::animations_started;
    using SectionGraphView::drag_started;
    using SectionGraphView::edited_section;
    using SectionGraphView::grab;
    using SectionGraphView::hover_position;
    using SectionGraphView::hovered_edge;
    using SectionGraphView::hovered_remove_button;
    using SectionGraphView::hovered_section;
    using SectionGraphView::interaction;
    using SectionGraphView::last_position;
    using SectionGraphView::press_position;
    using SectionGraphView::pressed_section;
    using SectionGraphView::refresh_hit_state;
    using SectionGraphView::selected_edges;
    using SectionGraphView::selected_sections;
    using SectionGraphView::sliders;
    using SectionGraphView::step_animation;
    using SectionGraphView::target_positions;
    using SectionGraphView::text_states;
    using SectionGraphView::update_animations;
    using SectionGraphView::update_text_visibility;
};

// A layout object that publishes what the test gives it and counts its
// starts; every start and every stop detaches it first.
class scripted_layout : public SectionGraph
{
  public:
    void publish(model::layout_positions positions)
    {
        Q_EMIT layoutUpdated(model::graph_layout{ std::move(positions) });
    }
    int starts = 0;
    int unbinds = 0;

  protected:
    void bind() override { ++starts; }
    void unbind() override { ++unbinds; }
};

inline QPointF point_of(model::point_t p)
{
    return { p.x, p.y };
}

class graph_view_store : public qml_store
{
  protected:
    graph_view_store()
    {
        window.resize(400, 300);
        view = std::make_unique<probe_view>();
        view->setParentItem(window.contentItem());
        view->setSize({ 400, 300 });
        view->set_clock([this] { return now; });
        view->set_refresh_rate_source([this] { return refresh_rate; });
        view->set_cursor_source([this] { return cursor; });
        view->set_modifiers_source([this] { return modifiers; });
        view->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        view->setBoldFontPath(QUrl::fromLocalFile(
          QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
    }
    ~graph_view_store() override { view.reset(); }

    // Opens a document of `count` sections ("section 0", ...) in one form.
    void open(int count)
    {
        run(model::test::composer_loaded(model::test::composer_document(count, 1, 1)));
    }
    model::arrangement arrangement() { return model::current_arrangement(app()); }
    std::vector<model::section_id> ids()
    {
        const auto a = arrangement();
        return { a.section_order.begin(), a.section_order.end() };
    }
    void edit(model::arrangement_action a)
    {
        run(model::test::composer_at(model::edit_action{ std::move(a) }, ++edits));
    }
    void set_weight(model::section_id from, model::section_id to, float w)
    {
        edit(model::current_form_action{ model::change_section_probability_action{ from, to, w } });
    }
    void set_start(model::section_id s, float w)
    {
        edit(model::current_form_action{ model::change_section_start_probability_action{ s, w } });
    }

    section_graph_sources sources()
    {
        auto arr =
          store().map([](const model::composer_app& a) { return model::current_arrangement(a); });
        section_graph_sources s;
        s.context = flux::context<model::arrangement_action>{
            [this](model::arrangement_action a) {
                return store().dispatch(
                  model::test::composer_at(model::edit_action{ std::move(a) }, 0));
            },
            loop
        };
        s.sections = arr[&model::arrangement::sections];
        s.section_order = arr[&model::arrangement::section_order];
        s.current_form_id = arr[&model::arrangement::current_form];
        s.form = arr.map([](const model::arrangement& a) {
            return model::form_or_empty(a.forms, a.current_form);
        });
        s.playing = playing;
        s.playing_section = playing_section;
        s.bpm = arr[&model::arrangement::bpm];
        return s;
    }

    // Binds the view with the circle layout: three sections sit at
    // (0, -136), (117.78, 68) and (-117.78, 68).
    void bind_circle()
    {
        view->setGraphLayout(&circle);
        view->bind(sources());
        view->bind_editor(editor_selection);
    }

    // One frame on the recording painter, `seconds` after the last: the
    // animation's tick, the tables and hover brought up to what the test set
    // by hand (the cursor, the modifiers, the inner state), then the paint.
    const std::vector<paint::recorded_call>& frame(double seconds = 1.0 / 60.0)
    {
        now += std::chrono::nanoseconds{ static_cast<long long>(seconds * 1e9) };
        view->step_animation();
        view->refresh_hit_state();
        painter.clear();
        painter.reset();
        view->paint(painter);
        return painter.calls();
    }
    QPointF item_point(const model::section_id& s)
    {
        return view->graph_to_item_transform().map(point_of(view->node_positions().at(s)));
    }

    int edits = 0;
    std::chrono::nanoseconds now{ std::chrono::seconds{ 1 } };
    std::optional<double> refresh_rate = 60.0;
    // Far outside the item: no hover unless a test moves it.
    QPoint cursor{ -10000, -10000 };
    Qt::KeyboardModifiers modifiers;
    flux::state<bool, flux::automatic_tag> playing{ false };
    flux::state<model::section_id, flux::automatic_tag> playing_section;
    flux::state<section_id_set, flux::automatic_tag> editor_selection;
    circle_section_graph circle;
    QQuickWindow window;
    std::unique_ptr<probe_view> view;
    paint::recording_painter painter;
};

} // namespace zan::qml::test
