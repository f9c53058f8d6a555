/*
 * Paints one track of the timeline from the state of its TimelineLaneArea, and avoids the work
 * while the lane cannot be seen. Setting the area or the track id runs bind, which registers the
 * lane and listens to the area's updated signal. That signal either asks for a repaint or, out of
 * view, just marks the picture stale; check_view catches up when the lane or an ancestor moves.
 * updatePaintNode drops the picture of a hidden or empty lane and otherwise leads to paint, which
 * sets up a frame and draws regions, then recordings.
 */
#include "qml/timeline/timeline_lane.hpp"

#include "model/arrangement/region_queries.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/time_pos.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/lenses_object.hpp"
#include "qml/player.hpp"
#include "qml/timeline/region_painter.hpp"
#include "util/log.hpp"

#include <QSGNode>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <variant>

namespace zan::qml {

// Both signals lead to bind, so area and track id can be set in either order; bind waits until it
// has both. follow_ancestors is called here because a parent passed to the base constructor is
// reported while the itemChange of this class cannot be reached yet.
TimelineLane::TimelineLane(QQuickItem* parent)
  : paint::quick_item<TimelineLane>{ parent }
{
    setPixelAlignText(PixelAlignFull);
    connect(this, &TimelineLane::areaChanged, this, &TimelineLane::bind);
    connect(this, &TimelineLane::trackIdChanged, this, &TimelineLane::bind);
    follow_ancestors();
}

// The connections are cut by hand because Qt would drop them only in the QObject destructor, after
// the members their slots use are gone. The registration ends here too, since the area holds a
// bare pointer to the lane.
TimelineLane::~TimelineLane()
{
    disconnect(updated_connection_);
    for (const auto& c : ancestor_connections_)
        disconnect(c);
    registration_.reset();
}

// With no clipping ancestor the lane counts as visible. Otherwise the rectangles must truly
// overlap, as touching edges do not intersect: a lane mapped to y = 600 in a clipper 600 high is
// out, one at 599 is in. A lane of zero width or height is out as well.
bool TimelineLane::in_view() const
{
    const QQuickItem* clipper = parentItem();
    while (clipper && !clipper->clip())
        clipper = clipper->parentItem();
    if (!clipper)
        return true;
    return mapRectToItem(clipper, QRectF{ 0.0, 0.0, width(), height() })
      .intersects(QRectF{ 0.0, 0.0, clipper->width(), clipper->height() });
}

// Answers for the upper layer only; the lower one gets false at once. Where area, readers or track
// are missing it also says false and leaves the decision to paint. Each test mirrors something
// paint draws on this layer, so new content there needs a test here, or it will not show.
bool TimelineLane::layer_empty() const
{
    TimelineLaneArea* area = area_;
    if (!paint_selected_ || !area || !area->model() || !area->bound() || track_.is_nil())
        return false;
    const auto& hover = area->hover_state();
    if (hover.pick.track_id == track_ && !hover.pick.region_id.is_nil())
        return false;
    // A pick without its track may be on this one.
    if (const auto* regions = std::get_if<model::region_selection>(&area->selection_reader().get()))
        for (const auto& pick : regions->regions)
            if (pick.track_id == track_ || pick.track_id.is_nil())
                return false;
    const auto recordings = area->model()->player()->player.recorder.recording_regions().get();
    for (const auto& rec : recordings)
        if (rec.tracks.count(track_))
            return false;
    return true;
}

// Rebuilds the whole list, as a changed parent may replace the chain. The clipper itself is
// connected before the loop stops, because its size decides what is visible. The walk has to end
// at the same ancestor as the one in in_view.
void TimelineLane::follow_ancestors()
{
    for (const auto& c : ancestor_connections_)
        disconnect(c);
    ancestor_connections_.clear();
    for (QQuickItem* a = parentItem(); a; a = a->parentItem()) {
        for (auto signal : { &QQuickItem::xChanged,
                             &QQuickItem::yChanged,
                             &QQuickItem::widthChanged,
                             &QQuickItem::heightChanged })
            ancestor_connections_.push_back(connect(a, signal, this, &TimelineLane::check_view));
        if (a->clip())
            break;
    }
}

// Acts only when visibility and picture disagree. A lane that moves while it stays in view asks
// for nothing here, which keeps scrolling cheap.
void TimelineLane::check_view()
{
    const bool shown = in_view();
    if ((shown && stale_) || (!shown && has_node_))
        update();
}

void TimelineLane::itemChange(ItemChange change, const ItemChangeData& value)
{
    // An ancestor may get its own parent later, entering the scene with it.
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        follow_ancestors();
    paint::quick_item<TimelineLane>::itemChange(change, value);
}

// Covers the lane's own moves and sizes; those of the ancestors arrive through follow_ancestors.
void TimelineLane::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry)
{
    paint::quick_item<TimelineLane>::geometryChange(new_geometry, old_geometry);
    check_view();
}

QSGNode* TimelineLane::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    // Out of view the picture would be painted, held and uploaded for
    // nothing; all lanes of a large document repaint on every scroll. An
    // empty upper lane would be blended over the lower one on every frame.
    const bool shown = in_view();
    if (!shown || layer_empty()) {
        // Qt hands over the old node with the call, so it must be deleted when null is returned. A
        // visible but empty lane is not stale: the next updated signal repaints it. Clearing
        // has_node_ stops check_view from asking for the same removal again.
        delete old;
        stale_ = !shown;
        has_node_ = false;
        return nullptr;
    }
    stale_ = false;
    auto* node = paint::quick_item<TimelineLane>::updatePaintNode(old, data);
    has_node_ = node != nullptr;
    return node;
}

void TimelineLane::setArea(TimelineLaneArea* v)
{
    set_property(area_, v, &TimelineLane::areaChanged);
}

void TimelineLane::setTrackId(QString v)
{
    set_property(track_id_str_, v, &TimelineLane::trackIdChanged);
}

void TimelineLane::setPaintSelected(bool v)
{
    set_property(paint_selected_, v, &TimelineLane::paintSelectedChanged);
}

void TimelineLane::bind()
{
    // Comes first, because each pass through bind adds a connection; without this, one signal
    // would run the lambda several times.
    disconnect(updated_connection_);
    if (!area_ || track_id_str_.isEmpty())
        return;
    try {
        const auto track = id_from_text<model::track_id>(track_id_str_);
        // The same area and track keep their place: registering again would
        // be refused as a double registration.
        const bool kept =
          registration_ && registration_->area() == area_ && registration_->track() == track;
        if (!kept) {
            // Cleared before the new registration is tried, because that throws when the area
            // already holds the lane under this track. The catch below then finds no half-valid
            // track.
            registration_.reset();
            track_ = {};
            registration_.emplace(*area_, *this, track);
        }
        track_ = track;
    } catch (const std::exception& e) {
        // A malformed id leaves the lane out of every registry: it paints
        // nothing until a valid one comes.
        logging::error("error on trackId: {}", e.what());
        registration_.reset();
        track_ = {};
        return;
    }
    updated_connection_ = connect(area_, &TimelineLaneArea::updated, this, [this] {
        if (in_view())
            update();
        else
            stale_ = true;
    });
}

void TimelineLane::paint(paint::painter& p)
{
    TimelineLaneArea* area = area_;
    // The area's readers are bound only once both its objects are set.
    if (track_id_str_.isEmpty() || !area || !area->model() || !area->bound() || track_.is_nil() ||
        !registration_)
        return;
    Arrangement& arrangement = *area->model();

    // A. What every region of the frame shares.
    regular_font_.set_filename(area->fontPath().toLocalFile());
    bold_font_.set_filename(area->boldFontPath().toLocalFile());
    p.set_text_baseline(paint::text_baseline::top);
    p.set_font(regular_font_);

    // The frame lives for this one call and holds plain pointers to the audio cache and the peaks,
    // so it must not be kept beyond it.
    region_paint_frame f;
    f.width = width();
    f.height = height();
    f.em = area->em();
    f.font_pixel_size = area->fontPixelSize();
    f.regular = regular_font_;
    f.bold = bold_font_;
    const auto colour = [](const QColor& c) { return paint::color::from_qcolor(c); };
    f.waveform = colour(area->regionWaveformColor());
    f.highlight = colour(area->regionHighlightColor());
    f.background = colour(area->regionBgColor());
    f.selected = colour(area->regionSelectedColor());
    f.record = colour(area->regionRecordColor());
    f.probability = colour(area->regionProbabilityColor());
    f.gain = colour(area->regionGainColor());
    f.marker = colour(area->regionMarkerColor());
    f.snap = colour(area->regionSnapColor());
    f.time_selection = colour(area->timeSelectionColor());
    f.group_colors = region_group_colors(area->groupColors());

    const model::view_state& view = area->view_state_reader().get();
    const model::view_transform t{ view, model::view_port{ f.width, f.height, area->em(), 0.0 } };
    const double px = t.pixels_per_s();
    // Written as a negation so that a NaN scale fails too. Past this point the positions are
    // divided or multiplied by a usable scale.
    if (!(std::isfinite(px) && px > 0.0) || !std::isfinite(t.offset_x()))
        return;
    f.transform = t;
    f.edit_mode = view.edit_mode;
    f.waveform_zoom = view.waveform_zoom;
    const model::timeline_items& items = area->timeline_state_reader()->items;
    const model::timeline_choices& choices = area->timeline_choices_reader().get();
    const model::selection& selection = area->selection_reader().get();
    f.choices_current = area->choices_current_reader().get();
    const auto& hover = area->hover_state();
    const auto& press = area->press_state();
    f.hover_type = hover.type;
    f.press_type = press.type;
    if (!area->dots_pattern().is_null())
        f.dots = area->dots_pattern();
    const model::audio_cache& audio = area->audio_cache_reader().get();
    f.audio = &audio;
    f.peaks = &arrangement.peaks();

    // A time selection can run backwards, so the ends are ordered here: from 8 s to 5 s becomes 5
    // to 8. It shows just on the tracks it includes.
    if (const auto* ts = std::get_if<model::time_selection>(&selection);
        ts && ts->tracks.count(track_)) {
        const double a = ts->start.to_seconds(items);
        const double b = ts->end.to_seconds(items);
        f.selection_start = t.x_at(std::min(a, b));
        f.selection_end = t.x_at(std::max(a, b));
    }
    const auto* region_sel = std::get_if<model::region_selection>(&selection);
    const auto* snap = std::get_if<model::snap_region>(&view.last_snap.second);

    const double t0 = t.time_at(0.0);
    const double t1 = t.time_at(f.width);
    const bool no_press = press.type == lane_input::interaction_type::none;

    // B. The regions of the items in view. A region that starts on the pixel
    // where the one before it ends, as the two halves of a split do, gets a
    // seam.
    double previous_end_x = -std::numeric_limits<double>::infinity();
    auto item = model::timeline_item_at(items, t0, { .with_overhangs = true });
    for (; item != items.end() && item->start < t1; ++item) {
        const auto index = static_cast<std::uint64_t>(item - items.begin());
        const model::timeline_choice* choice = index < choices.size() ? &choices[index] : nullptr;
        const model::lane* lane = item->lanes.find(track_);
        if (!lane)
            continue;
        const double bpm = item->bpm;
        for (auto it = lane->begin(); it != lane->end(); ++it) {
            const model::region& region = *it;
            // Region times are in beats within the item. With an item at 10 s, 120 bpm and a
            // start_time of 4, the region starts at 10 + 4 / 120 * 60 = 12 s.
            const double start = item->start + region.start_time / bpm * 60.0;
            // Leaving the loop, instead of skipping one region, relies on the lane being ordered
            // by start time.
            if (start > t1 || !model::region_starts_inside_section(start, item->end, bpm))
                break;
            const double end = start + model::region_duration(*lane, it, bpm) / bpm * 60.0;
            // Compared in whole pixels: an end at 100.4 and a start at 99.8 both round to 100 and
            // give a seam. This and previous_end_x come before the skips below, so regions out of
            // view or on the other layer still count as neighbours. The initial minus infinity
            // keeps the first region without one.
            const bool seam = std::round(previous_end_x) >= std::round(t.x_at(start));
            previous_end_x = t.x_at(end);
            if (end <= t0)
                continue;
            region_flags flags;
            flags.seam = seam;
            flags.chosen = choice && choice->regions.count(region.id);
            flags.hovered =
              no_press && hover.pick.region_id == region.id && hover.pick.item_index == index;
            // Selection and hover match the region id together with the item index, since a
            // section can occur in several items. The snap target is matched by id alone, so it is
            // marked in each occurrence.
            flags.selected =
              region_sel && region_sel->regions.find({ region.id, index }) != nullptr;
            flags.snap_target = snap && snap->region_id == region.id;
            // Splits the work of the two stacked lanes: a region is drawn by the one whose
            // paintSelected equals its state, so it shows up once.
            if (paint_selected_ != (flags.selected || flags.hovered))
                continue;
            paint_region(p, f, region, t.x_at(start), t.x_at(end), flags);
        }
    }

    // C. Recordings in progress, on both layers.
    const auto recordings = arrangement.player()->player.recorder.recording_regions().get();
    for (const auto& rec : recordings) {
        if (!(rec.start < t1) || !rec.tracks.count(track_) ||
            !model::find_recording_audio(audio, rec.audio_id) ||
            model::timeline_item_at(items, rec.start) == items.end())
            continue;
        // A temporary region stands for the recording, so that paint_region can draw it like the
        // others, at full probability and unchanged gain. It is skipped above while its audio is
        // not in the cache or its start lies in no item.
        model::region r;
        r.audio_id = rec.audio_id;
        r.probability = 100.0f;
        r.buffer_start = rec.offset;
        r.gain = 1.0f;
        paint_region(
          p, f, r, t.x_at(rec.start), t.x_at(rec.start + rec.length), { .recording = true });
    }
}

} // namespace zan::qml
