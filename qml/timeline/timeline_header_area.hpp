/*
 * Turns pointer, key and drag input over the timeline's header strip into interaction records, and
 * keeps them where a painter can read them. The pure choose_interaction classifies a position from
 * its arguments alone; the private classify takes just the pointer, gesture and section and leaves
 * the rest to the object's own state. Press, current, hover and drop results live in separate
 * records, and the drag arithmetic compares the press with the current one. Styling comes in
 * through the properties, while the painter hands back button rectangles through remove_buttons(),
 * so hit testing depends on what was last painted.
 */
#pragma once

#include "lib/flux/reader.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_state.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"
#include "qml/timeline_object.hpp"
#include "util/random_engine.hpp"

#include <QColor>
#include <QJSValue>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>

// Only pointers to these event types appear below, so forward declarations are enough and the Qt
// event headers stay out of the includers.
class QHoverEvent;
class QKeyEvent;
class QMouseEvent;

namespace zan::qml {

// The hit rectangle of one block's remove button, as the header painted it:
// x from the block's drawn left edge, y from the top of the strip.
struct remove_button
{
    // Relative to the block, so a pointer x can be compared only after the block's drawn left edge
    // is added: with the block drawn from 200 and x = 80, the button lies at 280 in the strip.
    double x = 0.0;
    double y = 0.0;
    // One length serves both directions, so the button is a square. The default 0.0 describes a
    // button without area.
    double size = 0.0;
};

// The input layer over the timeline header strip: clicks select items,
// drags move or copy them in the arrangement's section list, edge drags
// change section durations live as one undo entry, remove buttons remove
// items, and sections dragged in from the section list are inserted. It
// also holds the strip's styling and the records the painted header reads.
// GUI thread only.
class TimelineHeaderArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zan::qml::Timeline* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(zan::qml::Editor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(
      zan::qml::DropDelegateArea* dropArea READ dropArea WRITE setDropArea NOTIFY dropAreaChanged)
    Q_PROPERTY(QJSValue snapS READ snapS WRITE setSnapS NOTIFY snapSChanged)
    Q_PROPERTY(QUrl fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged)
    Q_PROPERTY(QUrl boldFontPath READ boldFontPath WRITE setBoldFontPath NOTIFY boldFontPathChanged)
    Q_PROPERTY(
      double fontPixelSize READ fontPixelSize WRITE setFontPixelSize NOTIFY fontPixelSizeChanged)
    Q_PROPERTY(
      double gridPixelSize READ gridPixelSize WRITE setGridPixelSize NOTIFY gridPixelSizeChanged)
    Q_PROPERTY(double timeFontPixelSize READ timeFontPixelSize WRITE setTimeFontPixelSize NOTIFY
                 timeFontPixelSizeChanged)
    Q_PROPERTY(
      bool isMousePressed READ isMousePressed WRITE setIsMousePressed NOTIFY isMousePressedChanged)
    Q_PROPERTY(
      bool canAutoScroll READ canAutoScroll WRITE setCanAutoScroll NOTIFY canAutoScrollChanged)
    Q_PROPERTY(
      QColor restingBgColor READ restingBgColor WRITE restingBgColor NOTIFY restingBgColorChanged)
    Q_PROPERTY(
      QColor restingFgColor READ restingFgColor WRITE restingFgColor NOTIFY restingFgColorChanged)
    Q_PROPERTY(QColor restingBorderColor READ restingBorderColor WRITE restingBorderColor NOTIFY
                 restingBorderColorChanged)
    Q_PROPERTY(
      QColor hoveredBgColor READ hoveredBgColor WRITE hoveredBgColor NOTIFY hoveredBgColorChanged)
    Q_PROPERTY(
      QColor hoveredFgColor READ hoveredFgColor WRITE hoveredFgColor NOTIFY hoveredFgColorChanged)
    Q_PROPERTY(QColor hoveredBorderColor READ hoveredBorderColor WRITE hoveredBorderColor NOTIFY
                 hoveredBorderColorChanged)
    Q_PROPERTY(QColor selectedBgColor READ selectedBgColor WRITE selectedBgColor NOTIFY
                 selectedBgColorChanged)
    Q_PROPERTY(QColor selectedFgColor READ selectedFgColor WRITE selectedFgColor NOTIFY
                 selectedFgColorChanged)
    Q_PROPERTY(QColor selectedBorderColor READ selectedBorderColor WRITE selectedBorderColor NOTIFY
                 selectedBorderColorChanged)
    Q_PROPERTY(QColor selectedHoveredBgColor READ selectedHoveredBgColor WRITE
                 selectedHoveredBgColor NOTIFY selectedHoveredBgColorChanged)
    Q_PROPERTY(QColor selectedHoveredFgColor READ selectedHoveredFgColor WRITE
                 selectedHoveredFgColor NOTIFY selectedHoveredFgColorChanged)
    Q_PROPERTY(QColor selectedHoveredBorderColor READ selectedHoveredBorderColor WRITE
                 selectedHoveredBorderColor NOTIFY selectedHoveredBorderColorChanged)
    Q_PROPERTY(QColor alertColor READ alertColor WRITE alertColor NOTIFY alertColorChanged)
    Q_PROPERTY(
      QColor highlightColor READ highlightColor WRITE highlightColor NOTIFY highlightColorChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE accentColor NOTIFY accentColorChanged)

  public:
    // Unscoped on purpose of use: the enumerators convert to int by themselves, which
    // interaction_state::type relies on. The value 0 is the resting state, so a default-made
    // record reads as no interaction.
    enum interaction_type
    {
        none = 0,
        remove_item = 1,
        drag_item_left_edge = 2,
        drag_item_right_edge = 3,
        move_or_select_item = 4,
        drop_section_before = 5,
        drop_section_after = 6,
    };

    // Plain values copied out of an event, so a position can be classified again later, when the
    // event itself is gone but the model or the view has changed.
    struct mouse_state
    {
        double x = 0.0;
        double y = 0.0;
        int buttons = 0;
        int modifiers = 0;
    };

    // One classified pointer position, with the editor it was classified in.
    struct interaction_state
    {
        // Holds an interaction_type as an int. Check it before the fields below, whose defaults
        // can look like real answers.
        int type = none;
        mouse_state mouse;
        // The em the position was classified with. It is stored in the record because em() follows
        // the grid size and may have changed by the time the record is read.
        double em = 0.0;
        // Held by value, so a press record keeps the selection and view it began with while the
        // store moves on. Later steps can then compare the editor at the press with the editor
        // now.
        model::editor editor;
        double time = 0.0;
        // Default-made when classify is called without a gesture, which is what its default
        // argument gives.
        model::gesture_id gesture;
        // An index of 0 is also the first item, so this means something only together with a type
        // that refers to an item.
        std::uint64_t item_index = 0;
        // Kept apart from item_index, since a gap between items and an item are counted
        // differently: three items have three indices but four places to insert at.
        std::uint64_t insert_index = 0;
        model::section_id section;
    };

    using remove_buttons_t = std::unordered_map<std::uint64_t, remove_button>;
    using index_set = persist::set<std::uint64_t>;

    explicit TimelineHeaderArea(QQuickItem* parent = nullptr);
    ~TimelineHeaderArea() override;

    // The members behind model(), editor() and dropArea() are QPointers, so each of these getters
    // can turn null between two calls when its object is destroyed. Test the result at each use
    // instead of keeping it.
    Timeline* model() const { return model_; }
    Editor* editor() const { return editor_object_; }
    DropDelegateArea* dropArea() const { return drop_area_value_; }
    QJSValue snapS() const { return snap_s_; }
    QUrl fontPath() const { return font_path_; }
    QUrl boldFontPath() const { return bold_font_path_; }
    double fontPixelSize() const { return font_pixel_size_; }
    double gridPixelSize() const { return grid_pixel_size_; }
    double timeFontPixelSize() const { return time_font_pixel_size_; }
    bool isMousePressed() const { return is_mouse_pressed_; }
    bool canAutoScroll() const { return can_auto_scroll_; }
    // From here on a getter shares its name with the slot that sets the colour; only the parameter
    // tells them apart. Code that takes the address of one, as connect does, has to pick the
    // overload explicitly.
    QColor restingBgColor() const { return resting_bg_; }
    QColor restingFgColor() const { return resting_fg_; }
    QColor restingBorderColor() const { return resting_border_; }
    QColor hoveredBgColor() const { return hovered_bg_; }
    QColor hoveredFgColor() const { return hovered_fg_; }
    QColor hoveredBorderColor() const { return hovered_border_; }
    QColor selectedBgColor() const { return selected_bg_; }
    QColor selectedFgColor() const { return selected_fg_; }
    QColor selectedBorderColor() const { return selected_border_; }
    QColor selectedHoveredBgColor() const { return selected_hovered_bg_; }
    QColor selectedHoveredFgColor() const { return selected_hovered_fg_; }
    QColor selectedHoveredBorderColor() const { return selected_hovered_border_; }
    QColor alertColor() const { return alert_; }
    QColor highlightColor() const { return highlight_; }
    QColor accentColor() const { return accent_; }

    // What the painted header reads. The readers are usable only while
    // bound() holds.
    bool bound() const;
    // Derived on each call and not stored, so it cannot fall out of step with the property: a grid
    // size of 8 gives an em of 16. It is 0 until a grid size is set.
    double em() const { return 2.0 * grid_pixel_size_; }
    bool hovered() const { return hovered_; }
    // These four return references to the live records, which later input overwrites. A caller
    // that needs a value to outlast the next event has to copy it.
    interaction_state const& press_state() const { return press_state_; }
    interaction_state const& hover_state() const { return hover_state_; }
    interaction_state const& current_state() const { return current_state_; }
    interaction_state const& drop_state() const { return drop_state_; }
    // The readers are returned by reference too. Fetch them again for each use, so that a reader
    // bound anew after a change of model or editor is the one that gets read.
    flux::reader<model::timeline_state> const& timeline_state() const { return timeline_state_; }
    flux::reader<model::editor> const& editor_state() const { return editor_state_; }
    flux::reader<model::view_state> const& view_state() const { return view_state_; }
    flux::reader<Timeline::sections_t> const& sections() const { return sections_; }
    flux::reader<index_set> const& selected_indices() const { return selected_indices_; }
    // Written by the painted header for every block it draws.
    remove_buttons_t& remove_buttons() { return remove_buttons_; }

    // The classification of one pointer position (pure); `em` sizes the
    // band height and the edge zones.
    static interaction_state choose_interaction(model::timeline_state const& ts,
                                                model::editor const& editor,
                                                remove_buttons_t const& buttons,
                                                double em,
                                                mouse_state m,
                                                model::gesture_id gesture,
                                                model::section_id section);
    // True when item d is the first occurrence of its section (or past the
    // press-time timeline): its edge may follow the pointer's time.
    static bool can_auto_scroll_during_duration_drag(interaction_state const& press,
                                                     std::uint64_t d);
    // The new duration in beats of the section of item d; throws
    // std::out_of_range for an item missing from either record's timeline.
    static double section_duration(interaction_state const& press,
                                   interaction_state const& current,
                                   std::uint64_t d);

  public Q_SLOTS:
    void setModel(zan::qml::Timeline* model);
    void setEditor(zan::qml::Editor* editor);
    void setDropArea(zan::qml::DropDelegateArea* area);
    void setSnapS(QJSValue const& snap);
    void setFontPath(QUrl const& url);
    void setBoldFontPath(QUrl const& url);
    void setFontPixelSize(double size);
    void setGridPixelSize(double size);
    void setTimeFontPixelSize(double size);
    // Listed as the WRITE of its property, as setCanAutoScroll is too, so QML can change the flag
    // and the class cannot assume that it alone does so.
    void setIsMousePressed(bool pressed);
    void setCanAutoScroll(bool can);
    // The colour setters overload the getters of the same name, and the WRITE entries of the
    // properties refer to these names. Renaming one means changing its property line along with
    // it.
    void restingBgColor(QColor const& c);
    void restingFgColor(QColor const& c);
    void restingBorderColor(QColor const& c);
    void hoveredBgColor(QColor const& c);
    void hoveredFgColor(QColor const& c);
    void hoveredBorderColor(QColor const& c);
    void selectedBgColor(QColor const& c);
    void selectedFgColor(QColor const& c);
    void selectedBorderColor(QColor const& c);
    void selectedHoveredBgColor(QColor const& c);
    void selectedHoveredFgColor(QColor const& c);
    void selectedHoveredBorderColor(QColor const& c);
    void alertColor(QColor const& c);
    void highlightColor(QColor const& c);
    void accentColor(QColor const& c);

    // Marks the area and tells the painted header to repaint.
    void update();

    // The drop area's reports of an in-application drag.
    void drag_entered(double x, double y, zan::qml::DragData const* data);
    // Carries a position and nothing else. What is being dragged arrives just once, with
    // drag_entered, so whatever later steps need of it has to be remembered from there.
    void drag_position_changed(double x, double y);
    void drag_exited();
    // Has neither position nor data: the drop can act only on what drag_entered and
    // drag_position_changed left in the object. The calls therefore depend on their order, with an
    // enter first and a drop or an exit last.
    void drag_dropped();

  Q_SIGNALS:
    // The property signals carry the new value as their argument. That shape is what lets them be
    // passed as the `changed` pointer of set_value and write_flag.
    void modelChanged(zan::qml::Timeline* model);
    void editorChanged(zan::qml::Editor* editor);
    void dropAreaChanged(zan::qml::DropDelegateArea* dropArea);
    void snapSChanged(QJSValue snapS);
    void fontPathChanged(QUrl fontPath);
    void boldFontPathChanged(QUrl boldFontPath);
    void fontPixelSizeChanged(double fontPixelSize);
    void gridPixelSizeChanged(double gridPixelSize);
    void timeFontPixelSizeChanged(double timeFontPixelSize);
    void isMousePressedChanged(bool isMousePressed);
    void canAutoScrollChanged(bool canAutoScroll);
    void restingBgColorChanged(QColor restingBgColor);
    void restingFgColorChanged(QColor restingFgColor);
    void restingBorderColorChanged(QColor restingBorderColor);
    void hoveredBgColorChanged(QColor hoveredBgColor);
    void hoveredFgColorChanged(QColor hoveredFgColor);
    void hoveredBorderColorChanged(QColor hoveredBorderColor);
    void selectedBgColorChanged(QColor selectedBgColor);
    void selectedFgColorChanged(QColor selectedFgColor);
    void selectedBorderColorChanged(QColor selectedBorderColor);
    void selectedHoveredBgColorChanged(QColor selectedHoveredBgColor);
    void selectedHoveredFgColorChanged(QColor selectedHoveredFgColor);
    void selectedHoveredBorderColorChanged(QColor selectedHoveredBorderColor);
    void alertColorChanged(QColor alertColor);
    void highlightColorChanged(QColor highlightColor);
    void accentColorChanged(QColor accentColor);
    // Belongs to no property, so there is nothing to read back later; a listener that needs the
    // position has to keep it.
    void mousePositionChanged(double x, double y);
    void updated();

  protected:
    // Qt sends key events to the item with active focus, so these two see nothing until the area
    // has it.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Qt gives the moves and the release to the item that accepted the press, so a drag goes on
    // when the pointer leaves the strip, and coordinates below zero or beyond the item's size can
    // arrive.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Qt delivers hover events only to items that have switched them on with setAcceptHoverEvents.
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

  private:
    // V is deduced from both the member and the value, so the two types must match exactly: a
    // Timeline* for a QPointer<Timeline> member does not compile until it is wrapped. Args lets
    // the signal have any parameter list. The template is only declared here, so its body must be
    // visible where it is used.
    template<typename V, typename... Args>
    void set_value(V& member, V const& value, void (TimelineHeaderArea::*changed)(Args...));
    void request_repaint();
    void on_model_changed();
    void on_editor_changed();
    void on_drop_area_changed();
    void rebuild_selected_indices();
    void on_view_changed();

    // Classifies at the store's present state, in the strip's em.
    interaction_state classify(mouse_state m,
                               model::gesture_id gesture = {},
                               model::section_id section = {}) const;
    // One duration-drag step from the current record; a step that fails is
    // logged under `name`, sends nothing and leaves the drag going.
    void step_drag(std::string_view name);
    // Takes the press record as well as the current one, so a step can be measured from where the
    // drag began, as section_duration does, and rounding does not add up from step to step.
    bool interact_move(interaction_state const& press, interaction_state const& current);
    void set_cursor_from(interaction_state const& state);
    // The type of `changed` limits this to signals with one bool argument, as
    // isMousePressedChanged and canAutoScrollChanged have.
    void write_flag(bool& member, bool value, void (TimelineHeaderArea::*changed)(bool));

    // Members are destroyed from the bottom up, so the readers declared after the context are gone
    // before it. Keep this order when adding members.
    Timeline::context_t context_;
    flux::reader<model::timeline_state> timeline_state_;
    flux::reader<model::editor> editor_state_;
    flux::reader<model::view_state> view_state_;
    flux::reader<model::selection> selection_;
    flux::reader<Timeline::sections_t> sections_;
    flux::reader<index_set> selected_indices_;
    util::random_engine gesture_random_;
    // Four records, not one, because they overlap in time: a drag needs its press unchanged while
    // the current one follows the pointer, and hover and drop have their own accessors for the
    // painter.
    interaction_state press_state_;
    interaction_state hover_state_;
    interaction_state current_state_;
    interaction_state drop_state_;
    bool hovered_ = false;
    remove_buttons_t remove_buttons_;
    // Separate from drop_area_value_: once the property holds a new area, this pointer is what
    // still knows the former one, whose connections may have to be undone.
    QPointer<DropDelegateArea> connected_drop_area_;

    // These objects are not owned here. A QPointer becomes null when its object is destroyed, so
    // no dangling pointer is left behind.
    QPointer<Timeline> model_;
    QPointer<Editor> editor_object_;
    QPointer<DropDelegateArea> drop_area_value_;
    // A default QJSValue is undefined, so that is what the property reads until a value is set.
    QJSValue snap_s_;
    QUrl font_path_;
    QUrl bold_font_path_;
    // The sizes start at 0.0, and em() is computed from the grid size, so lengths scaled by em
    // collapse to zero until the properties are set.
    double font_pixel_size_ = 0.0;
    double grid_pixel_size_ = 0.0;
    double time_font_pixel_size_ = 0.0;
    bool is_mouse_pressed_ = false;
    bool can_auto_scroll_ = false;
    // Default colours are invalid QColors, not a chosen palette; isValid() tells an unset one from
    // one that was set.
    QColor resting_bg_;
    QColor resting_fg_;
    QColor resting_border_;
    QColor hovered_bg_;
    QColor hovered_fg_;
    QColor hovered_border_;
    QColor selected_bg_;
    QColor selected_fg_;
    QColor selected_border_;
    QColor selected_hovered_bg_;
    QColor selected_hovered_fg_;
    QColor selected_hovered_border_;
    QColor alert_;
    QColor highlight_;
    QColor accent_;
};

// Whether item i moves with a drag that pressed item `pressed`: the pressed
// one, or both in the selection.
bool is_moving_index(std::uint64_t item_count,
                     TimelineHeaderArea::index_set const& selected,
                     std::uint64_t pressed,
                     std::uint64_t i);

} // namespace zan::qml
