/*
 * Turns mouse, hover, key and drag input over the strip of blocks into edits of the timeline.
 * Input is classified against the present timeline, editor and view into an interaction_state,
 * kept apart for the press, the current pointer, the hover and a dragged section. The press state
 * fixes what a drag does; moves, modifier changes and view changes refresh the current state and
 * step the drag, and release finishes a click or a move and clears both. Hit tests wait until
 * model and editor are both set, and edits leave as actions through the context taken from the
 * model.
 */
#include "qml/timeline/timeline_header_area.hpp"

#include "model/app/history.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/time_pos.hpp"
#include "qml/boundary.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"

#include <QCursor>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace zan::qml {

namespace {

using header_state = TimelineHeaderArea::interaction_state;

TimelineHeaderArea::mouse_state header_mouse(QMouseEvent const* e)
{
    auto const p = e->position();
    return { p.x(), p.y(), static_cast<int>(e->buttons()), static_cast<int>(e->modifiers()) };
}

bool header_has_modifier(int modifiers, Qt::KeyboardModifier m)
{
    return (modifiers & static_cast<int>(m)) != 0;
}

// Throws std::out_of_range for an index past the end, since the press and current timelines a drag
// compares can differ in length.
model::timeline_item const& header_item_at(model::timeline_items const& items, std::uint64_t i)
{
    if (i >= items.size())
        throw std::out_of_range{ "index out of range" };
    return items[i];
}

// The section id a dragged row carries: its "item"'s "sectionId", or that
// of the item's own "item"; null when it carries none.
QVariant header_dragged_section_id(DragData const* data)
{
    auto* source = data ? data->source() : nullptr;
    if (!source)
        return {};
    auto* item = source->property("item").value<QObject*>();
    if (!item)
        return {};
    auto text = item->property("sectionId");
    // The outer item's own sectionId wins; the nested item is asked only when that property is
    // missing or null.
    if (text.isNull()) {
        auto* inner = item->property("item").value<QObject*>();
        if (!inner)
            return {};
        text = inner->property("sectionId");
    }
    return text;
}

} // namespace

// Tells whether block i travels with a drag that began on block pressed. With blocks 1 and 3
// selected, pressing 3 moves 1 and 3, while pressing 2 moves only 2.
bool is_moving_index(std::uint64_t item_count,
                     TimelineHeaderArea::index_set const& selected,
                     std::uint64_t pressed,
                     std::uint64_t i)
{
    // The pressed block counts even when it is not selected, and this test comes before the range
    // checks below.
    if (i == pressed)
        return true;
    return pressed < item_count && i < item_count && selected.count(pressed) != 0 &&
           selected.count(i) != 0;
}

TimelineHeaderArea::TimelineHeaderArea(QQuickItem* parent)
  : QQuickItem{ parent }
{
    // Seeds the generator that mousePressEvent draws its gesture ids from.
    gesture_random_.randomized();
    setFlag(ItemAcceptsDrops, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);

    // The setters only store the pointer and emit; the rebinding to the new object happens in
    // these connections to the area's own signals.
    connect(this, &TimelineHeaderArea::modelChanged, this, [this] {
        guarded("model", [&] { on_model_changed(); });
    });
    connect(this, &TimelineHeaderArea::editorChanged, this, [this] {
        guarded("editor", [&] { on_editor_changed(); });
    });
    connect(this, &TimelineHeaderArea::dropAreaChanged, this, [this] {
        guarded("dropArea", [&] { on_drop_area_changed(); });
    });

    // Watchers stay with the member readers whatever they are bound to.
    timeline_state_.watch([this] { update(); });
    selected_indices_.watch([this] { update(); });
    // A view change does more than repaint: it moves the content under a resting pointer, so a
    // running drag has to be stepped too.
    view_state_.watch([this] { guarded("view", [&] { on_view_changed(); }); });
}

TimelineHeaderArea::~TimelineHeaderArea() = default;

// The pointers are tested along with the readers because clearing the model or editor leaves the
// readers bound to their last source.
bool TimelineHeaderArea::bound() const
{
    return model_ && editor_object_ && timeline_state_.initialized() &&
           editor_state_.initialized() && view_state_.initialized() && sections_.initialized() &&
           selected_indices_.initialized();
}

// Shared body of the plain property setters: an equal value emits nothing and repaints nothing,
// which also stops a two-way binding from looping.
template<typename V, typename... Args>
void TimelineHeaderArea::set_value(V& member,
                                   V const& value,
                                   void (TimelineHeaderArea::*changed)(Args...))
{
    if (member == value)
        return;
    // Stored before the signal is emitted, so a handler that reads the property back sees the new
    // value.
    member = value;
    (this->*changed)(member);
    request_repaint();
}

void TimelineHeaderArea::request_repaint()
{
    // With AutoConnection the call runs at once on the item's own thread and is queued from
    // another one. It names the base update, so a mere property change does not emit updated().
    QMetaObject::invokeMethod(
      this, [this] { QQuickItem::update(); }, Qt::AutoConnection);
}

// Hides the base slot of the same name to add the updated() signal; a call through a QQuickItem
// pointer repaints without emitting it.
void TimelineHeaderArea::update()
{
    QQuickItem::update();
    Q_EMIT updated();
}

void TimelineHeaderArea::setModel(Timeline* model)
{
    guarded("setModel", [&] {
        if (model_ == model)
            return;
        model_ = model;
        // Emitting runs on_model_changed through the constructor's connection, so the readers are
        // rebound before the repaint is requested.
        Q_EMIT modelChanged(model);
        request_repaint();
    });
}

void TimelineHeaderArea::setEditor(Editor* editor)
{
    guarded("setEditor", [&] {
        if (editor_object_ == editor)
            return;
        editor_object_ = editor;
        Q_EMIT editorChanged(editor);
        request_repaint();
    });
}

void TimelineHeaderArea::setDropArea(DropDelegateArea* area)
{
    guarded("setDropArea", [&] {
        if (drop_area_value_ == area)
            return;
        drop_area_value_ = area;
        Q_EMIT dropAreaChanged(area);
        request_repaint();
    });
}

void TimelineHeaderArea::setSnapS(QJSValue const& snap)
{
    guarded("setSnapS", [&] {
        // strictlyEquals is JavaScript's ===: the number 1 and the string "1" differ, and objects
        // are equal only when they are the same object.
        if (snap_s_.strictlyEquals(snap))
            return;
        snap_s_ = snap;
        Q_EMIT snapSChanged(snap_s_);
        request_repaint();
    });
}

void TimelineHeaderArea::setFontPath(QUrl const& url)
{
    set_value(font_path_, url, &TimelineHeaderArea::fontPathChanged);
}
void TimelineHeaderArea::setBoldFontPath(QUrl const& url)
{
    set_value(bold_font_path_, url, &TimelineHeaderArea::boldFontPathChanged);
}
void TimelineHeaderArea::setFontPixelSize(double size)
{
    set_value(font_pixel_size_, size, &TimelineHeaderArea::fontPixelSizeChanged);
}
void TimelineHeaderArea::setGridPixelSize(double size)
{
    set_value(grid_pixel_size_, size, &TimelineHeaderArea::gridPixelSizeChanged);
}
void TimelineHeaderArea::setTimeFontPixelSize(double size)
{
    set_value(time_font_pixel_size_, size, &TimelineHeaderArea::timeFontPixelSizeChanged);
}
void TimelineHeaderArea::setIsMousePressed(bool pressed)
{
    set_value(is_mouse_pressed_, pressed, &TimelineHeaderArea::isMousePressedChanged);
}
void TimelineHeaderArea::setCanAutoScroll(bool can)
{
    set_value(can_auto_scroll_, can, &TimelineHeaderArea::canAutoScrollChanged);
}

// Makes one setter per colour. The signal's name is pasted from the slot's, so restingBgColor
// emits restingBgColorChanged and both must exist under matching names.
#define ZAN_HEADER_COLOR_SLOT(name, member)                                                        \
    void TimelineHeaderArea::name(QColor const& c)                                                 \
    {                                                                                              \
        set_value(member, c, &TimelineHeaderArea::name##Changed);                                  \
    }
ZAN_HEADER_COLOR_SLOT(restingBgColor, resting_bg_)
ZAN_HEADER_COLOR_SLOT(restingFgColor, resting_fg_)
ZAN_HEADER_COLOR_SLOT(restingBorderColor, resting_border_)
ZAN_HEADER_COLOR_SLOT(hoveredBgColor, hovered_bg_)
ZAN_HEADER_COLOR_SLOT(hoveredFgColor, hovered_fg_)
ZAN_HEADER_COLOR_SLOT(hoveredBorderColor, hovered_border_)
ZAN_HEADER_COLOR_SLOT(selectedBgColor, selected_bg_)
ZAN_HEADER_COLOR_SLOT(selectedFgColor, selected_fg_)
ZAN_HEADER_COLOR_SLOT(selectedBorderColor, selected_border_)
ZAN_HEADER_COLOR_SLOT(selectedHoveredBgColor, selected_hovered_bg_)
ZAN_HEADER_COLOR_SLOT(selectedHoveredFgColor, selected_hovered_fg_)
ZAN_HEADER_COLOR_SLOT(selectedHoveredBorderColor, selected_hovered_border_)
ZAN_HEADER_COLOR_SLOT(alertColor, alert_)
ZAN_HEADER_COLOR_SLOT(highlightColor, highlight_)
ZAN_HEADER_COLOR_SLOT(accentColor, accent_)
#undef ZAN_HEADER_COLOR_SLOT

void TimelineHeaderArea::on_model_changed()
{
    // A press classified against the previous document steps nothing here.
    press_state_ = {};
    current_state_ = {};
    if (!model_)
        return;
    context_ = model_->context();
    timeline_state_ = model_->timeline_state();
    sections_ = model_->sections();
    // The selected indices need both the model and the editor; whichever of the two is set last
    // builds them.
    if (editor_object_)
        rebuild_selected_indices();
    update();
}

void TimelineHeaderArea::on_editor_changed()
{
    press_state_ = {};
    current_state_ = {};
    if (!editor_object_)
        return;
    // The editor as drawn: hits are tested in the view the strip shows.
    view_state_ = editor_object_->animated_view();
    editor_state_ = flux::with(editor_object_->editor_reader(), view_state_)
                      .map([](model::editor e, model::view_state const& view) {
                          // The editor comes in by value, so the animated view replaces the stored
                          // one in this copy only.
                          e.view = view;
                          return e;
                      });
    selection_ = editor_object_->selection_reader();
    if (model_)
        rebuild_selected_indices();
    update();
}

void TimelineHeaderArea::rebuild_selected_indices()
{
    // Derived from selection and timeline together, so the indices follow when either one changes.
    selected_indices_ = flux::with(selection_, timeline_state_).map(&model::section_selection);
    update();
}

void TimelineHeaderArea::on_drop_area_changed()
{
    // By now drop_area_value_ already holds the new area, so the one connected earlier is
    // remembered separately. Without this disconnect a replaced area would go on delivering drags
    // here.
    if (connected_drop_area_)
        disconnect(connected_drop_area_, nullptr, this, nullptr);
    connected_drop_area_ = nullptr;
    auto* area = drop_area_value_.data();
    if (!area)
        return;
    connect(area, &DropDelegateArea::entered, this, [this](QPointF pos, DragData const* data) {
        drag_entered(pos.x(), pos.y(), data);
    });
    connect(area, &DropDelegateArea::positionChanged, this, [this](QPointF pos, DragData const*) {
        drag_position_changed(pos.x(), pos.y());
    });
    connect(area, &DropDelegateArea::exited, this, &TimelineHeaderArea::drag_exited);
    connect(area, &DropDelegateArea::dropped, this, [this](DragData const*) { drag_dropped(); });
    connected_drop_area_ = area;
}

// Hit test behind the press, move, hover and drop states. A non-nil section asks where that
// section would land; a nil one asks what the pointer would grab. The type stays at its default
// where nothing matches.
header_state TimelineHeaderArea::choose_interaction(model::timeline_state const& ts,
                                                    model::editor const& editor,
                                                    remove_buttons_t const& buttons,
                                                    double em,
                                                    mouse_state m,
                                                    model::gesture_id gesture,
                                                    model::section_id section)
{
    auto const& view = editor.view;
    model::view_transform const transform{ view, model::view_port{ 0.0, 0.0, em, 0.0 } };
    auto const t = transform.time_at(m.x);
    auto const& items = ts.items;
    // The index equals the number of items when the lookup finds no item at that time, which the
    // code below treats as the space past the last block.
    auto const i =
      static_cast<std::uint64_t>(std::distance(items.begin(), model::timeline_item_at(items, t)));

    header_state r;
    r.mouse = m;
    r.em = em;
    // The state carries the editor with it, so a press remembers the timeline, view and selection
    // as they stood when the button went down.
    r.editor = editor;
    r.time = t;
    r.gesture = gesture;
    r.item_index = i;
    r.section = section;
    r.insert_index = i;
    // Past a block's midpoint the insertion goes behind it: for a block from 4 to 8 seconds, a
    // time of 7 gives i + 1 and a time of 5 gives i.
    if (i < items.size() && t > (items[i].start + items[i].end) / 2.0)
        r.insert_index = i + 1;

    // The index was found in the timeline state but the geometry is read from the editor's own
    // timeline, so it is checked against this list's size as well.
    auto const& own = editor.timeline.items;
    auto const n = static_cast<std::uint64_t>(own.size());
    if (i < n) {
        auto const& item = own[i];
        auto const w = transform.width_of(item.end - item.start);
        // Offset of the pointer from the block's left side in content pixels; the button's x and
        // both edge zones are measured from there.
        auto const xb = transform.content_x(m.x) - transform.content_x_at(item.start);
        // For a dragged section only the half of the block counts, not the height of the pointer:
        // in a block 100 wide, 49 drops before it and 50 after it.
        if (!section.is_nil()) {
            r.type = xb < w / 2.0 ? drop_section_before : drop_section_after;
            return r;
        }
        if (m.y > 3.0 * em)
            return r;
        // Tested ahead of the edges, so a remove button that reaches into an edge zone still gets
        // the press.
        if (auto const b = buttons.find(i); b != buttons.end()) {
            auto const& button = b->second;
            // The button's square only: the band above it is the block's.
            if (button.x < xb && xb < button.x + button.size && button.y < m.y &&
                m.y < button.y + button.size) {
                r.type = remove_item;
                return r;
            }
        }
        // Each edge zone is half an em wide. With an em of 16 and a block 100 wide, offsets below
        // 8 grab the left edge, above 92 the right edge, and the rest moves or selects. In a block
        // narrower than one em the left edge wins where the zones overlap.
        if (xb < em / 2.0)
            r.type = drag_item_left_edge;
        else if (xb > w - em / 2.0)
            r.type = drag_item_right_edge;
        else
            r.type = move_or_select_item;
        return r;
    }
    // Past the last block, dropping before the index i, which is then the item count, appends the
    // section.
    if (!section.is_nil())
        r.type = drop_section_before;
    else if (n == 0 || m.y > 3.0 * em)
        r.type = none;
    else if (transform.content_x(m.x) - transform.content_x_at(own[n - 1].end) < em / 2.0)
        r.type = drag_item_left_edge;
    return r;
}

// True unless an earlier item shows the same section. For sections A, B, A the items 0 and 1 give
// true and item 2 gives false; an index past the end gives true.
bool TimelineHeaderArea::can_auto_scroll_during_duration_drag(header_state const& press,
                                                              std::uint64_t d)
{
    auto const& items = press.editor.timeline.items;
    if (d >= items.size())
        return true;
    auto const& id = items[d].section_id;
    for (std::uint64_t k = 0; k < d; ++k)
        if (items[k].section_id == id)
            return false;
    return true;
}

// Gives the dragged block's new length in beats. The end time e is expressed in the pressed
// timeline, whichever branch finds it.
double TimelineHeaderArea::section_duration(header_state const& press,
                                            header_state const& current,
                                            std::uint64_t d)
{
    auto const& item = header_item_at(press.editor.timeline.items, d);
    double e = 0.0;
    // Here the pointer's time is taken relative to the block's present start and carried over to
    // its start at the press, so scrolling during the drag counts. The other branch adds the
    // pointer's travel in pixels, converted with the pressed view, to the old end, so scrolling
    // does not count.
    if (can_auto_scroll_during_duration_drag(press, d))
        e = current.time - header_item_at(current.editor.timeline.items, d).start + item.start;
    else
        e = model::view_transform{ press.editor.view, model::view_port{} }.duration_of(
              current.mouse.x - press.mouse.x) +
            item.end;
    // Holding Ctrl skips the snap. The grid comes from the pressed timeline and view, so the edits
    // made by the drag do not shift the targets it snaps to.
    if (!header_has_modifier(current.mouse.modifiers, Qt::ControlModifier))
        e =
          model::snap_to_grid(
            press.editor.timeline, press.editor.view.grid_division, e, static_cast<std::size_t>(d))
            .first;
    // The length is held to at least half a second before conversion: 2 seconds at 120 bpm are 4
    // beats, and anything shorter than 0.5 seconds becomes 1 beat.
    auto const beats = std::max(0.5, e - item.start) * item.bpm / 60.0;
    // std::max turns a NaN end into 0.5, so what is caught here is an infinite end or a bpm that
    // is not finite.
    if (!std::isfinite(beats))
        throw std::invalid_argument{ "invalid section duration" };
    return beats;
}

// Applies one step of an edge drag and returns the new canAutoScroll value. A press of any other
// type dispatches nothing and returns true, so callers need not check the type first.
bool TimelineHeaderArea::interact_move(header_state const& press, header_state const& current)
{
    auto const count = static_cast<std::uint64_t>(press.editor.timeline.items.size());
    std::uint64_t d = 0;
    if (press.type == drag_item_left_edge) {
        // A left edge resizes the block before it, so the first block's has nothing to change. An
        // index equal to count is valid: it is the zone just past the last block and resizes that
        // block.
        if (press.item_index == 0 || press.item_index > count)
            return true;
        d = press.item_index - 1;
    } else if (press.type == drag_item_right_edge) {
        if (press.item_index >= count)
            return true;
        d = press.item_index;
    } else {
        return true;
    }
    auto const duration = section_duration(press, current, d);
    // Each step carries the gesture id of the press, so all steps of one drag share an id and
    // separate drags do not.
    context_.dispatch(
      model::gesture_action{ press.gesture,
                             model::edit_action{ model::edit_timeline_action{
                               model::change_timeline_section_duration_action{ d, duration } } },
                             0 });
    return can_auto_scroll_during_duration_drag(press, d);
}

header_state TimelineHeaderArea::classify(mouse_state m,
                                          model::gesture_id gesture,
                                          model::section_id section) const
{
    // Every caller measures in the em the strip is painted in, so a hover
    // and a press at one spot agree.
    return choose_interaction(
      timeline_state_.get(), editor_state_.get(), remove_buttons_, em(), m, gesture, section);
}

void TimelineHeaderArea::write_flag(bool& member,
                                    bool value,
                                    void (TimelineHeaderArea::*changed)(bool))
{
    set_value(member, value, changed);
}

// If the step throws, the flag is not written and keeps its earlier value.
void TimelineHeaderArea::step_drag(std::string_view name)
{
    guarded(name, [&] {
        write_flag(can_auto_scroll_,
                   interact_move(press_state_, current_state_),
                   &TimelineHeaderArea::canAutoScrollChanged);
    });
}

void TimelineHeaderArea::set_cursor_from(header_state const& state)
{
    switch (state.type) {
        case drag_item_left_edge:
        case drag_item_right_edge:
            setCursor(Qt::SplitHCursor);
            break;
        case move_or_select_item:
            // Hover states are built with no buttons, so they show the open hand; a press shows
            // the closed one.
            setCursor(state.mouse.buttons != 0 ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
            break;
        default:
            setCursor(Qt::ArrowCursor);
    }
}

void TimelineHeaderArea::keyPressEvent(QKeyEvent* event)
{
    // Ignored at the start so the key still propagates to parent items, whatever happens below.
    event->ignore();
    guarded("keyPressEvent", [&] {
        if (!bound())
            return;
        auto const modifiers = static_cast<int>(event->modifiers());
        // A changed modifier reclassifies the last pointer position, so pressing or releasing Ctrl
        // during an edge drag switches snapping without a mouse move.
        if (modifiers == current_state_.mouse.modifiers)
            return;
        auto m = current_state_.mouse;
        m.modifiers = modifiers;
        current_state_ = classify(m);
        step_drag("keyPressEvent");
        update();
    });
}

void TimelineHeaderArea::keyReleaseEvent(QKeyEvent* event)
{
    // Qt reports the modifiers as they are after the event, so a release can take the same path as
    // a press.
    keyPressEvent(event);
}

void TimelineHeaderArea::mousePressEvent(QMouseEvent* event)
{
    guarded("mousePressEvent", [&] {
        if (!bound()) {
            // Ignoring the press keeps this item from becoming the mouse grabber, so Qt may offer
            // it to items below.
            event->ignore();
            return;
        }
        // Modifier keys reach keyPressEvent during a drag only while this item has the focus.
        forceActiveFocus(Qt::MouseFocusReason);
        auto const m = header_mouse(event);
        Q_EMIT mousePositionChanged(m.x, m.y);
        write_flag(is_mouse_pressed_, true, &TimelineHeaderArea::isMousePressedChanged);
        press_state_ = classify(m, model::gesture_id::generate(gesture_random_));
        set_cursor_from(press_state_);
        // Removal happens on the press itself; the release does nothing more for this type.
        if (press_state_.type == remove_item) {
            context_.dispatch(model::edit_action{ model::arrangement_action{ model::timeline_action{
              model::remove_timeline_item_action{ press_state_.item_index } } } });
            // The buttons name items by index, stale once this removal lands;
            // a second press before the next paint writes them afresh would
            // remove the item that moved into its place.
            remove_buttons_.clear();
        }
        event->accept();
    });
}

void TimelineHeaderArea::mouseMoveEvent(QMouseEvent* event)
{
    guarded("mouseMoveEvent", [&] {
        if (!bound()) {
            event->ignore();
            return;
        }
        auto const m = header_mouse(event);
        Q_EMIT mousePositionChanged(m.x, m.y);
        current_state_ = classify(m);
        step_drag("mouseMoveEvent");
        event->accept();
        update();
    });
}

void TimelineHeaderArea::mouseReleaseEvent(QMouseEvent* event)
{
    guarded("mouseReleaseEvent", [&] {
        if (!bound()) {
            // A drag whose objects went ends here, so no later view change
            // steps it against another document.
            press_state_ = {};
            current_state_ = {};
            write_flag(is_mouse_pressed_, false, &TimelineHeaderArea::isMousePressedChanged);
            write_flag(can_auto_scroll_, true, &TimelineHeaderArea::canAutoScrollChanged);
            event->ignore();
            return;
        }
        auto const release = classify(header_mouse(event));
        // A reference into press_state_, so everything that uses it has to come before the reset
        // below.
        auto const& press = press_state_;
        if (press.type == move_or_select_item) {
            QPointF const at{ release.mouse.x, release.mouse.y };
            QPointF const from{ press.mouse.x, press.mouse.y };
            // A release at the press position is a click and selects; any real movement, even one
            // pixel, makes it a move. Edge drags need no action here, as their steps were
            // dispatched along the way.
            if (at == from) {
                if (header_has_modifier(release.mouse.modifiers, Qt::ShiftModifier))
                    context_.dispatch(
                      model::select_timeline_item_extend_action{ press.item_index });
                else
                    context_.dispatch(model::select_timeline_item_action{ press.item_index });
            } else {
                // The selection is the one held at the press. A pressed block outside it moves
                // alone and leaves the selected ones in place.
                auto items =
                  model::section_selection(press.editor.selection, press.editor.timeline);
                if (items.count(press.item_index) == 0)
                    items = index_set{}.insert(press.item_index);
                context_.dispatch(
                  model::edit_action{ model::edit_sections_action{ model::move_sections_action{
                    press.item_index,
                    release.insert_index,
                    items,
                    header_has_modifier(press.mouse.modifiers, Qt::AltModifier) } } });
            }
        }
        press_state_ = {};
        current_state_ = {};
        // The drag's cursor gives way to the one for the last hovered spot.
        set_cursor_from(hover_state_);
        write_flag(is_mouse_pressed_, false, &TimelineHeaderArea::isMousePressedChanged);
        // True is the resting value; an edge drag on a repeated section may have left it false.
        write_flag(can_auto_scroll_, true, &TimelineHeaderArea::canAutoScrollChanged);
        update();
    });
}

void TimelineHeaderArea::on_view_changed()
{
    if (!bound())
        return;
    // The pointer stayed where it was while the content moved, so the same position now means
    // another time; stepping here keeps an edge drag going while the view scrolls.
    current_state_ = classify(current_state_.mouse);
    step_drag("view");
    update();
}

void TimelineHeaderArea::hoverEnterEvent(QHoverEvent* event)
{
    event->ignore();
    guarded("hoverEnterEvent", [&] {
        hovered_ = true;
        update();
    });
}

void TimelineHeaderArea::hoverMoveEvent(QHoverEvent* event)
{
    guarded("hoverMoveEvent", [&] {
        if (event->position() == event->oldPosF())
            return;
        event->ignore();
        if (!bound())
            return;
        auto const p = event->position();
        auto const before = hover_state_;
        hover_state_ = classify({ p.x(), p.y(), 0, static_cast<int>(event->modifiers()) });
        set_cursor_from(hover_state_);
        // Movement within the same zone of the same block changes no hover feedback, so it costs
        // no repaint.
        if (hover_state_.type != before.type || hover_state_.item_index != before.item_index)
            update();
    });
}

void TimelineHeaderArea::hoverLeaveEvent(QHoverEvent* event)
{
    guarded("hoverLeaveEvent", [&] {
        hovered_ = false;
        unsetCursor();
        update();
    });
    event->ignore();
}

void TimelineHeaderArea::drag_entered(double x, double y, DragData const* data)
{
    guarded("drag_entered", [&] {
        // A drag that does not qualify leaves no marker, also after a
        // malformed id.
        drop_state_ = {};
        if (!bound() || !data)
            return;
        // Only drags offering both keys can add a section; others leave the state cleared above,
        // and later position changes then do nothing.
        auto const keys = data->keys();
        if (!keys.contains(QStringLiteral("section")) || !keys.contains(QStringLiteral("add")))
            return;
        auto const text = header_dragged_section_id(data);
        if (text.isNull())
            return;
        auto const id = model::section_id::from_string(text.toString().toStdString());
        drop_state_ = classify({ x, y, 0, 0 }, {}, id);
    });
    // Outside the guarded body so that its early returns also repaint and erase an earlier marker.
    update();
}

void TimelineHeaderArea::drag_position_changed(double x, double y)
{
    guarded("drag_position_changed", [&] {
        if (drop_state_.type == none || !bound())
            return;
        // The section id is carried over from the entry, as position changes do not read the drag
        // data again.
        drop_state_ = classify({ x, y, 0, 0 }, {}, drop_state_.section);
        update();
    });
}

void TimelineHeaderArea::drag_exited()
{
    drop_state_ = {};
    update();
}

void TimelineHeaderArea::drag_dropped()
{
    guarded("drag_dropped", [&] {
        // Takes the state and clears it in one step, so the marker is gone on each of the return
        // paths below.
        auto const drop = std::exchange(drop_state_, header_state{});
        if (!bound())
            return;
        std::uint64_t position = 0;
        // Dropping on the right half of block 2 inserts at position 3, on its left half at
        // position 2.
        if (drop.type == drop_section_after)
            position = drop.item_index + 1;
        else if (drop.type == drop_section_before)
            position = drop.item_index;
        else
            return;
        // The section may have gone while it was dragged (an undo, a remote
        // command): the timeline never names a section the document lacks.
        if (sections_.get().count(drop.section) == 0)
            return;
        context_.dispatch(model::edit_action{ model::arrangement_action{
          model::timeline_action{ model::add_timeline_item_action{ position, drop.section } } } });
        // Has to follow the insertion, because position names the new item only once that has been
        // applied.
        context_.dispatch(model::select_timeline_item_action{ position });
    });
    update();
}

} // namespace zan::qml
