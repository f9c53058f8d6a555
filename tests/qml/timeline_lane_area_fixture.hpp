#pragma once

#include "model/app/composer_app.hpp"
#include "qml/editor_object.hpp"
#include "qml/timeline/timeline_lane_area.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The lane area in a shown window over real Arrangement and Editor objects
// on the composer's store, which the test steps. Geometry: grid 5 px, so one
// em is 10 px and a lane row 110 px (the view's 11 em); 320 px per second,
// 120 bpm, so a beat is 160 px. One section of 16 beats; regions, by track:
//   track 1 (row 0): A  0..640 px, B 1280..1296 px (narrower than 3 em),
//                    D  800..1120 px with 0.75 s fades (240 px each);
//   track 2 (row 1): C  320..640 px.
namespace zan::qml::test {

inline model::region_id rid(std::uint64_t n)
{
    return model::region_id{ util::uuid{ { 0x9e10u, n } } };
}

inline model::region lane_region(std::uint64_t n, double start_beats, double seconds, int group = 0)
{
    model::region r;
    r.id = rid(n);
    r.start_time = start_beats;
    r.duration_raw = seconds;
    r.group.value = group;
    return r;
}

// The document above; `groups` go to A, B and D in this order.
inline model::arrangement lane_arrangement(std::vector<int> groups = { 0, 0, 0 })
{
    model::arrangement a;
    a.id = model::arrangement_id{ util::uuid{ { 0xd0cu, 2 } } };
    a.bpm = 120.0;
    for (std::uint64_t n = 1; n <= 2; ++n) {
        model::track t;
        t.id = tid(n);
        t.name = "track " + std::to_string(n);
        a.tracks = a.tracks.insert(t);
        a.track_order = a.track_order.push_back(t.id);
    }
    model::section s;
    s.id = sec(1);
    s.name = "section 1";
    s.duration = 16.0;
    auto d = lane_region(4, 5.0, 1.0, groups[2]);
    d.fade_in_duration = 0.75;
    d.fade_out_duration = 0.75;
    s.regions = s.regions.set(tid(1),
                              model::lane{}
                                .push_back(lane_region(1, 0.0, 2.0, groups[0]))
                                .push_back(d)
                                .push_back(lane_region(2, 8.0, 0.05, groups[1])));
    s.regions = s.regions.set(tid(2), model::lane{}.push_back(lane_region(3, 2.0, 1.0)));
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    a.timeline = a.timeline.push_back(s.id);
    model::form f;
    f.id = fid(1);
    f.name = "form 1";
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = fid(1);
    return a;
}

class lane_area_store : public arrangement_store
{
  protected:
    lane_area_store()
    {
        watch = [this](model::composer_app const&, model::composer_app_action const& a) {
            auto const* h = std::get_if<model::history_action>(&a);
            if (!h)
                return;
            if (auto const* e = std::get_if<model::editor_action>(h))
                editor_actions.push_back(*e);
            if (auto const* r = std::get_if<model::history_record>(h)) {
                if (auto const* g = std::get_if<model::gesture_action>(r))
                    gestures.push_back(*g);
                if (auto const* e = std::get_if<model::edit_action>(r))
                    edits.push_back(*e);
            }
        };
    }

    // Opens the document, builds the objects and shows the area bound to
    // them; `bind` false leaves model and editor unset.
    void show(model::arrangement a = lane_arrangement(),
              std::optional<model::selection> selection = {},
              bool bind = true)
    {
        model::document_t d;
        d.arrangement = std::move(a);
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        if (selection)
            d.editor.selection = *selection;
        store().dispatch(model::test::composer_loaded(d, (work() / "song.zan").string()));
        settle();
        editor_object = std::make_unique<Editor>(
          Editor::context_t{ store().get_context() },
          editor_reader(),
          arrangement_reader(),
          store().map([](model::composer_app const& app) { return app.status; }),
          store().map([](model::composer_app const& app) { return app.settings.ui.zoom; }));
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 1600, 400);
        area = new TimelineLaneArea{ window.contentItem() };
        area->setSize({ 1600, 400 });
        area->seed_gestures(7);
        area->setGridPixelSize(5.0);
        if (bind) {
            area->setModel(&arr());
            area->setEditor(editor_object.get());
        }
        // As the root does, every frame steps the store first.
        QObject::connect(
          &window,
          &QQuickWindow::beforeSynchronizing,
          &window,
          [this] { settle(); },
          Qt::DirectConnection);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
        clear();
    }

    void TearDown() override
    {
        delete area;
        area = nullptr;
        arrangement_store::TearDown();
    }

    void clear()
    {
        editor_actions.clear();
        gestures.clear();
        edits.clear();
    }
    std::size_t sent() const { return editor_actions.size() + gestures.size() + edits.size(); }

    // The pointer, as the window system delivers it.
    void mouse(QEvent::Type type,
               QPointF p,
               Qt::MouseButtons buttons,
               Qt::MouseButton button = Qt::NoButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Delivered at once: no frame can come between two of them.
        qt_handleMouseEvent(
          &window, p, window.mapToGlobal(p), buttons, button, type, mods, ++timestamp);
    }
    void hover(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, mods);
    }
    void press(QPointF p,
               Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        held = b;
        mouse(QEvent::MouseButtonPress, p, b, b, mods);
    }
    void drag(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, held, Qt::NoButton, mods);
    }
    void release(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton, held, mods);
        held = Qt::NoButton;
    }
    // A key as the focused area receives it.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods)
    {
        QKeyEvent e{ type, k, mods };
        QCoreApplication::sendEvent(area, &e);
    }
    // One frame after a store step, as the root item runs them; then the
    // store reduces what the frame sent.
    void frame()
    {
        settle();
        window.grabWindow();
        settle();
    }

    model::editor shown() { return model::visible_editor(app()); }
    model::region region_now(std::uint64_t track, std::uint64_t index)
    {
        return current().sections.at(sec(1)).regions.at(tid(track)).at(index);
    }
    // The pick of the region at `index` of the track's lane, as the lanes
    // name it.
    model::timeline_pick pick_of(std::int64_t track_index, std::uint64_t index)
    {
        return model::pick_timeline(current(), shown().timeline.items, 0, track_index, index);
    }
    void select_action(model::selection_action a)
    {
        store().dispatch(model::composer_app_action{
          model::history_action{ model::editor_action{ std::move(a) } } });
        settle();
    }
    void select_none() { select_action(model::cancel_selection_action{}); }
    // Exactly these regions.
    void select(model::region_selection s)
    {
        bool first = true;
        for (auto const& p : s.regions) {
            if (first)
                select_action(model::select_region_action{ p });
            else
                select_action(model::select_toggle_region_action{ p });
            first = false;
        }
        clear();
    }
    void set_edit_mode(QString mode)
    {
        editor_object->setEditMode(mode);
        settle();
    }

    QQuickWindow window;
    TimelineLaneArea* area = nullptr;
    std::unique_ptr<Editor> editor_object;
    std::vector<model::editor_action> editor_actions;
    std::vector<model::gesture_action> gestures;
    std::vector<model::edit_action> edits;
    Qt::MouseButton held = Qt::NoButton;
    int timestamp = 0;
};

} // namespace zan::qml::test
