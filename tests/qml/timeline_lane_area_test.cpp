/*
 * Drives the timeline's lane area with made-up pointer, key and hover input and checks how it
 * classifies a point, what it publishes to QML and which actions it sends to the store. A typical
 * test calls show(), feeds events through the fixture's helpers, lets the store apply what was
 * sent with settle() or frame(), then reads the recorded action lists or the store's state.
 * clear() empties those lists, so a count taken later covers just the steps after it. Positions
 * are in pixels at 320 px per second with rows 110 px high, so x = 640 is 2 s and y = 110 is the
 * top of the second track.
 */
#include "model/arrangement/region_action.hpp"
#include "qml/timeline/timeline_lane_area.hpp"
#include "qml/timeline/timeline_lane_interaction.hpp"
#include "qml/views/painted_name.hpp"
#include "tests/qml/support/glide.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/timeline_lane_area_fixture.hpp"

#include <QCursor>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace zan::qml::test {
namespace {

using type = lane_input::interaction_type;

// Comparing names instead of enumerators makes a failed expectation print readable text. Throws
// std::runtime_error for a value outside the enum, which interaction_names relies on.
std::string type_name(type t)
{
    return util::to_string(t);
}

// The probe of the registry: counts the repaints the area asks of it.
class probe_lane : public QQuickItem
{
    Q_OBJECT
  public:
    int updates = 0;
  public Q_SLOTS:
    // QQuickItem::update() is not virtual, so this slot hides it rather than overriding it. The
    // count rises when the call goes by name through the meta-object or through the probe's own
    // type; a direct call on a QQuickItem reference would bypass it and leave the count at zero.
    void update() { ++updates; }
};

// Adds typed views of what the base fixture recorded: the helpers unwrap the nested action
// variants and drop whatever is of another kind, keeping the order in which things were sent.
class timeline_lane_area : public lane_area_store
{
  protected:
    // Classifies a point straight from the store's arrangement and shown editor, without going
    // through the area item. The em is 10 px, the size that gives the 110 px rows used throughout.
    // The state comes back by value, so a test may alter it, as the gain test does with mouse.y,
    // without touching the store.
    lane_input::interaction_state classify(double x, double y)
    {
        return lane_input::choose_interaction(current(), shown(), 10.0, { x, y, 0, 0 }, {});
    }

    // Picks the gesture steps of one drag kind. Two variants have to match: the edit must hold an
    // edit_regions_action, and that in turn must hold a T. Steps of other kinds are skipped
    // silently, so an empty result does not mean that no gesture was sent; back() is the last
    // matching step.
    template<typename T>
    std::vector<T> drags_of() const
    {
        std::vector<T> out;
        for (auto const& g : gestures)
            if (auto const* r = std::get_if<model::edit_regions_action>(&g.edit))
                if (auto const* d = std::get_if<T>(r))
                    out.push_back(*d);
        return out;
    }
    std::vector<model::selection_action> selections() const
    {
        std::vector<model::selection_action> out;
        // Other editor actions, such as the snap marker updates, land in the same list and are
        // passed over here. Tests that must rule those out as well check sent() too.
        for (auto const& e : editor_actions)
            if (auto const* s = std::get_if<model::selection_action>(&e))
                out.push_back(*s);
        return out;
    }
    // The plain region value edits sent, as (region index, value).
    std::vector<std::pair<std::uint64_t, float>> value_edits() const
    {
        std::vector<std::pair<std::uint64_t, float>> out;
        for (auto const& e : edits)
            if (auto const* a = std::get_if<model::arrangement_action>(&e))
                if (auto const* r = std::get_if<model::region_edit>(a)) {
                    // A region edit is a tuple of section, track, region index and action, in that
                    // order, so element 3 is the action and element 2 the index reported with each
                    // value.
                    auto const& action = std::get<3>(*r);
                    if (auto const* p =
                          std::get_if<model::change_region_probability_action>(&action))
                        out.emplace_back(std::get<2>(*r), p->probability);
                    // The action holds one alternative at a time, so an edit adds at most one
                    // entry, and an edit of any other kind adds none.
                    if (auto const* g = std::get_if<model::change_region_gain_action>(&action))
                        out.emplace_back(std::get<2>(*r), g->gain);
                }
        return out;
    }
    model::region_selection selected_regions(std::vector<model::timeline_pick> picks)
    {
        model::region_selection s;
        // insert() returns a new container and leaves the old one as it was; without the
        // assignment back the selection would stay empty.
        for (auto const& p : picks)
            s.regions = s.regions.insert(p);
        return s;
    }
};

// --- properties, resources, registry, names

TEST_F(timeline_lane_area, setters_emit_only_on_a_change_and_a_nan_always_changes)
{
    show();
    struct row
    {
        const char* property;
        QVariant value;
    };
    // Each value has to differ from what the property holds after show(), or the first write would
    // emit nothing. Each is also of the property's own type, so that the signal's argument can
    // equal the row's QVariant.
    std::vector<row> const rows{
        { "fontPath", QUrl{ "file:///f.ttf" } },
        { "fontPixelSize", 12.0 },
        { "gridPixelSize", 6.0 },
        { "groupColors", QVariantList{ QColor{ Qt::red } } },
        { "allGroupNumbers", QStringList{ "0", "1" } },
        { "themeName", QString{ "light" } },
        { "regionSnapColor", QColor{ Qt::blue } },
        { "selectedArea", QRectF{ 1, 2, 3, 4 } },
        { "showBeatLineMarker", true },
        { "pressInteractionType", QString{ "select_time" } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.property);
        // A misspelt name gives index -1 and an invalid property. setProperty() then returns
        // false, as it does for dynamic properties, and the assertion on it stops the test.
        auto const index = area->metaObject()->indexOfProperty(r.property);
        auto const meta = area->metaObject()->property(index);
        QSignalSpy spy{ area, meta.notifySignal() };
        ASSERT_TRUE(area->setProperty(r.property, r.value));
        // The second write carries the same value and must stay silent; the single emission
        // counted below covers both writes.
        ASSERT_TRUE(area->setProperty(r.property, r.value));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0), r.value);
    }
    for (auto const* name : { "fontPixelSize", "gridPixelSize" }) {
        SCOPED_TRACE(name);
        auto const meta = area->metaObject()->property(area->metaObject()->indexOfProperty(name));
        QSignalSpy spy{ area, meta.notifySignal() };
        // NaN compares unequal even to itself, so a setter that tests for a change by comparison
        // sees one on each write: two writes, two signals.
        auto const nan = std::numeric_limits<double>::quiet_NaN();
        area->setProperty(name, nan);
        area->setProperty(name, nan);
        EXPECT_EQ(spy.count(), 2);
    }
}

TEST_F(timeline_lane_area, qml_creates_it_and_knows_its_pointer_type)
{
    auto object = qml.create(
      QStringLiteral("import Zan.Timeline 1.0\nTimelineLaneArea { gridPixelSize: 4 }\n"));
    ASSERT_TRUE(object) << qml.errors();
    auto const* made = qobject_cast<TimelineLaneArea*>(object.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gridPixelSize(), 4.0);
    EXPECT_EQ(made->pressInteractionType(), "none");
    // The lookup goes by the exact spelling, namespace and star included, and gives an invalid
    // type for a name that was never registered with the meta-type system.
    EXPECT_TRUE(QMetaType::fromName("zan::qml::TimelineLaneArea*").isValid());
}

TEST_F(timeline_lane_area, the_theme_loads_its_own_dot_tile)
{
    // A separate area with no parent, window or model: the tiles have to be ready without any of
    // them.
    TimelineLaneArea fresh;
    // The constructor loaded the dark tile: white in the top-left and
    // bottom-right quadrants, clear elsewhere.
    auto const check = [](paint::image const& img, QRgb ink) {
        ASSERT_FALSE(img.is_null());
        ASSERT_EQ(img.width(), 4);
        ASSERT_EQ(img.height(), 4);
        // A fixed format makes the comparison independent of how the tile is stored, and ARGB32 is
        // not premultiplied, so a pixel can be compared directly with a qRgba() value.
        auto const pixels = img.pixels().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // True when x and y both lie in the first half or both in the second: (0,0) and
                // (3,3) are inked, (3,0) and (0,3) are clear.
                bool const opaque = (x < 2) == (y < 2);
                EXPECT_EQ(pixels.pixel(x, y), opaque ? ink : qRgba(0, 0, 0, 0)) << x << "," << y;
            }
    };
    check(fresh.dots_image(), qRgba(255, 255, 255, 255));
    EXPECT_EQ(fresh.themeName(), "dark");
    EXPECT_FALSE(fresh.dots_pattern().is_null());
    EXPECT_EQ(fresh.dots_pattern().width(), 4.0);

    QSignalSpy spy{ &fresh, &TimelineLaneArea::themeNameChanged };
    // The new tile has to be in place as soon as the setter returns, since no frame is drawn
    // before it is checked.
    fresh.setThemeName("light");
    check(fresh.dots_image(), qRgba(0, 0, 0, 255));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(timeline_lane_area, the_registry_repaints_the_lanes_of_one_track_and_refuses_doubles)
{
    TimelineLaneArea fresh;
    probe_lane one;
    probe_lane two;
    {
        // The handles register in their constructors and unregister in their destructors, so the
        // closing brace of this block is what empties the registry again.
        TimelineLaneArea::registration r1{ fresh, one, tid(1) };
        TimelineLaneArea::registration r2{ fresh, two, tid(2) };
        try {
            // The constructor throws, so no destructor runs for this handle and the first
            // registration stays in force; the count of 1 read below confirms it.
            TimelineLaneArea::registration again{ fresh, one, tid(1) };
            ADD_FAILURE() << "registered twice";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "double registration of lane");
        }
        fresh.update_lane(tid(1));
        EXPECT_EQ(one.updates, 1);
        EXPECT_EQ(two.updates, 0);
        // Asking for a track that has no lanes is allowed: it neither throws nor repaints
        // anything.
        fresh.update_lane(tid(3));
        EXPECT_EQ(fresh.lane_count(tid(1)), 1u);

        // A handle moved on unregisters once, from its new place.
        TimelineLaneArea::registration moved{ std::move(r2) };
        EXPECT_EQ(fresh.lane_count(tid(2)), 1u);
    }
    // The first track was released by r1 and the second by the moved-to handle. Had the moved-from
    // r2 unregistered as well, that would have been a double unregistration.
    EXPECT_EQ(fresh.lane_count(tid(1)), 0u);
    EXPECT_EQ(fresh.lane_count(tid(2)), 0u);
    try {
        // Calls the unregistration directly, with no handle in between, for a lane that has just
        // been taken out.
        fresh.do_unregister(one, tid(1));
        ADD_FAILURE() << "unregistered twice";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "double unregistration of lane");
    }

    // An area gone first leaves its handles nothing to do.
    auto doomed = std::make_unique<TimelineLaneArea>();
    // Both objects live on the heap so that the test can choose the order of their ends: the area
    // goes first, the handle afterwards.
    auto handle = std::make_unique<TimelineLaneArea::registration>(*doomed, one, tid(1));
    doomed.reset();
    // The handle must notice that its area is gone, because its destructor would otherwise reach
    // into a destroyed object on the next line.
    EXPECT_EQ(handle->area(), nullptr);
    handle.reset();
}

TEST_F(timeline_lane_area, interaction_names)
{
    std::vector<std::string> names;
    // Going through the numbers in order pins each name to its value as well as its spelling: an
    // enumerator inserted in the middle would shift all the names after it.
    for (int v = 0; v <= 10; ++v)
        names.push_back(type_name(static_cast<type>(v)));
    EXPECT_EQ(names,
              (std::vector<std::string>{ "none",
                                         "select_time",
                                         "select_regions",
                                         "change_region_probability",
                                         "change_region_gain",
                                         "change_region_group",
                                         "drag_region_fade_in",
                                         "drag_region_fade_out",
                                         "drag_region_left_edge",
                                         "drag_region_right_edge",
                                         "move_or_select_region" }));
    // One below the first value and one past the last, the nearest numbers that have no name.
    for (int v : { -1, 11 }) {
        try {
            type_name(static_cast<type>(v));
            ADD_FAILURE() << v;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "unknown enum value");
        }
    }
}

// --- classification

TEST_F(timeline_lane_area, classification_over_two_tracks)
{
    show();
    struct row
    {
        double x;
        double y;
        model::region_edit_mode mode;
        type expected;
        // The expected pick.track_index. It is compared only when the expected type is not none,
        // since a miss picks no track.
        std::int64_t track;
    };
    using m = model::region_edit_mode;
    // The points sit on or just past the borders. The group corner of A, which ends at 640 px, is
    // 17.5 px wide and 15 px high, so it starts at 640 - 17.5 = 622.5 and 110 - 15 = 95: (622.5,
    // 95) is in it, while (622, 100) and (630, 94) are just outside.
    std::vector<row> const rows{
        // Above the first row counts as the first track; below the last is nothing.
        { 700, -30, m::none, type::select_time, 0 },
        { 700, 221, m::none, type::none, 0 },
        // Empty lane space: upper half (55 px included) and lower half.
        { 700, 55, m::none, type::select_time, 0 },
        { 700, 56, m::none, type::select_regions, 0 },
        { 100, 130, m::none, type::select_time, 1 },
        { 100, 200, m::none, type::select_regions, 1 },
        // B is 16 px wide, under 3 em: no handles.
        { 1280, 20, m::none, type::select_time, 0 },
        { 1280, 80, m::none, type::move_or_select_region, 0 },
        { 1295.5, 80, m::none, type::move_or_select_region, 0 },
        // A: fade handles of one em, edge handles of one em, bounds inclusive.
        { 0, 20, m::none, type::drag_region_fade_in, 0 },
        { 10, 55, m::none, type::drag_region_fade_in, 0 },
        { 11, 20, m::none, type::select_time, 0 },
        { 630, 20, m::none, type::drag_region_fade_out, 0 },
        { 639.5, 20, m::none, type::drag_region_fade_out, 0 },
        { 0, 100, m::none, type::drag_region_left_edge, 0 },
        { 10, 100, m::none, type::drag_region_left_edge, 0 },
        { 11, 100, m::none, type::move_or_select_region, 0 },
        { 630, 100, m::none, type::drag_region_right_edge, 0 },
        { 639.5, 100, m::none, type::drag_region_right_edge, 0 },
        // D's fades overlap: the fade-in wins, and its length is its own.
        { 1000, 20, m::none, type::drag_region_fade_in, 0 },
        { 1041, 20, m::none, type::drag_region_fade_out, 0 },
        { 900, 100, m::none, type::move_or_select_region, 0 },
        // Gain mode: anywhere on a region.
        { 5, 20, m::gain, type::change_region_gain, 0 },
        { 400, 200, m::gain, type::change_region_gain, 1 },
        { 700, 20, m::gain, type::select_time, 0 },
        // Probability mode: the group corner is 1.75 em x 1.5 em at the
        // bottom right.
        { 630, 100, m::probability, type::change_region_group, 0 },
        { 622.5, 95, m::probability, type::change_region_group, 0 },
        { 639.5, 109, m::probability, type::change_region_group, 0 },
        { 622, 100, m::probability, type::change_region_probability, 0 },
        { 630, 94, m::probability, type::change_region_probability, 0 },
        { 5, 20, m::probability, type::change_region_probability, 0 },
    };
    // A copy of the editor's state; changing its mode and offsets below leaves the store's own
    // view alone.
    auto e = shown();
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.x << "," << r.y << " mode " << static_cast<int>(r.mode));
        e.view.edit_mode = r.mode;
        auto const s = lane_input::choose_interaction(current(), e, 10.0, { r.x, r.y, 0, 0 }, {});
        EXPECT_EQ(type_name(s.type), type_name(r.expected));
        if (r.expected != type::none) {
            EXPECT_EQ(s.pick.track_index, r.track);
        }
        // The time is the plain conversion, not snapped, and is filled in even for a miss: x = 700
        // gives 2.1875 s in the row at y = 221 too.
        EXPECT_DOUBLE_EQ(s.time, r.x / 320.0);
    }
    // Rows are placed in content pixels: scrolled down a row, the top of the
    // item shows the second track.
    e.view.edit_mode = m::none;
    // Content height is the pointer's y plus the offset. For y = 20 that is 130, in the upper half
    // of the second row, and x = 400 lies on C, so a press selects time while the pick still names
    // C. For y = 111 it is 221, one pixel past the last row.
    e.view.offset_y = 110.0;
    auto const scrolled = lane_input::choose_interaction(current(), e, 10.0, { 400, 20, 0, 0 }, {});
    EXPECT_EQ(type_name(scrolled.type), "select_time");
    EXPECT_EQ(scrolled.pick.region_id, rid(3));
    EXPECT_EQ(lane_input::choose_interaction(current(), e, 10.0, { 400, 111, 0, 0 }, {}).type,
              type::none);

    // A badge corner is placed in item pixels: scrolled 100 px right and a
    // row down, C's corner (ending at 640 px, bottom 15 px of its row) shows
    // at 540 px, 95 px.
    e.view.edit_mode = m::probability;
    e.view.offset_x = 100.0;
    // In content pixels the pointer is at (635, 210). C's corner runs from 622.5 to 640 across and
    // from 205 to 220 down, so the pointer is inside it; taking the offsets off the corner's right
    // end and top gives the two values checked below.
    auto const badge = lane_input::choose_interaction(current(), e, 10.0, { 535, 100, 0, 0 }, {});
    ASSERT_EQ(badge.type, type::change_region_group);
    EXPECT_EQ(badge.pick.region_id, rid(3));
    EXPECT_DOUBLE_EQ(badge.group_x, 540.0);
    EXPECT_DOUBLE_EQ(badge.group_y, 95.0);
}

TEST_F(timeline_lane_area, geometry_without_a_row_height_or_a_scale_picks_nothing)
{
    show();
    auto e = shown();
    // The row height follows from the em, so an em that is not positive and finite leaves no rows
    // to place the pointer in. Each such value must give none rather than a track worked out from
    // a bad division.
    for (auto em : { 0.0,
                     -10.0,
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity() }) {
        auto const s = lane_input::choose_interaction(current(), e, em, { 100, 100, 0, 0 }, {});
        EXPECT_EQ(s.type, type::none) << em;
    }
    // With no pixels per second a pixel position cannot be turned into a time.
    e.view.pixels_per_s = 0.0;
    EXPECT_EQ(lane_input::choose_interaction(current(), e, 10.0, { 100, 100, 0, 0 }, {}).type,
              type::none);
    // A far scroll over a tiny zoom: the time overflows, no edit carries it.
    e.view.pixels_per_s = 1e-310;
    // 100 / 1e-310 would be 1e312, beyond the largest double of about 1.8e308, so the time becomes
    // infinite although the scale itself is above zero.
    EXPECT_EQ(lane_input::choose_interaction(current(), e, 10.0, { 100, 20, 0, 0 }, {}).type,
              type::none);
    // Puts the usable scale back, so that the next result depends on the pointer's height alone.
    // 1e300 / 110 is far outside the range of a 64-bit track index, which is why the size of the
    // row number matters here.
    e = shown();
    // A pointer far below the rows stays past the last track.
    EXPECT_EQ(lane_input::choose_interaction(current(), e, 10.0, { 100, 1e300, 0, 0 }, {}).type,
              type::none);
}

TEST_F(timeline_lane_area, cursors_follow_the_hover_and_the_press)
{
    show();
    // Each zone shows what a press there does; fades and trims share a
    // region's ends and differ by their cursors.
    struct row
    {
        QPointF at;
        // The edit mode's name as the fixture takes it. It is set before each hover because the
        // same point means different things by mode: (300, 80) is a move in none and a probability
        // drag in probability.
        char const* mode;
        char const* zone;
        Qt::CursorShape cursor;
    };
    // The last row leaves the edit mode at none, and the press further down depends on that: in
    // gain mode a press at (300, 80) would start a gain drag and show another cursor.
    for (auto const& r : std::vector<row>{
           { { 700, 20 }, "none", "select_time", Qt::IBeamCursor },
           { { 700, 80 }, "none", "select_regions", Qt::CrossCursor },
           { { 700, 300 }, "none", "none", Qt::ArrowCursor },
           { { 300, 80 }, "none", "move_or_select_region", Qt::SizeAllCursor },
           { { 5, 80 }, "none", "drag_region_left_edge", Qt::SizeHorCursor },
           { { 635, 80 }, "none", "drag_region_right_edge", Qt::SizeHorCursor },
           { { 635, 20 }, "none", "drag_region_fade_out", Qt::SizeFDiagCursor },
           { { 300, 20 }, "none", "select_time", Qt::IBeamCursor },
           { { 1100, 20 }, "none", "drag_region_fade_out", Qt::SizeFDiagCursor },
           { { 300, 80 }, "probability", "change_region_probability", Qt::SizeVerCursor },
           { { 635, 100 }, "probability", "change_region_group", Qt::PointingHandCursor },
           { { 300, 20 }, "gain", "change_region_gain", Qt::SizeVerCursor },
           { { 5, 20 }, "none", "drag_region_fade_in", Qt::SizeBDiagCursor } }) {
        set_edit_mode(QString::fromLatin1(r.mode));
        hover(r.at);
        EXPECT_EQ(type_name(area->hover_state().type), r.zone) << r.at.x() << "," << r.at.y();
        EXPECT_EQ(area->cursor().shape(), r.cursor)
          << r.zone << " at " << r.at.x() << "," << r.at.y();
    }

    // The hand closes on the selected region while pressed.
    hover({ 300, 80 });
    press({ 300, 80 });
    // Lets the store apply the selection made by the press; the closed hand belongs to a region
    // that is already selected.
    frame();
    drag({ 301, 80 });
    EXPECT_EQ(area->cursor().shape(), Qt::ClosedHandCursor);
    release({ 300, 80 });
    EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor);
    hover({ 320, 80 });
    EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor);

    // A selection change re-classifies the hover without a move.
    EXPECT_TRUE(
      std::holds_alternative<model::region_selection>(area->hover_state().editor.selection));
    // No pointer event follows, so the hover state can lose its region selection only if the area
    // reacts to the store's change. The cursor stays the same because the pointer is still over
    // A's body.
    select_none();
    EXPECT_FALSE(
      std::holds_alternative<model::region_selection>(area->hover_state().editor.selection));
    EXPECT_EQ(area->cursor().shape(), Qt::SizeAllCursor);
}

// --- press and release

TEST_F(timeline_lane_area, a_region_press_is_answered_once_the_store_applies_it_without_a_frame)
{
    show();
    hover({ 300, 80 });
    EXPECT_EQ(area->hoveredRegionTrackIndex(), 0);
    EXPECT_DOUBLE_EQ(area->hoveredRegionEndS(), 2.0);

    // Created after the hover, so that only repaints caused by the press are counted.
    QSignalSpy repainted{ area, &TimelineLaneArea::updated };
    press({ 300, 80 });
    EXPECT_TRUE(area->press_pending());
    // The lanes repaint; no polish is asked for, nor needed to answer.
    EXPECT_EQ(repainted.count(), 1);
    // The answer to a press must not hang on a polish, which comes with a frame; a window that
    // draws no frames would otherwise leave the press pending.
    EXPECT_FALSE(QQuickTest::qIsPolishScheduled(area));
    EXPECT_TRUE(area->isMousePressed());
    EXPECT_EQ(area->pressInteractionType(), "move_or_select_region");
    // While pressed the hovered region reads as the zero pick: the first
    // item's start.
    EXPECT_EQ(area->hoveredRegionFileName(), "");
    EXPECT_DOUBLE_EQ(area->hoveredRegionStartS(), 0.0);
    EXPECT_DOUBLE_EQ(area->hoveredRegionEndS(), 0.0);

    // A move before the store applies the press sends nothing; the store's
    // step alone, with no frame drawn, answers the press.
    drag({ 400, 80 });
    EXPECT_TRUE(area->press_pending());
    // The store applies the selection and its change notice answers the press. Exactly one action
    // has gone out by then: the drag to 400 px made while pending was dropped, not queued.
    settle();
    ASSERT_EQ(selections().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<model::select_region_action>(selections()[0]));
    EXPECT_EQ(sent(), 1u);
    clear();
    EXPECT_FALSE(area->press_pending());
    // The press state has been read afresh and now carries the new selection. That is what the
    // drag below works on.
    EXPECT_TRUE(
      std::holds_alternative<model::region_selection>(area->press_state().editor.selection));
    EXPECT_FALSE(QQuickTest::qIsPolishScheduled(area));
    drag({ 460, 80 });
    settle();
    ASSERT_FALSE(gestures.empty());
    release({ 460, 80 });
    EXPECT_EQ(area->pressInteractionType(), "none");
    settle();

    // Shift adds a region to a region selection, and takes it out again.
    for (std::size_t expected : { 2u, 1u }) {
        // x = 900 is 2.8125 s, inside D. A is selected already, so the first pass makes the
        // selection A and D, and the second takes D out and leaves one region.
        press({ 900, 100 }, Qt::LeftButton, Qt::ShiftModifier);
        release({ 900, 100 }, Qt::ShiftModifier);
        settle();
        auto const now = shown();
        ASSERT_TRUE(std::holds_alternative<model::region_selection>(now.selection));
        EXPECT_EQ(std::get<model::region_selection>(now.selection).regions.size(), expected);
    }
    EXPECT_FALSE(area->isMousePressed());
    EXPECT_EQ(area->press_state().type, type::none);
}

// The lanes with the first region of the second track, from 1 s on, playing
// the file at `path`.
model::arrangement lanes_playing_file(std::string const& path)
{
    // The model's containers are persistent: set() and insert() return changed copies. The region
    // is therefore altered first, then its lane, the section and the arrangement, each stored back
    // into the next; leaving out one of these steps would lose the change.
    auto a = lane_arrangement();
    auto s = a.sections.at(sec(1));
    auto lane = s.regions.at(tid(2));
    auto c = lane[0];
    c.audio_id = audio_id(1);
    s.regions = s.regions.set(tid(2), lane.set(0, c));
    a.sections = a.sections.insert(s);
    // A region holds only the id of its audio; the path comes from this table, so both have to be
    // set for a name to show up.
    a.audio_files = a.audio_files.set(audio_id(1), model::audio_file_path::from_string(path));
    return a;
}

TEST_F(timeline_lane_area, the_hovered_region_names_its_file_and_a_null_model_keeps_the_readers)
{
    // The name stops at the first dot, so "kick.take2.wav" gives "kick" and not "kick.take2".
    show(lanes_playing_file("/sounds/kick.take2.wav"));
    QSignalSpy named{ area, &TimelineLaneArea::hoveredRegionFileNameChanged };
    // x = 400 is 1.25 s and y = 150 is in the second row, so the pointer is over the region given
    // the file.
    hover({ 400, 150 });
    EXPECT_EQ(area->hoveredRegionFileName(), "kick");
    EXPECT_EQ(area->hoveredRegionTrackIndex(), 1);
    EXPECT_DOUBLE_EQ(area->hoveredRegionStartS(), 1.0);
    EXPECT_EQ(named.count(), 1);
    hover({ 700, 150 });
    EXPECT_EQ(area->hoveredRegionFileName(), "");
    hover({ 400, 150 });
    EXPECT_EQ(area->hoveredRegionFileName(), "kick");
    // Leaving the area forgets the hovered region.
    QHoverEvent leave{ QEvent::HoverLeave, { -1, -1 }, { -1, -1 }, { 400, 150 } };
    // Sent straight to the item, so leaving does not depend on where the real pointer is.
    QCoreApplication::sendEvent(area, &leave);
    EXPECT_EQ(area->hoveredRegionFileName(), "");
    // Zero is also the index of the first track, so this value alone does not tell "nothing
    // hovered" from "first track"; the empty name and the hover type do.
    EXPECT_EQ(area->hoveredRegionTrackIndex(), 0);
    EXPECT_EQ(area->hover_state().type, type::none);

    // The model is taken away while the button is down, so both the press and the hover must be
    // dropped, not just the hover.
    press({ 700, 80 });
    area->setModel(nullptr);
    EXPECT_EQ(area->press_state().type, type::none);
    EXPECT_EQ(area->hover_state().type, type::none);
    // The reader goes on showing the last arrangement, as the equal id proves, so code that reads
    // it after the model is gone still finds a value.
    EXPECT_TRUE(area->arrangement_reader().initialized());
    EXPECT_EQ(area->arrangement_reader()->id, current().id);
    release({ 700, 80 });
}

TEST_F(timeline_lane_area, a_hovered_file_name_of_any_length_is_cut_to_a_row)
{
    // The name has 1,048,576 characters; what reaches QML must be held to shown_name_chars
    // whatever the length of the file's name.
    show(lanes_playing_file("/sounds/" + std::string(std::size_t{ 1 } << 20, 'k') + ".wav"));
    hover({ 400, 150 });
    EXPECT_EQ(area->hoveredRegionFileName(), QString(shown_name_chars, u'k'));
}

TEST_F(timeline_lane_area, a_click_on_empty_space_places_the_cursor_and_a_drag_draws_a_band)
{
    show();
    press({ 700, 80 });
    // Unlike a press on a region, this one needs no answer from the store before it can go on.
    EXPECT_FALSE(area->press_pending());
    // A move of two pixels each way is still a click: the release places the cursor instead of
    // leaving a band selection.
    drag({ 702, 82 });
    release({ 702, 82 });
    settle();
    auto const placed = shown();
    auto const* c = std::get_if<model::cursor>(&placed.selection);
    ASSERT_NE(c, nullptr);
    // The pointer is at 2.1875 s. The tolerance of 0.2 s leaves room for a cursor placed on the
    // grid instead of exactly under the pointer.
    EXPECT_NEAR(c->time.to_seconds(placed.timeline.items), 700.0 / 320.0, 0.2);
    EXPECT_EQ(c->tracks.count(tid(1)), 1u);
    // The release clears the snap marker.
    ASSERT_FALSE(editor_actions.empty());
    EXPECT_TRUE(std::holds_alternative<model::update_snap_point_action>(editor_actions.back()));
    EXPECT_TRUE(std::holds_alternative<model::snap_none>(shown().view.last_snap.second));

    QSignalSpy band{ area, &TimelineLaneArea::selectedAreaChanged };
    press({ 700, 80 });
    // Dragged left and down, so the corners have to be put in order: x runs from 200 to 700 and y
    // from 80 to 190, a rectangle at (200, 80) of 500 by 110 with no negative width.
    drag({ 200, 190 });
    EXPECT_EQ(area->selectedArea(), QRectF(200, 80, 500, 110));
    settle();
    EXPECT_TRUE(std::holds_alternative<model::region_selection>(shown().selection));
    release({ 200, 190 });
    EXPECT_EQ(area->selectedArea(), QRectF(0, 0, 0, 0));
    // One change as the drag draws the band and one as the release clears it; neither the press
    // nor the store's step emits.
    EXPECT_EQ(band.count(), 2);
    EXPECT_FALSE(area->showBeatLineMarker());
}

TEST_F(timeline_lane_area, alt_in_an_upper_half_splits_the_track_snapped_unless_control)
{
    show();
    // Combining with NoModifier turns the first element into the same flags type as the second. A
    // bare Qt::AltModifier is an enumerator, and the type of the braced list could then not be
    // deduced.
    for (auto mods : { Qt::AltModifier | Qt::NoModifier, Qt::AltModifier | Qt::ControlModifier }) {
        clear();
        // 1500 px is 4.6875 s, where the lane is empty: the split is sent by track and time and
        // needs no region under the pointer.
        press({ 1500, 20 }, Qt::LeftButton, mods);
        release({ 1500, 20 }, mods);
        settle();
        ASSERT_EQ(gestures.size(), 1u);
        // A nil id marks an edit that is not a step of a drag.
        EXPECT_TRUE(gestures[0].gesture.is_nil());
        auto const* c = std::get_if<model::edit_clipboard_action>(&gestures[0].edit);
        ASSERT_NE(c, nullptr);
        auto const& split = std::get<model::split_action>(*c);
        EXPECT_EQ(split.track_id, tid(1));
        // The time goes out as pointed at, in both passes. Only the no_snap flag differs, so the
        // snapping itself is left to whoever applies the action.
        EXPECT_DOUBLE_EQ(split.time, 1500.0 / 320.0);
        EXPECT_EQ(split.no_snap, (mods & Qt::ControlModifier) != 0);
    }
}

TEST_F(timeline_lane_area, split_cuts_the_region_under_the_pointer_else_under_the_cursor)
{
    show();
    auto const cursor_at = [](double seconds) {
        return model::select_time_point_action{ tid(1), seconds, true };
    };
    // D lies from 2.5 s to 3.5 s on track 1, nothing from 2 s to 2.5 s.
    struct row
    {
        char const* what;
        QPointF pointer;
        std::optional<double> cursor_s; // else A is selected
        std::optional<double> split_s;  // where the pointer splits, or
        bool at_cursor;                 // the cursor splits
    };
    // The rows share one store and run in order, so each finds the cuts of those before it. The
    // fourth sends a split at 3 s again where D is cut already, which is why four edits make only
    // three cuts.
    std::vector<row> const rows{
        { "over a region's body, the pointer wins", { 300, 80 }, 3.0, 300 / 320.0, false },
        { "over a region's upper half", { 500, 20 }, 3.0, 500 / 320.0, false },
        { "on an empty lane, the cursor over D", { 700, 80 }, 3.0, {}, true },
        { "off the lanes, the cursor over D", { 700, 300 }, 3.0, {}, true },
        { "off the lanes, the cursor between regions", { 700, 300 }, 2.2, {}, false },
        { "off the lanes, a region selected", { 700, 300 }, {}, {}, false },
    };
    for (auto const& r : rows) {
        if (r.cursor_s)
            select_action(cursor_at(*r.cursor_s));
        else
            select(selected_regions({ pick_of(0, 0) }));
        hover(r.pointer);
        // canSplit must agree with what splitRegions() then does: true when exactly one edit goes
        // out, false when none does.
        EXPECT_EQ(area->canSplit(), r.split_s || r.at_cursor) << r.what;
        clear();
        area->splitRegions();
        settle();
        ASSERT_EQ(edits.size(), r.split_s || r.at_cursor ? 1u : 0u) << r.what;
        if (r.split_s) {
            auto const& split =
              std::get<model::split_action>(std::get<model::edit_clipboard_action>(edits[0]));
            EXPECT_EQ(split.track_id, tid(1)) << r.what;
            EXPECT_DOUBLE_EQ(split.time, *r.split_s) << r.what;
            EXPECT_FALSE(split.no_snap) << r.what;
        }
        if (r.at_cursor) {
            // A split at the cursor is sent as a deletion of the cursor's selection. A cursor has
            // no length, so nothing is removed and the region is only cut in two.
            auto const& cut = std::get<model::delete_selection_action>(
              std::get<model::edit_selection_action>(edits[0]));
            ASSERT_TRUE(cut.selection) << r.what;
            auto const* c = std::get_if<model::cursor>(&*cut.selection);
            ASSERT_NE(c, nullptr) << r.what;
            EXPECT_EQ(c->tracks, model::track_set{ tid(1) }) << r.what;
            EXPECT_DOUBLE_EQ(c->time.to_seconds(shown().timeline.items), *r.cursor_s) << r.what;
        }
    }
    // Each split cut its region in the store: A twice, D once, on the grid
    // but for the cursor's exact 3 s.
    std::vector<std::pair<double, double>> spans;
    // Starts are in beats and durations in seconds, at two beats per second, hence the factor of
    // 2. The pointer's 300 / 320 s is 1.875 beats and lands on beat 2; 500 / 320 s is 3.125 beats
    // and lands on beat 3; the cursor's 3 s is beat 6, inside D's 5 to 7.
    for (auto const& region : current().sections.at(sec(1)).regions.at(tid(1)))
        spans.emplace_back(region.start_time, region.start_time + region.duration_raw * 2.0);
    EXPECT_EQ(
      spans,
      (std::vector<std::pair<double, double>>{
        { 0.0, 2.0 }, { 2.0, 3.0 }, { 3.0, 4.0 }, { 5.0, 6.0 }, { 6.0, 7.0 }, { 8.0, 8.1 } }));
}

// --- drags

TEST_F(timeline_lane_area, a_move_drag_is_one_gesture_with_full_values)
{
    show();
    press({ 300, 80 });
    // The press has to be answered first: moves made while it is pending send nothing, and the
    // first step of the loop would be lost.
    frame();
    auto const gesture = area->press_state().gesture;
    EXPECT_FALSE(gesture.is_nil());
    for (double x : { 340.0, 380.0, 420.0 }) {
        drag({ x, 190 });
        settle();
    }
    release({ 420, 190 });
    settle();
    // Keeping the selection in view may send more steps; all are one gesture.
    ASSERT_GE(gestures.size(), 3u);
    for (auto const& g : gestures) {
        EXPECT_EQ(g.gesture, gesture);
        auto const& move =
          std::get<model::move_selection_action>(std::get<model::edit_selection_action>(g.edit));
        // Each step names the origin of the press and the present target, not the distance since
        // the last step, so repeating a step does not add up. The origin stays at 0.9375 s on
        // track 0 throughout.
        EXPECT_DOUBLE_EQ(move.from_time, 300.0 / 320.0);
        EXPECT_EQ(move.from_track, 0);
        EXPECT_EQ(move.to_track, 1);
        EXPECT_TRUE(std::holds_alternative<model::region_selection>(move.selection));
    }
    EXPECT_DOUBLE_EQ(std::get<model::move_selection_action>(
                       std::get<model::edit_selection_action>(gestures.back().edit))
                       .to_time,
                     420.0 / 320.0);
    // One undo entry for the drag, after the loaded one.
    EXPECT_EQ(app().history.snapshots.size(), 2u);
    // The region is looked for by its id, because the move to the second track may change its
    // index but has to keep its identity.
    auto const moved_lane = current().sections.at(sec(1)).regions.at(tid(2));
    EXPECT_TRUE(std::any_of(
      moved_lane.begin(), moved_lane.end(), [](model::region const& r) { return r.id == rid(1); }));

    // The next press draws another gesture id.
    press({ 700, 20 });
    // A shared id would join two separate drags into one undo step.
    EXPECT_NE(area->press_state().gesture, gesture);
    release({ 700, 20 });
}

TEST_F(timeline_lane_area, shift_during_a_left_edge_drag_slides_the_audio_instead)
{
    show();
    // x = 5 in the lower half is on A's left edge handle, which covers the first 10 px.
    press({ 5, 100 });
    frame();
    drag({ 40, 100 });
    // As the platforms send them: the state before the key; the event reads
    // the state after it.
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    release({ 40, 100 });
    settle();
    // One start step comes from the move and one from letting Shift go; pressing Shift gives the
    // single audio step. Both keys resend the drag from the pointer's last place, with no move in
    // between.
    ASSERT_EQ(drags_of<model::drag_region_start_action>().size(), 2u);
    auto const audio = drags_of<model::drag_region_audio_action>();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_DOUBLE_EQ(audio[0].press_time, 5.0 / 320.0);
    EXPECT_DOUBLE_EQ(audio[0].current_time, 40.0 / 320.0);
}

TEST_F(timeline_lane_area, a_scroll_during_a_band_moves_its_corner_and_resends_the_step)
{
    show();
    press({ 700, 80 });
    drag({ 900, 90 });
    settle();
    clear();
    // The store's view moves, then the shown one glides after it.
    editor_object->setOffsetX(100.0);
    settle();
    ASSERT_TRUE(glide_lands(*editor_object));
    // The band starts at a fixed place in the content while the pointer stays at item x = 900.
    // With the offset of 100 its corner is at 1000, so the width is 1000 - 700 = 300 and the
    // height is still 90 - 80 = 10.
    EXPECT_EQ(area->selectedArea(), QRectF(700, 80, 300, 10));
    editor_object->setOffsetY(20.0);
    settle();
    ASSERT_TRUE(glide_lands(*editor_object));
    // The vertical offset adds to the height in the same way: 90 + 20 - 80 = 30.
    EXPECT_EQ(area->selectedArea(), QRectF(700, 80, 300, 30));
    // A view that has landed sends nothing more.
    settle();
    clear();
    frame();
    EXPECT_EQ(sent(), 0u);
    editor_object->setOffsetX(150.0);
    settle();
    ASSERT_TRUE(glide_lands(*editor_object));
    settle();
    auto const steps = selections();
    ASSERT_FALSE(steps.empty());
    // The glide may send several steps on its way. All of them keep the origin of the press, 700
    // px, since only the moving corner follows the scroll.
    for (auto const& step : steps)
        EXPECT_DOUBLE_EQ(std::get<model::select_region_range_action>(step).origin_time,
                         700.0 / 320.0);
    // The last step has to match the landed view, not one from the middle of the glide: 900 + 150
    // = 1050 px.
    EXPECT_DOUBLE_EQ(std::get<model::select_region_range_action>(steps.back()).time,
                     1050.0 / 320.0);
    release({ 900, 90 });
}

TEST_F(timeline_lane_area, probability_drags_along_a_lane_and_over_several_regions)
{
    show();
    set_edit_mode("probability");
    // One selected region: the pointer's height sets it, and each region the
    // pointer enters along the lane is selected in turn.
    press({ 300, 0 });
    frame();
    // The press alone sets the value, with no move: the top of the row is 100.
    EXPECT_FLOAT_EQ(region_now(1, 0).probability, 100.0f);
    drag({ 300, 55 });
    settle();
    // The value is 100 * (1 - y / 110), so y = 55, half way down, gives 50.
    EXPECT_FLOAT_EQ(region_now(1, 0).probability, 50.0f);
    clear();
    drag({ 900, 109 });
    settle();
    ASSERT_FALSE(selections().empty());
    // x = 900 has left A and entered D, the second region of the lane, which must be selected
    // before its value may follow the pointer.
    EXPECT_EQ(std::get<model::select_region_action>(selections()[0]).pick.region_id, rid(4));
    drag({ 900, 88 });
    settle();
    // 100 * (1 - 88 / 110) = 20.
    EXPECT_FLOAT_EQ(region_now(1, 1).probability, 20.0f);
    release({ 900, 88 });
    settle();

    // Several selected: the pressed region follows, the others keep their
    // offsets through the reducer.
    select(selected_regions({ pick_of(0, 0), pick_of(1, 0) }));
    // Drops the selection just made, so that the drags read below belong to this press alone.
    clear();
    press({ 400, 0 }, Qt::LeftButton);
    frame();
    drag({ 400, 11 });
    settle();
    release({ 400, 11 });
    auto const d = drags_of<model::drag_region_probability_action>();
    ASSERT_FALSE(d.empty());
    // 100 * (1 - 11 / 110) = 90. The action names the pressed region and its new value, and
    // carries the whole selection beside it, so that the others can be shifted by whoever applies
    // it.
    EXPECT_FLOAT_EQ(d.back().probability, 90.0f);
    EXPECT_EQ(d.back().pick.region_id, rid(1));
    EXPECT_EQ(std::get<model::region_selection>(d.back().selection).regions.size(), 2u);
}

TEST_F(timeline_lane_area, gain_follows_the_row_height_and_the_right_button_resets)
{
    show();
    // Only the state's pointer height is changed from here on; the press itself is never made.
    auto s = classify(300, 0);
    struct row
    {
        double y;
        double db;
    };
    // The height becomes a slider position of 1 - y / 110, clamped to 0 to 1. y = 55 is 0.5, which
    // is 0 dB, and y = 500, far below the row, is held at 0 and gives the same -30 dB as y = 110.
    for (auto const& r : std::vector<row>{ { 0, 30 }, { 55, 0 }, { 110, -30 }, { 500, -30 } }) {
        s.mouse.y = r.y;
        EXPECT_NEAR(20.0 * std::log10(lane_input::gain_at(s, 0)), r.db, 0.01) << r.y;
        EXPECT_FLOAT_EQ(lane_input::gain_at(s, 0),
                        static_cast<float>(
                          model::region_slider_to_gain(std::clamp(1.0 - r.y / 110.0, 0.0, 1.0))));
    }

    // A right press resets an unselected region: gain to unity (0 dB), not
    // silence; probability to 100.
    set_edit_mode("gain");
    // Moves the gain away from 1 first; otherwise the reset would change nothing that could be
    // seen.
    edit(model::region_edit{ sec(1), tid(2), 0, model::change_region_gain_action{ 0.5f } });
    clear();
    press({ 400, 200 }, Qt::RightButton);
    release({ 400, 200 });
    settle();
    EXPECT_FLOAT_EQ(region_now(2, 0).gain, 1.0f);
    // The reset takes another route than a plain region value edit, so this list stays empty
    // although the gain did change.
    ASSERT_EQ(value_edits().size(), 0u);
    set_edit_mode("probability");
    edit(model::region_edit{ sec(1), tid(1), 0, model::change_region_probability_action{ 30.0f } });
    // Clears whatever the first half left selected, so that the right press again meets an
    // unselected region.
    select_none();
    press({ 300, 80 }, Qt::RightButton);
    release({ 300, 80 });
    settle();
    EXPECT_FLOAT_EQ(region_now(1, 0).probability, 100.0f);
}

// --- group clicks

TEST_F(timeline_lane_area, a_group_click_publishes_the_group_numbers)
{
    struct row
    {
        std::vector<int> groups;
        QStringList all;
        QStringList selected;
    };
    // The list holds 0, then the groups in use in rising order, then the lowest number still free.
    // With groups 0, 1 and 3 in use that is 2, which comes last and not in its sorted place.
    for (auto const& r : std::vector<row>{ { { 0, 0, 0 }, { "0", "1" }, { "0" } },
                                           { { 0, 1, 3 }, { "0", "1", "3", "2" }, { "0" } } }) {
        show(lane_arrangement(r.groups));
        set_edit_mode("probability");
        QSignalSpy clicked{ area, &TimelineLaneArea::regionGroupClicked };
        press({ 635, 105 });
        EXPECT_EQ(area->pressInteractionType(), "change_region_group");
        // The press only selects; the menu is asked for at the release, once the store has applied
        // that selection.
        EXPECT_TRUE(clicked.isEmpty());
        frame();
        release({ 635, 105 });
        EXPECT_EQ(area->allGroupNumbers(), r.all);
        EXPECT_EQ(area->selectedGroupNumbers(), r.selected);
        ASSERT_EQ(clicked.count(), 1);
        // The menu opens at the top right of A's badge corner: A ends at
        // 640 px, and the corner is the lowest 1.5 em (15 px) of its 110 px row.
        EXPECT_EQ(clicked.at(0), (QVariantList{ 640.0, 95.0, 0 }));
        // The area goes before the arrangement it reads from. Clearing both pointers lets the next
        // pass call show() with nothing left over from this one.
        delete area;
        area = nullptr;
        arrangement_.reset();
    }
}

TEST_F(timeline_lane_area, the_group_change_takes_the_selection_of_the_click)
{
    show();
    set_edit_mode("probability");
    QSignalSpy clicked{ area, &TimelineLaneArea::regionGroupClicked };
    // y = 205 is exactly the top of C's corner, so this also checks that the border belongs to it.
    press({ 635, 205 });
    frame();
    release({ 635, 205 });
    ASSERT_EQ(clicked.count(), 1);
    // C ends at 640 px in the second row (110 to 220 px): its corner's top is
    // 15 px above the row's bottom.
    EXPECT_EQ(clicked.at(0), (QVariantList{ 640.0, 205.0, 1 }));

    // The selection as it was at the click, kept by the area. Clearing the live one next shows
    // which of the two the group change uses.
    auto const at_click = area->group_click_state().editor.selection;
    select_none();
    clear();
    area->changeRegionGroup(5);
    settle();
    ASSERT_EQ(edits.size(), 1u);
    auto const& change = std::get<model::change_region_group_for_selection_action>(
      std::get<model::edit_regions_action>(edits[0]));
    EXPECT_EQ(change.group, 5);
    EXPECT_EQ(change.selection, at_click);
    EXPECT_EQ(region_now(2, 0).group.value, 5);
    // No group has a negative number, nor one past the last.
    area->changeRegionGroup(-1);
    area->changeRegionGroup(513);
    settle();
    // Both numbers out of range were dropped without an edit, so the count is still that of the
    // first change.
    EXPECT_EQ(edits.size(), 1u);
    // The largest number accepted. It still reaches C, though nothing is selected any more.
    area->changeRegionGroup(512);
    settle();
    EXPECT_EQ(region_now(2, 0).group.value, 512);

    // The right button takes the clicked regions out of their groups.
    press({ 635, 205 }, Qt::RightButton);
    frame();
    release({ 635, 205 }, Qt::NoModifier);
    settle();
    // Group 0 stands for no group.
    EXPECT_EQ(region_now(2, 0).group.value, 0);
}

TEST_F(timeline_lane_area, a_group_click_released_before_the_store_applies_it_still_opens)
{
    // A stalled GUI delivers press and release together; the store's step
    // after them answers the click all the same, with no frame, and only
    // once.
    show();
    set_edit_mode("probability");
    QSignalSpy clicked{ area, &TimelineLaneArea::regionGroupClicked };
    press({ 635, 205 });
    release({ 635, 205 });
    // The release came while the press was still waiting, so there is no selection yet to make the
    // lists from, and the click has to be remembered instead of lost.
    EXPECT_TRUE(clicked.isEmpty());
    settle();
    ASSERT_EQ(clicked.count(), 1);
    // The third argument is the index of the clicked track.
    EXPECT_EQ(clicked.at(0).at(2), 1);
    frame();
    // The frame gives the area another chance to answer; a remembered click that was not used up
    // would open the menu twice.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(area->press_state().type, type::none);
}

TEST_F(timeline_lane_area, group_numbers_of_a_section_that_is_gone_are_empty)
{
    show();
    auto s = classify(300, 100);
    // Makes sure the point hit a region, so that the empty list below comes from the missing
    // section and not from an empty pick.
    ASSERT_FALSE(s.pick.region_id.is_nil());
    // Only the state's own copy loses the section, while its pick still names it; the lookup has
    // to cope with that without throwing.
    s.arrangement.sections = s.arrangement.sections.erase(sec(1));
    EXPECT_TRUE(lane_input::all_group_numbers(s).isEmpty());
}

// --- mends

TEST_F(timeline_lane_area, input_before_both_objects_or_without_a_row_height_sends_nothing)
{
    // The last argument keeps the model and editor from being set on the area, so the test can
    // hand them over one at a time.
    show(lane_arrangement(), {}, false);
    // One round of hover, press, move, key and release, run again at each stage so that only the
    // setup differs.
    auto const gestures_through = [&] {
        hover({ 300, 80 });
        press({ 300, 80 });
        drag({ 400, 190 });
        key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        release({ 400, 190 });
        frame();
    };
    gestures_through();
    EXPECT_EQ(sent(), 0u);
    area->setModel(&arr());
    gestures_through();
    EXPECT_EQ(sent(), 0u);
    area->setEditor(editor_object.get());
    // With both objects in place, the missing row height alone has to keep input from being sent.
    area->setGridPixelSize(0.0);
    gestures_through();
    EXPECT_EQ(sent(), 0u);
    EXPECT_FALSE(area->isMousePressed());
    area->setGridPixelSize(5.0);
    gestures_through();
    // The same events do send something once nothing is missing, which shows that the silence
    // above came from the setup and not from events that missed.
    EXPECT_GT(sent(), 0u);
}

TEST_F(timeline_lane_area, with_every_group_in_use_the_list_ends_at_512)
{
    auto a = lane_arrangement();
    auto s = a.sections.at(sec(1));
    model::lane lane;
    // One region for each group from 1 to 512, so that no number is left free.
    for (int g = 1; g <= 512; ++g)
        lane = lane.push_back(lane_region(1000 + g, 8.0 + g * 0.01, 0.001, g));
    // The lane's own regions stay in front, because the click below needs A's badge corner.
    model::lane full = s.regions.at(tid(1));
    for (auto const& r : lane)
        full = full.push_back(r);
    s.regions = s.regions.set(tid(1), full);
    a.sections = a.sections.insert(s);
    show(a);
    set_edit_mode("probability");
    press({ 635, 105 });
    frame();
    release({ 635, 105 });
    auto const numbers = area->allGroupNumbers();
    // 0 and the 512 groups make 513 entries; with no number free, nothing is added at the end.
    ASSERT_EQ(numbers.size(), 513);
    EXPECT_EQ(numbers.front(), "0");
    EXPECT_EQ(numbers.back(), "512");
}

TEST_F(timeline_lane_area, a_new_model_during_a_drag_ends_it)
{
    show();
    press({ 300, 80 });
    frame();
    drag({ 340, 80 });
    settle();
    // Proves that a drag was really under way before the model is replaced.
    ASSERT_FALSE(gestures.empty());
    auto other = make_arrangement();
    // The press refers to regions of the old arrangement, so its state must be dropped, not
    // carried over to the new one.
    area->setModel(other.get());
    EXPECT_FALSE(area->press_pending());
    EXPECT_EQ(area->current_state().type, type::none);
    clear();
    // The button is still down, yet these moves must send nothing until a new press is made.
    drag({ 400, 80 });
    drag({ 500, 190 });
    settle();
    EXPECT_EQ(sent(), 0u);
    release({ 500, 190 });
    // Points the area back at the fixture's arrangement before the local one is destroyed at the
    // end of the test.
    area->setModel(&arr());
}

TEST_F(timeline_lane_area, a_failing_group_click_is_logged_and_ends_the_press)
{
    // A selection naming a region that is not there: the group lists cannot
    // be made from it, and the store's step that answers must survive that.
    model::timeline_pick stale;
    stale.track_id = tid(1);
    stale.section_id = sec(1);
    stale.region_id = rid(99);
    stale.region_index = 99;
    show();
    select_action(model::select_region_action{ stale });
    set_edit_mode("probability");
    // Shift adds A to the selection instead of replacing it, so the stale pick is still there when
    // the lists are made.
    press({ 635, 105 }, Qt::LeftButton, Qt::ShiftModifier);
    settle();
    // The press ends although making the lists failed; left in place, it would go on being
    // answered at later steps.
    EXPECT_EQ(area->press_state().type, type::none);
    bool logged = false;
    // rfind() with position 0 can match only at the start of the line, so this is a test for the
    // prefix.
    for (auto const& line : logs.texts())
        logged = logged || line.rfind("error on answer_press: ", 0) == 0;
    EXPECT_TRUE(logged);
    release({ 635, 105 });
}

TEST_F(timeline_lane_area, hostile_calls_are_refused_cleanly)
{
    show();
    hostile_walk how;
    // The walker gets the fixture's way of letting the store catch up and its record of what was
    // dispatched, since it knows neither by itself.
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Values the walker cannot make; these setters only store and tell.
    how.skip = { "setGroupColors",          "setTimeSelectionColor",     "setRegionBgColor",
                 "setRegionHighlightColor", "setRegionRecordColor",      "setRegionSelectedColor",
                 "setRegionWaveformColor",  "setRegionProbabilityColor", "setRegionGainColor",
                 "setRegionMarkerColor",    "setRegionSnapColor",        "setSelectedArea" };
    // Whatever the walk reports comes back as a list, so one failure prints all the faults and not
    // just the first.
    auto const faults = walk_hostile(*area, logs, how);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

} // namespace
} // namespace zan::qml::test

#include "timeline_lane_area_test.moc"
