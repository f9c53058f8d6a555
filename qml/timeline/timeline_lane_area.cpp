/*
 * Handles input over the timeline lanes, publishes what the pointer is on, and keeps the registry
 * of lane items to repaint. Handlers classify the pointer into press, current and hover records
 * and pass these to the lane_input functions, which send edits through the shared context.
 * Watchers on the bound readers classify again when selection or view changes and emit updated,
 * which the lanes listen to. Some presses first change the selection and are classified a second
 * time in answer_press, once that change is applied; until then moves send nothing. Input is
 * ignored until both model and editor are bound.
 */
#include "qml/timeline/timeline_lane_area.hpp"

#include "qml/boundary.hpp"
#include "qml/views/painted_name.hpp"
#include "qml/views/quick_item.hpp"

#include <QCursor>
#include <QFileInfo>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSGNode>

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zan::qml {

// bind_model stores the arrangement's context and the handlers pass it on to lane_input, so the
// two names must stay one type.
static_assert(std::is_same_v<lane_input::area_context, Arrangement::lanes_context_t>);

namespace {

using lane_input::interaction_type;

// Press types answered again once the store has applied the selection the
// press sent.
bool lane_area_defers(interaction_type t)
{
    // Depends on the order of the enumerators: every type from change_region_probability onward is
    // deferred. A new enumerator put before or after it is sorted into one group by its place
    // alone.
    return static_cast<int>(t) >= static_cast<int>(interaction_type::change_region_probability);
}

QString lane_area_type_name(interaction_type t)
{
    return QString::fromStdString(util::to_string(t));
}

} // namespace

// --- registration

TimelineLaneArea::registration::registration(TimelineLaneArea& area,
                                             QQuickItem& lane,
                                             model::track_id track)
  : track_{ track }
{
    // Throws when this lane is already registered under the track. The destructor does not run for
    // an object whose constructor threw, so the entry that was there first stays.
    area.do_register(lane, track);
    area_ = &area;
    lane_ = &lane;
}

TimelineLaneArea::registration::~registration()
{
    release_();
}

// The source is cleared explicitly, so its destructor finds null pointers and leaves the entry to
// the new owner.
TimelineLaneArea::registration::registration(registration&& other) noexcept
  : area_{ std::move(other.area_) }
  , lane_{ std::move(other.lane_) }
  , track_{ other.track_ }
{
    other.area_.clear();
    other.lane_.clear();
}

TimelineLaneArea::registration& TimelineLaneArea::registration::operator=(
  registration&& other) noexcept
{
    // Without this test, a self-assignment would unregister the lane in release_ and lose it.
    if (this != &other) {
        release_();
        area_ = std::move(other.area_);
        lane_ = std::move(other.lane_);
        track_ = other.track_;
        other.area_.clear();
        other.lane_.clear();
    }
    return *this;
}

void TimelineLaneArea::registration::release_() noexcept
{
    // Either side may be destroyed first; its QPointer is then null and there is nothing left to
    // undo. do_unregister can throw and this function is noexcept, so the call goes through
    // guarded.
    if (area_ && lane_)
        guarded("lane unregistration", [&] { area_->do_unregister(*lane_, track_); });
    area_.clear();
    lane_.clear();
}

// --- construction and binding

TimelineLaneArea::TimelineLaneArea(QQuickItem* parent)
  : QQuickItem{ parent }
  , hovered_pick{ model::timeline_pick{} }
{
    // Provisional sources, so that the hovered-region readers have values and can be watched
    // before a model is set. Until then the start and end are the pick's raw numbers; bind_model
    // replaces these sources with ones that convert to seconds.
    hovered_file_name_ = flux::make_constant(QString{});
    hovered_track_index_ = hovered_pick.map(
      [](model::timeline_pick const& p) { return static_cast<int>(p.track_index); });
    hovered_start_s_ =
      hovered_pick.map([](model::timeline_pick const& p) { return static_cast<double>(p.start); });
    hovered_end_s_ =
      hovered_pick.map([](model::timeline_pick const& p) { return static_cast<double>(p.end); });
    hovered_file_name_.watch([this](QString const& v) { Q_EMIT hoveredRegionFileNameChanged(v); });
    hovered_track_index_.watch([this](int v) { Q_EMIT hoveredRegionTrackIndexChanged(v); });
    hovered_start_s_.watch([this](double v) { Q_EMIT hoveredRegionStartSChanged(v); });
    hovered_end_s_.watch([this](double v) { Q_EMIT hoveredRegionEndSChanged(v); });

    // Written to the member directly, as nothing is connected yet. It is the same text that
    // on_release restores after a press.
    press_interaction_type_ = lane_area_type_name(interaction_type::none);
    gesture_random.randomized();

    // Qt ignores update() on an item without this flag, and hover and mouse events stay off until
    // asked for. All buttons are needed because answer_press treats the right one separately.
    setFlag(ItemHasContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);

    // The watchers stay through every later binding of their readers.
    auto const repaint = [this] { guarded("store watcher", [&] { update(); }); };
    audio_files_.watch(repaint);
    timeline_state_.watch(repaint);
    timeline_choices_.watch(repaint);
    audio_cache_.watch(repaint);
    choices_current_.watch(repaint);
    waveform_version_.watch(repaint);
    // The hover state is brought up to date before update() tells the lanes to repaint, because
    // they read it while painting. Each step has its own guard, so one step's error is kept apart
    // from the next.
    selection_.watch([this] {
        guarded("selection watcher", [&] { on_selection(); });
        guarded("store watcher", [&] { update(); });
    });
    view_state_.watch([this] {
        guarded("view watcher", [&] { on_view(); });
        guarded("store watcher", [&] { update(); });
        guarded("split watcher", [&] { update_can_split(); });
    });
    // What a split would cut changes with the regions and the selection.
    auto const splittable = [this] { guarded("split watcher", [&] { update_can_split(); }); };
    arrangement_.watch(splittable);
    editor_value_.watch(splittable);

    // A direct connection makes bind_model run inside the signal, so the readers already belong to
    // the new model when setModel goes on. The editor and theme connections work the same way.
    connect(this,
            &TimelineLaneArea::modelChanged,
            this,
            &TimelineLaneArea::bind_model,
            Qt::DirectConnection);
    connect(this,
            &TimelineLaneArea::editorChanged,
            this,
            &TimelineLaneArea::bind_editor,
            Qt::DirectConnection);
    connect(this,
            &TimelineLaneArea::themeNameChanged,
            this,
            &TimelineLaneArea::load_dots_image,
            Qt::DirectConnection);
    // Emitted by hand to load the image for the initial theme name, which no setter has announced.
    // It has to follow the connection just above.
    Q_EMIT themeNameChanged(theme_name_);
}

TimelineLaneArea::~TimelineLaneArea() = default;

void TimelineLaneArea::bind_model()
{
    guarded("bind_model", [&] {
        // A press under the old model ends here: its pending answer and its
        // current point would drag on under the new one.
        press_state_ = {};
        hover_state_ = {};
        current_state_ = {};
        press_pending_ = false;
        group_click_pending_ = false;
        // The states are cleared above even when the model is being taken away. The readers then
        // keep their former sources, and it is bound() that keeps the handlers from using them.
        if (!model_)
            return;
        context = model_->lanes_context();
        arrangement_ = model_->arrangement();
        audio_files_ = model_->audio_file_map();
        audio_cache_ = model_->audio_cache();
        track_order_ = model_->track_order();
        timeline_state_ = model_->timeline_state();
        auto& player = model_->player()->player;
        timeline_choices_ = player.curr_choices;
        flux::reader<int> const pending = player.pending_rechoices;
        // True only while playing with no choice outstanding: playing with 2 pending gives false,
        // and so does a stopped player with 0.
        choices_current_ = flux::with(player.is_playing, pending).map([](bool playing, int n) {
            return playing && n == 0;
        });
        flux::reader<model::timeline_pick> const pick = hovered_pick;
        // Follows both the pick and the file map, so a file that is added later still gets its
        // name. An unknown audio id gives an empty string. baseName stops at the first dot:
        // take.1.wav becomes take.
        hovered_file_name_ = flux::with(pick, audio_files_)
                               .map([](model::timeline_pick const& p, audio_files_t const& files) {
                                   auto const* path = files.find(p.audio_id);
                                   if (!path)
                                       return QString{};
                                   // Cut before anything reads it: a name
                                   // can be of any length.
                                   return QFileInfo{ shown_name(path->get_filename()) }.baseName();
                               });
        // Takes a pointer to the pick's start or end member, so one lambda serves both readers.
        // They depend on the timeline as well, because the conversion to seconds changes with its
        // items.
        auto const seconds = [](auto end) {
            return [end](model::timeline_pick const& p, model::timeline_state const& t) {
                return p.to_seconds(t.items, p.*end);
            };
        };
        hovered_start_s_ =
          flux::with(pick, timeline_state_).map(seconds(&model::timeline_pick::start));
        hovered_end_s_ = flux::with(pick, timeline_state_).map(seconds(&model::timeline_pick::end));
        // Nothing reads this as a value here; binding it makes the repaint watcher fire when the
        // peaks change.
        waveform_version_ = model_->peaks().version;
    });
}

void TimelineLaneArea::bind_editor()
{
    guarded("bind_editor", [&] {
        if (!editor_)
            return;
        editor_value_ = editor_->editor_reader();
        // The animated view, not the stored one, so its watcher fires on the steps of a glide and
        // classification matches the picture.
        view_state_ = editor_->animated_view();
        selection_ = editor_->selection_reader();
    });
}

void TimelineLaneArea::load_dots_image()
{
    guarded("load_dots_image", [&] {
        // The pattern is built from the image and must be renewed together with it. The image
        // repeats on both axes so that it can fill areas larger than itself.
        dots_image_ =
          paint::image{ QStringLiteral(":/dots2-") + theme_name_ + QStringLiteral(".png"),
                        paint::image_generate_mipmaps | paint::image_repeat_x |
                          paint::image_repeat_y };
        dots_pattern_ = paint::image_pattern{ dots_image_, 0.0, 0.0, 4.0, 4.0, 0.0, 1.0 };
    });
}

bool TimelineLaneArea::bound() const
{
    // Checks the readers as well as the objects, since model and editor can be set in either order
    // and each fills just its own readers.
    return model_ && editor_ && arrangement_.initialized() && editor_value_.initialized();
}

bool TimelineLaneArea::input_ready() const
{
    // Stricter than bound(): classification also needs a view whose geometry can be computed.
    // Handlers that classify test this, those that only send an edit test bound().
    return bound() && view_state_.initialized() &&
           lane_input::geometry_usable(view_state_.get(), em());
}

// In the view the lanes paint, which may still be gliding towards the stored
// one: a click lands where the pointer is on the picture.
TimelineLaneArea::interaction_state TimelineLaneArea::classify(mouse_state const& m,
                                                               model::gesture_id gesture) const
{
    // A local copy, so putting in the animated view does not touch the stored editor.
    auto shown = editor_value_.get();
    shown.view = view_state_.get();
    return lane_input::choose_interaction(arrangement_.get(), shown, em(), m, gesture);
}

// --- registry

void TimelineLaneArea::do_register(QQuickItem& lane, model::track_id track)
{
    // Creates the track's set on first use. The set holds bare pointers, so a lane must leave it
    // before it is destroyed; the registration object sees to that.
    if (!lanes[track].insert(&lane).second)
        throw std::runtime_error{ "double registration of lane" };
}

void TimelineLaneArea::do_unregister(QQuickItem& lane, model::track_id track)
{
    // The track's set stays in the map when its last lane leaves, so an entry with no lanes is
    // normal and the readers below cope with it.
    if (lanes[track].erase(&lane) == 0)
        throw std::runtime_error{ "double unregistration of lane" };
}

void TimelineLaneArea::update_lane(model::track_id const& track)
{
    // A plain lookup, so a nil or unknown track does nothing and adds no entry. Hover code can
    // therefore pass the track of an empty pick without a check.
    auto const found = lanes.find(track);
    if (found == lanes.end())
        return;
    for (auto* lane : found->second)
        QMetaObject::invokeMethod(lane, "update", Qt::AutoConnection);
}

std::size_t TimelineLaneArea::lane_count(model::track_id const& track) const
{
    auto const found = lanes.find(track);
    return found == lanes.end() ? 0 : found->second.size();
}

// --- state the handlers share

void TimelineLaneArea::request_repaint()
{
    QMetaObject::invokeMethod(
      this, [this] { QQuickItem::update(); }, Qt::AutoConnection);
}

// Hides the QQuickItem function of the same name and adds the signal. The lanes are separate items
// and would not repaint when just the area is marked.
void TimelineLaneArea::update()
{
    QQuickItem::update();
    Q_EMIT updated();
}

void TimelineLaneArea::publish_hovered_pick()
{
    // While a press is on, an empty pick is published, so the hovered-region properties do not
    // follow the pointer during a drag.
    hovered_pick.set(press_state_.type != interaction_type::none ? model::timeline_pick{}
                                                                 : hover_state_.pick);
}

void TimelineLaneArea::update_cursor()
{
    // The press wins over the hover, so the cursor keeps the shape of the gesture that was
    // started, whatever the pointer passes over.
    auto const& s = press_state_.type != interaction_type::none ? press_state_ : hover_state_;
    setCursor(QCursor{ lane_input::cursor_shape(s) });
}

void TimelineLaneArea::update_selected_area()
{
    setSelectedArea(lane_input::selected_area(press_state_, current_state_));
}

// Shared by update_can_split and splitRegions, so the property and the action decide by the same
// rule. The last hover position is classified afresh; without a hover, a default state is passed
// and the edit can depend on the selection alone.
std::optional<model::edit_action> TimelineLaneArea::split_now() const
{
    if (!input_ready())
        return std::nullopt;
    auto shown = editor_value_.get();
    shown.view = view_state_.get();
    // The pointer as it lies over what is there now, not over what was there
    // at its last move.
    auto const pointer = hover_state_.type == interaction_type::none
                           ? interaction_state{}
                           : classify(hover_state_.mouse, {});
    return lane_input::split_edit(arrangement_.get(), shown, pointer);
}

void TimelineLaneArea::update_can_split()
{
    paint::assign_property(
      *this, can_split_, split_now().has_value(), &TimelineLaneArea::canSplitChanged);
}

void TimelineLaneArea::splitRegions()
{
    guarded("splitRegions", [&] {
        // Computed again instead of relying on canSplit, because the dispatch needs the edit
        // itself and it should fit the state at this moment.
        if (auto edit = split_now())
            context.dispatch(std::move(*edit));
    });
}

// Leaves group_click_pending_ and deferred_press_ alone: a click on a group is often released
// before its answer comes, and answer_press still needs both then.
void TimelineLaneArea::reset_press()
{
    press_state_ = {};
    current_state_ = {};
    press_pending_ = false;
}

void TimelineLaneArea::on_selection()
{
    if (hover_state_.type == interaction_type::none || !bound())
        return;
    // The pointer has not moved, but what lies under it can mean something else with another
    // selection. The press record is left as it is; answer_press deals with that one.
    hover_state_ = classify(hover_state_.mouse, hover_state_.gesture);
    publish_hovered_pick();
    update_cursor();
}

void TimelineLaneArea::on_view()
{
    if (current_state_.type == interaction_type::none || !input_ready())
        return;
    // A scroll during a drag changes the time under a resting pointer: held at x = 300, the pixel
    // stays and its time does not. Classifying again lets the drag follow without a mouse move.
    current_state_ = classify(current_state_.mouse, current_state_.gesture);
    if (press_pending_)
        return;
    lane_input::interact_move(context, press_state_, current_state_);
    update_selected_area();
}

void TimelineLaneArea::changeRegionGroup(int group)
{
    guarded("changeRegionGroup", [&] {
        if (group < 0 || group > 512) // groups are 1 to 512; 0 is none
            refuse_argument("group", group);
        if (!bound())
            return;
        // Uses the selection recorded with the click that asked for the group, not the present
        // one, so a change in between does not redirect the edit.
        lane_input::change_group(context, group, group_click_state_.editor.selection);
    });
}

// --- input

namespace {

// Runs a handler; what it throws is logged under the handler's name and
// ends the press, so no half-formed gesture drags on.
template<typename Fn>
void lane_area_handle(std::string_view name, Fn&& fn, std::function<void()> const& on_error)
{
    try {
        fn();
    } catch (...) {
        log_boundary_error(name);
        on_error();
    }
}

lane_input::mouse_state lane_area_mouse(QPointF const& p, int buttons, int modifiers)
{
    return { p.x(), p.y(), buttons, modifiers };
}

} // namespace

void TimelineLaneArea::keyPressEvent(QKeyEvent* event)
{
    lane_area_handle(
      "keyPressEvent", [&] { on_modifiers(event); }, [this] { reset_press(); });
    // Ignored after use, so that the key still reaches the parent items and shortcuts keep
    // working.
    event->ignore();
}

void TimelineLaneArea::keyReleaseEvent(QKeyEvent* event)
{
    // Both events matter only for the modifiers they carry, so pressing and releasing a modifier
    // run the same code.
    keyPressEvent(event);
}

void TimelineLaneArea::mousePressEvent(QMouseEvent* event)
{
    lane_area_handle(
      "mousePressEvent", [&] { on_press(event); }, [this] { reset_press(); });
}

void TimelineLaneArea::mouseMoveEvent(QMouseEvent* event)
{
    lane_area_handle(
      "mouseMoveEvent", [&] { on_move(event); }, [this] { reset_press(); });
}

void TimelineLaneArea::mouseReleaseEvent(QMouseEvent* event)
{
    lane_area_handle(
      "mouseReleaseEvent", [&] { on_release(event); }, [this] { reset_press(); });
}

void TimelineLaneArea::hoverEnterEvent(QHoverEvent* event)
{
    // A pointer that comes in over a region shows at once what a press there
    // would do, not only after its next move.
    hoverMoveEvent(event);
    event->ignore();
}

void TimelineLaneArea::hoverMoveEvent(QHoverEvent* event)
{
    lane_area_handle(
      "hoverMoveEvent", [&] { on_hover_move(event); }, [this] { reset_press(); });
}

void TimelineLaneArea::hoverLeaveEvent(QHoverEvent* event)
{
    lane_area_handle(
      "hoverLeaveEvent",
      [&] {
          // Must come before the reset, which clears the track id. The lane reads the hover state
          // when it paints, later, and then finds it empty.
          update_lane(hover_state_.pick.track_id);
          hover_state_ = {};
          hovered_pick.set(model::timeline_pick{});
          unsetCursor();
          setShowBeatLineMarker(false);
          // Comes last, when the hover is gone, so that split_now answers for an area without a
          // pointer.
          update_can_split();
      },
      [this] { reset_press(); });
    event->ignore();
}

void TimelineLaneArea::on_hover_move(QHoverEvent* event)
{
    // An event that reports no movement is taken and dropped, which spares a classification and
    // the lane repaints.
    if (event->position() == event->oldPosF()) {
        event->accept();
        return;
    }
    event->ignore();
    if (!input_ready())
        return;
    auto const p = event->position();
    Q_EMIT mousePositionChanged(p.x(), p.y());
    // Saved before the state is overwritten; the tests below need them to find the lanes whose
    // look changes.
    auto const old_type = hover_state_.type;
    auto const old_track = hover_state_.pick.track_id;
    auto const old_region = hover_state_.pick.region_id;
    // Classified with no buttons and an empty gesture, since a hover belongs to no drag.
    hover_state_ = classify(lane_area_mouse(p, 0, static_cast<int>(event->modifiers())), {});
    publish_hovered_pick();
    setShowBeatLineMarker(hover_state_.type == interaction_type::select_time);
    update_cursor();
    auto const& now = hover_state_.pick;
    if (now.track_id != old_track)
        update_lane(old_track);
    // From track A to track B both lanes repaint, A by the test above and B by this one. From one
    // region to another on the same track it is one repaint, and a move within one region causes
    // none.
    if (hover_state_.type != old_type || now.track_id != old_track || now.region_id != old_region)
        update_lane(now.track_id);
    update_can_split();
}

void TimelineLaneArea::on_press(QMouseEvent* event)
{
    if (!input_ready()) {
        // An ignored press goes on to the items below, and Qt sends this area no moves or release
        // for it.
        event->ignore();
        return;
    }
    event->accept();
    forceActiveFocus(Qt::MouseFocusReason);
    auto const p = event->position();
    Q_EMIT mousePositionChanged(p.x(), p.y());
    setIsMousePressed(true);
    // One id for the whole press. on_move, on_view and on_modifiers pass it on, so the steps of a
    // drag can be recognised as belonging together.
    auto const gesture = model::gesture_id::generate(gesture_random);
    press_state_ = classify(
      lane_area_mouse(p, static_cast<int>(event->buttons()), static_cast<int>(event->modifiers())),
      gesture);
    // Starts equal to the press, so a release without a move measures a distance of zero and
    // counts as a click.
    current_state_ = press_state_;
    setPressInteractionType(lane_area_type_name(press_state_.type));
    publish_hovered_pick();
    setShowBeatLineMarker(hover_state_.type == interaction_type::select_time);
    update_cursor();
    press_pending_ = false;
    auto applied = lane_input::interact_press(context, press_state_);
    press_pending_ = lane_area_defers(press_state_.type);
    group_click_pending_ = press_pending_;
    // A copy for the answer, as a release in the meantime clears press_state_.
    deferred_press_ = press_state_;
    // Counted for every press, deferred or not. If press 7 is still waiting when press 8 begins,
    // its answer compares 7 with 8 and gives up.
    auto const press = ++press_count_;
    if (!press_pending_)
        return;
    update();
    // Answered where the store completes the dispatch, right after its
    // commit; a later press makes this answer stale.
    applied.then([self = QPointer<TimelineLaneArea>{ this }, press] {
        // The area may be destroyed before the store answers, in which case the QPointer is null.
        if (!self || self->press_count_ != press)
            return;
        lane_area_handle(
          "answer_press", [&] { self->answer_press(); }, [&] { self->reset_press(); });
    });
}

void TimelineLaneArea::on_move(QMouseEvent* event)
{
    if (!input_ready())
        return;
    auto const p = event->position();
    Q_EMIT mousePositionChanged(p.x(), p.y());
    // Updated even while the press waits for its answer, so on_view and on_modifiers work from the
    // latest position. The steps that send edits come after the pending test.
    current_state_ = classify(
      lane_area_mouse(p, static_cast<int>(event->buttons()), static_cast<int>(event->modifiers())),
      press_state_.gesture);
    update_cursor();
    if (press_pending_)
        return;
    lane_input::interact_move(context, press_state_, current_state_);
    update_selected_area();
}

void TimelineLaneArea::on_release(QMouseEvent*)
{
    // References to the live members, so the click has to be judged and sent before reset_press
    // empties them. The event itself is not read: the last classified position is where the
    // release is taken to be.
    auto const& p = press_state_;
    auto const& c = current_state_;
    // A click that neither moved nor changed the selection on empty lane
    // space places the cursor.
    auto const click =
      p.type == interaction_type::select_regions && p.editor.selection == c.editor.selection &&
      std::abs(p.mouse.x - c.mouse.x) < 4.0 && std::abs(p.mouse.y - c.mouse.y) < 4.0;
    // With a press at (100, 50), a last position of (103, 52) is a click, while (104, 50) is not,
    // since 4 is not below 4.
    if (click && bound())
        lane_input::interact_click(context, p, (c.mouse.modifiers & Qt::ControlModifier) != 0);
    // Comes before the next lines because the pick and the cursor both look at press_state_ and
    // should now fall back to the hover.
    reset_press();
    publish_hovered_pick();
    setShowBeatLineMarker(hover_state_.type == interaction_type::select_time);
    update_cursor();
    setSelectedArea({ 0.0, 0.0, 0.0, 0.0 });
    setIsMousePressed(false);
    setPressInteractionType(lane_area_type_name(interaction_type::none));
    if (bound())
        lane_input::interact_release(context);
}

void TimelineLaneArea::on_modifiers(QKeyEvent* event)
{
    auto const modifiers = static_cast<int>(event->modifiers());
    // Without a drag there is nothing to change, and key repeats with the same modifiers stop here
    // as well.
    if (modifiers == current_state_.mouse.modifiers ||
        current_state_.type == interaction_type::none || !input_ready())
        return;
    auto m = current_state_.mouse;
    m.modifiers = modifiers;
    // The same position under other modifiers may mean another action, so the drag takes a step
    // without the pointer moving.
    current_state_ = classify(m, current_state_.gesture);
    if (press_pending_)
        return;
    lane_input::interact_move(context, press_state_, current_state_);
    update_selected_area();
    update();
}

void TimelineLaneArea::answer_press()
{
    // Both flags are taken and cleared before anything can return, so no later move finds the
    // press still waiting. held is false when the button was released first, because reset_press
    // cleared that flag.
    auto const held = std::exchange(press_pending_, false);
    auto const group_click = std::exchange(group_click_pending_, false);
    if ((!held && !group_click) || !input_ready())
        return;
    // A press still held drags on from its new class; one already released
    // can only have been a group click.
    if (held)
        press_state_ = classify(press_state_.mouse, press_state_.gesture);
    auto const click =
      held ? press_state_ : classify(deferred_press_.mouse, deferred_press_.gesture);
    if (click.type != interaction_type::change_region_group)
        return;
    // Stored before either branch, since changeRegionGroup takes the selection from it, now for
    // the right button or later for a number that is chosen.
    group_click_state_ = click;
    // The buttons were recorded at the press, so this holds after the release too. The right
    // button clears the group at once, without the signal.
    if ((click.mouse.buttons & Qt::RightButton) != 0) {
        changeRegionGroup(0);
        return;
    }
    // Both lists are set before the signal, so whoever handles it reads the numbers that belong to
    // this click.
    setAllGroupNumbers(lane_input::all_group_numbers(click));
    setSelectedGroupNumbers(lane_input::selected_group_numbers(click));
    Q_EMIT regionGroupClicked(
      click.group_x, click.group_y, static_cast<int>(click.pick.track_index));
}

// --- setters

// --- setters

template<typename V, typename... Args>
void TimelineLaneArea::set_value(V& member,
                                 std::type_identity_t<V> v,
                                 void (TimelineLaneArea::*changed)(Args...))
{
    // The change signals of model, editor and theme rebind inside the signal,
    // before the frame is asked for.
    if (paint::assign_property(*this, member, std::move(v), changed))
        request_repaint();
}

void TimelineLaneArea::setModel(Arrangement* v)
{
    if (paint::assign_property(*this, model_, v, &TimelineLaneArea::modelChanged))
        request_repaint();
}
void TimelineLaneArea::setEditor(Editor* v)
{
    if (paint::assign_property(*this, editor_, v, &TimelineLaneArea::editorChanged))
        request_repaint();
}
// The lanes turn this into a file name with toLocalFile, which yields an empty string for a URL
// that is not a local file.
void TimelineLaneArea::setFontPath(QUrl v)
{
    set_value(font_path_, std::move(v), &TimelineLaneArea::fontPathChanged);
}
void TimelineLaneArea::setBoldFontPath(QUrl v)
{
    set_value(bold_font_path_, std::move(v), &TimelineLaneArea::boldFontPathChanged);
}
void TimelineLaneArea::setFontPixelSize(double v)
{
    set_value(font_pixel_size_, std::move(v), &TimelineLaneArea::fontPixelSizeChanged);
}
void TimelineLaneArea::setGridPixelSize(double v)
{
    set_value(grid_pixel_size_, std::move(v), &TimelineLaneArea::gridPixelSizeChanged);
}
// Lanes convert the list each time they paint, so no converted copy has to be kept up to date
// here.
void TimelineLaneArea::setGroupColors(QVariantList v)
{
    set_value(group_colors_, std::move(v), &TimelineLaneArea::groupColorsChanged);
}
void TimelineLaneArea::setAllGroupNumbers(QStringList v)
{
    set_value(all_group_numbers_, std::move(v), &TimelineLaneArea::allGroupNumbersChanged);
}
void TimelineLaneArea::setSelectedGroupNumbers(QStringList v)
{
    set_value(
      selected_group_numbers_, std::move(v), &TimelineLaneArea::selectedGroupNumbersChanged);
}
// The change signal runs load_dots_image, so the name must match an image in the resources for the
// pattern to load.
void TimelineLaneArea::setThemeName(QString v)
{
    set_value(theme_name_, std::move(v), &TimelineLaneArea::themeNameChanged);
}
void TimelineLaneArea::setTimeSelectionColor(QColor v)
{
    set_value(time_selection_color_, std::move(v), &TimelineLaneArea::timeSelectionColorChanged);
}
void TimelineLaneArea::setRegionBgColor(QColor v)
{
    set_value(region_bg_color_, std::move(v), &TimelineLaneArea::regionBgColorChanged);
}
void TimelineLaneArea::setRegionHighlightColor(QColor v)
{
    set_value(
      region_highlight_color_, std::move(v), &TimelineLaneArea::regionHighlightColorChanged);
}
void TimelineLaneArea::setRegionRecordColor(QColor v)
{
    set_value(region_record_color_, std::move(v), &TimelineLaneArea::regionRecordColorChanged);
}
void TimelineLaneArea::setRegionSelectedColor(QColor v)
{
    set_value(region_selected_color_, std::move(v), &TimelineLaneArea::regionSelectedColorChanged);
}
void TimelineLaneArea::setRegionWaveformColor(QColor v)
{
    set_value(region_waveform_color_, std::move(v), &TimelineLaneArea::regionWaveformColorChanged);
}
void TimelineLaneArea::setRegionProbabilityColor(QColor v)
{
    set_value(
      region_probability_color_, std::move(v), &TimelineLaneArea::regionProbabilityColorChanged);
}
void TimelineLaneArea::setRegionGainColor(QColor v)
{
    set_value(region_gain_color_, std::move(v), &TimelineLaneArea::regionGainColorChanged);
}
void TimelineLaneArea::setRegionMarkerColor(QColor v)
{
    set_value(region_marker_color_, std::move(v), &TimelineLaneArea::regionMarkerColorChanged);
}
void TimelineLaneArea::setRegionSnapColor(QColor v)
{
    set_value(region_snap_color_, std::move(v), &TimelineLaneArea::regionSnapColorChanged);
}
// Recomputed from the press and current records on each drag step, and set to an all-zero
// rectangle by on_release.
void TimelineLaneArea::setSelectedArea(QRectF v)
{
    set_value(selected_area_, std::move(v), &TimelineLaneArea::selectedAreaChanged);
}
// Driven by the hover class select_time, also in the press and release handlers, so it is the
// hover that decides and not the press.
void TimelineLaneArea::setShowBeatLineMarker(bool v)
{
    set_value(show_beat_line_marker_, std::move(v), &TimelineLaneArea::showBeatLineMarkerChanged);
}
void TimelineLaneArea::setIsMousePressed(bool v)
{
    set_value(is_mouse_pressed_, std::move(v), &TimelineLaneArea::isMousePressedChanged);
}
// Gets the text form of the interaction type; between presses it is the name of the type none, not
// an empty string.
void TimelineLaneArea::setPressInteractionType(QString v)
{
    set_value(
      press_interaction_type_, std::move(v), &TimelineLaneArea::pressInteractionTypeChanged);
}

} // namespace zan::qml
