#pragma once

#include "lib/paint/recording_painter.hpp"
#include "model/editor/selection_queries.hpp"
#include "qml/timeline/timeline_header.hpp"
#include "qml/timeline/timeline_header_area.hpp"
#include "qml/timeline_object.hpp"
#include "tests/qml/editor_fixture.hpp"
#include "tests/qml/support/glide.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The header strip as the interface builds it: the area over real Timeline
// and Editor objects on the composer's store, the painted header reading it,
// both filling an offscreen window that QTest drives. The strip's em is
// 20 px (grid 10 px) while its font is 12 px, so a hit zone measured in the
// font's size shows. At 120 bpm and 50 px/s a beat is 25 px.
namespace zan::qml::test {

inline model::section_id header_sec(std::uint64_t n)
{
    return model::section_id{ util::uuid{ { 0x4eadu, n } } };
}

struct header_section
{
    std::string name;
    double beats = 4.0;
};

// Sections header_sec(1), header_sec(2), ... played in the order `order`
// gives (positions into `sections`).
inline model::document_t header_document(std::vector<header_section> const& sections,
                                         std::vector<int> const& order)
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    model::form f;
    f.id = model::form_id{ util::uuid{ { 0xf0e0u, 1 } } };
    f.name = "form";
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    std::uint64_t n = 0;
    for (auto const& s : sections) {
        model::section sec;
        sec.id = header_sec(++n);
        sec.name = s.name;
        sec.duration = s.beats;
        a.sections = a.sections.insert(sec);
        a.section_order = a.section_order.push_back(sec.id);
    }
    for (int k : order)
        a.timeline = a.timeline.push_back(header_sec(static_cast<std::uint64_t>(k) + 1));
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    return d;
}

// intro 2 s, verse 4 s, chorus 2 s: blocks [0, 100], [100, 300], [300, 400].
inline std::vector<header_section> header_three()
{
    return { { "intro", 4.0 }, { "verse", 8.0 }, { "chorus", 4.0 } };
}

class header_store : public editor_store
{
  protected:
    static constexpr double em = 20.0;

    header_store()
    {
        window.resize(800, 100);
        area = new TimelineHeaderArea{ window.contentItem() };
        area->setSize({ 800, 100 });
        header = new TimelineHeader{ window.contentItem() };
        header->setSize({ 800, 100 });
        header->setArea(area);
        area->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        area->setBoldFontPath(QUrl::fromLocalFile(
          QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
        area->setGridPixelSize(10.0);
        area->setFontPixelSize(12.0);
        area->setTimeFontPixelSize(10.0);
        int k = 0;
        using color_slot = void (TimelineHeaderArea::*)(QColor const&);
        for (color_slot slot :
             std::initializer_list<color_slot>{ &TimelineHeaderArea::restingFgColor,
                                                &TimelineHeaderArea::restingBgColor,
                                                &TimelineHeaderArea::restingBorderColor,
                                                &TimelineHeaderArea::hoveredFgColor,
                                                &TimelineHeaderArea::hoveredBgColor,
                                                &TimelineHeaderArea::hoveredBorderColor,
                                                &TimelineHeaderArea::selectedFgColor,
                                                &TimelineHeaderArea::selectedBgColor,
                                                &TimelineHeaderArea::selectedBorderColor,
                                                &TimelineHeaderArea::selectedHoveredFgColor,
                                                &TimelineHeaderArea::selectedHoveredBgColor,
                                                &TimelineHeaderArea::selectedHoveredBorderColor,
                                                &TimelineHeaderArea::alertColor,
                                                &TimelineHeaderArea::highlightColor,
                                                &TimelineHeaderArea::accentColor })
            (area->*slot)(color_number(++k));
    }
    ~header_store() override
    {
        delete header;
        delete area;
        timeline.reset();
    }

    // Colour k of the fifteen, in the order resting fg, bg, border, hovered
    // ..., selected ..., selected-hovered ..., alert, highlight, accent.
    static QColor color_number(int k) { return QColor::fromRgb(10 * k, 255 - 10 * k, 3 * k); }
    static paint::color paint_color(int k) { return paint::color::from_qcolor(color_number(k)); }

    // Opens the document and binds the area to it, at 50 px/s from the
    // timeline's start.
    void open_header(std::vector<header_section> const& sections,
                     std::vector<int> const& order,
                     model::selection s = model::empty_selection())
    {
        open(header_document(sections, order), std::move(s));
        auto editor_reader =
          store().map([](model::composer_app const& a) { return model::visible_editor(a); });
        auto arr =
          store().map([](model::composer_app const& a) { return model::visible_arrangement(a); });
        timeline = std::make_unique<Timeline>(Timeline::context_t{ store().get_context() },
                                              editor_reader[&model::editor::timeline],
                                              arr[&model::arrangement::sections],
                                              arr[&model::arrangement::timeline]);
        editor().setPixelsPerS(50.0);
        settle();
        ASSERT_TRUE(glide_lands(editor()));
        area->setModel(timeline.get());
        area->setEditor(&editor());
        show();
    }

    void show()
    {
        if (window.isExposed())
            return;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
    }

    // Pointer input at item points (the area fills the window from 0, 0);
    // each reduces what it dispatched.
    void press(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(&window, b, m, p);
        settle();
    }
    // With no button held this is a hover; QTest keeps held buttons held.
    void move(QPoint p)
    {
        QTest::mouseMove(&window, p);
        settle();
    }
    void release(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(&window, b, m, p);
        settle();
    }
    // Straight to the area, with exactly the modifiers given.
    void key(Qt::Key k, Qt::KeyboardModifiers m, bool down)
    {
        QKeyEvent event{ down ? QEvent::KeyPress : QEvent::KeyRelease, k, m };
        QCoreApplication::sendEvent(area, &event);
        EXPECT_FALSE(event.isAccepted()) << "keys pass on";
        settle();
    }

    // One frame of the header on the recording painter.
    std::vector<paint::recorded_call> const& frame()
    {
        painter.clear();
        painter.reset();
        header->paint(painter);
        return painter.calls();
    }

    std::vector<std::string> order_names()
    {
        std::vector<std::string> out;
        auto const a = arrangement();
        for (auto const& id : a.timeline)
            if (auto const* s = a.sections.find(id))
                out.push_back(s->name);
            else
                out.push_back("?");
        return out;
    }
    std::vector<model::section_id> order_ids()
    {
        auto const a = arrangement();
        return { a.timeline.begin(), a.timeline.end() };
    }
    std::vector<std::uint64_t> selected_items()
    {
        auto const e = shown();
        auto const set = model::section_selection(e.selection, e.timeline);
        return { set.begin(), set.end() };
    }
    std::size_t undo_entries() { return app().history.snapshots.size(); }
    std::string last_undo_text()
    {
        auto const& h = app().history;
        return model::describe(h.snapshots[h.index]);
    }
    double section_beats(std::uint64_t n)
    {
        return arrangement().sections.at(header_sec(n)).duration;
    }

    QQuickWindow window;
    TimelineHeaderArea* area = nullptr;
    TimelineHeader* header = nullptr;
    std::unique_ptr<Timeline> timeline;
    paint::recording_painter painter;
};

} // namespace zan::qml::test
