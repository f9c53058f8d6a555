/*
 * Checks what timeline lanes paint by handing them a recording painter and reading its calls back.
 * The fixture loads a small document into the store, ties one area to the arrangement and an
 * editor, and makes lanes that register with that area under a track id. A lane belongs to one of
 * two layers, the upper of which takes the selected and hovered regions. Helpers pick out regions,
 * waveform pieces and seams by colour and geometry. Two tests also grab a window's pixels. At 120
 * bpm and 100 px/s a beat is 50 px wide, which gives the expected positions.
 */
#include "lib/flux/commit.hpp"
#include "lib/paint/recording_painter.hpp"
#include "qml/editor_object.hpp"
#include "qml/player.hpp"
#include "qml/timeline/timeline_lane.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/qml/support/glide.hpp"
#include "tests/support/log_capture.hpp"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;

// The colours must stay distinct: the helpers below know a region, a waveform piece or a recording
// by its colour, so two equal ones would let a wrong drawing pass.
const QColor lane_bg{ 30, 30, 30 };
const QColor lane_selected{ 60, 200, 60 };
const QColor lane_waveform{ 10, 10, 200 };
const QColor lane_time_selection{ 128, 0, 128 };
const QColor lane_record{ 200, 0, 0 };

// Region ids and audio ids differ in their first word, so region n and its audio file n never
// share a uuid.
model::region_id lane_region_id(std::uint64_t n)
{
    return model::region_id{ util::uuid{ { 0x4e1u, n } } };
}

// The start is in beats but the length in seconds: lane_region(2, 4.0, 1.0) starts at beat 4,
// which is 2 s at 120 bpm, and ends at 3 s.
model::region lane_region(std::uint64_t n, double start_beats, double seconds)
{
    model::region r;
    r.id = lane_region_id(n);
    r.audio_id = model::audio_file_id{ util::uuid{ { 0xa0d1u, n } } };
    r.start_time = start_beats;
    r.duration_raw = seconds;
    return r;
}

// The small document with regions on track 1 of section 1 (16 beats, 8 s at
// 120 bpm): r1 from 0 to 1 s, r2 from 2 to 3 s, r3 starting 0.005 beat
// before the section's end.
model::arrangement lane_arrangement()
{
    // These containers are persistent: push_back, set and insert return a new value and leave the
    // old one alone. So each result is assigned back, from lane to section to arrangement; a
    // dropped result would lose the regions.
    auto a = test::small_arrangement();
    auto s = a.sections.at(test::sec(1));
    model::lane lane;
    lane = lane.push_back(lane_region(1, 0.0, 1.0));
    lane = lane.push_back(lane_region(2, 4.0, 1.0));
    lane = lane.push_back(lane_region(3, 15.995, 1.0));
    s.regions = s.regions.set(test::tid(1), lane);
    a.sections = a.sections.insert(s);
    return a;
}

// Names r2 both by position and by id. The two have to agree with lane_arrangement, where r2 is
// pushed second and so has region_index 1.
model::selection select_region_2()
{
    model::timeline_pick pick;
    pick.item_index = 0;
    pick.track_index = 0;
    pick.region_index = 1;
    pick.track_id = test::tid(1);
    pick.section_id = test::sec(1);
    pick.region_id = lane_region_id(2);
    model::region_selection s;
    s.regions = s.regions.insert(pick);
    return s;
}

// Selects beats 1 to 3 of section 1, which is 0.5 s to 1.5 s at 120 bpm: a range that starts
// halfway through r1 and stops before r2.
model::selection time_on_track(std::uint64_t track)
{
    model::time_selection t;
    t.tracks = t.tracks.insert(test::tid(track));
    t.start = model::time_pos{ test::sec(1), 0, 1.0 };
    t.end = model::time_pos{ test::sec(1), 0, 3.0 };
    return t;
}

// Lanes are made by the tests and owned there, while the area, the editor and the recorded calls
// live as long as the fixture.
class timeline_lanes : public test::arrangement_store
{
  protected:
    // May be called again within a test to swap the document. The editor and the area are kept, so
    // lanes made before the second call stay bound and paint the new state.
    void open_lanes(model::selection selection = model::empty_selection(),
                    model::arrangement arrangement = lane_arrangement())
    {
        model::document_t d;
        d.arrangement = std::move(arrangement);
        // The reset replaces the whole editor value, so the selection has to be put in after it.
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        d.editor.selection = std::move(selection);
        store().dispatch(model::test::composer_loaded(d, (work() / "song.zan").string()));
        settle();
        // Built on the first call only; a new editor on a later call would destroy the one that
        // existing lanes reach through the area.
        if (!editor_)
            editor_ = std::make_unique<Editor>(
              Editor::context_t{ store().get_context() },
              editor_reader(),
              arrangement_reader(),
              store().map([](model::composer_app const& a) { return a.status; }),
              store().map([](model::composer_app const& a) { return a.settings.ui.zoom; }));
        editor_->setPixelsPerS(100.0);
        editor_->setOffsetX(0.0);
        settle();
        // Lanes paint at the shown zoom and offset, which glide towards the set ones, so pixel
        // positions are exact only once the glide has landed. A failed ASSERT leaves open_lanes
        // alone; the test body still runs on.
        ASSERT_TRUE(test::glide_lands(*editor_));
        area.setGridPixelSize(5.0);
        area.setFontPixelSize(12.0);
        area.setFontPath(QUrl::fromLocalFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        area.setBoldFontPath(
          QUrl::fromLocalFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        area.setRegionBgColor(lane_bg);
        area.setRegionSelectedColor(lane_selected);
        area.setRegionWaveformColor(lane_waveform);
        area.setTimeSelectionColor(lane_time_selection);
        area.setRegionRecordColor(lane_record);
        area.setModel(&arr());
        area.setEditor(editor_.get());
    }

    // The height of 40 is relied on by regions_painted, which takes only rectangles as tall as the
    // lane. The width sets how much of the timeline is in view.
    std::unique_ptr<TimelineLane> make_lane(bool selected_layer,
                                            std::uint64_t track = 1,
                                            double width = 400)
    {
        auto lane = std::make_unique<TimelineLane>();
        lane->setSize({ width, 40 });
        lane->setPaintSelected(selected_layer);
        lane->setArea(&area);
        lane->setTrackId(test::text_of(test::tid(track)));
        return lane;
    }

    // The left edges of the region rectangles a frame draws.
    std::vector<double> regions_painted(TimelineLane& lane)
    {
        // Clearing first makes the recording hold this one frame, which piece_colors and direct
        // reads of painter then inspect.
        painter.clear();
        lane.paint(painter);
        std::vector<double> xs;
        const auto bg = paint::color::from_qcolor(lane_bg);
        const auto sel = paint::color::from_qcolor(lane_selected);
        for (const auto& c : painter.calls_of(operation::fill_rect)) {
            const auto& fill = std::get<paint::color>(c.state.fill);
            // Full height and a region fill together mark a region; the fill alone could match
            // some smaller rectangle. A selected region counts as well as a plain one.
            if (c.rect.y() == 0.0 && c.rect.height() == 40.0 && (fill == bg || fill == sel))
                xs.push_back(c.rect.x());
        }
        return xs;
    }
    // The colours of the waveform pieces of the last frame.
    std::vector<paint::color> piece_colors() const
    {
        // A waveform piece is known by its clip: its drawing is shifted to begin exactly at the
        // clip's left edge. Other strokes are passed over. Colours come in drawing order, from
        // whatever frame painter holds, so a lane must be painted first.
        std::vector<paint::color> out;
        for (const auto& c : painter.calls_of(operation::stroke))
            if (c.state.clip && c.state.transform.tx == c.state.clip->left())
                out.push_back(std::get<paint::color>(c.state.stroke));
        return out;
    }

    TimelineLaneArea area;
    std::unique_ptr<Editor> editor_;
    paint::recording_painter painter;
};

TEST_F(timeline_lanes, the_two_layers_split_selected_regions_from_the_others)
{
    open_lanes(select_region_2());
    auto below = make_lane(false);
    auto above = make_lane(true);
    EXPECT_EQ(regions_painted(*below), std::vector<double>{ 0.0 });
    EXPECT_EQ(regions_painted(*above), std::vector<double>{ 200.0 });
    // The painter still holds the upper lane's frame here, so its first filled rectangle is r2.
    EXPECT_EQ(std::get<paint::color>(painter.calls_of(operation::fill_rect)[0].state.fill),
              paint::color::from_qcolor(lane_selected));
    // Another track has nothing here.
    EXPECT_TRUE(regions_painted(*make_lane(false, 2)).empty());
}

TEST_F(timeline_lanes, only_regions_in_view_are_walked)
{
    open_lanes();
    struct row
    {
        const char* what;
        double offset;
        double width;
        std::vector<double> xs;
    };
    // An expected x is start in seconds times 100, less the offset: at offset 150, r2 gives 200 -
    // 150 = 50, and r1, ending at 100, is gone. In the last row r3 would be at 799.75 - 500 =
    // 299.75, well inside the view, so its absence is not due to scrolling.
    for (const auto& r : std::vector<row>{
           { "both in view", 0.0, 400.0, { 0.0, 200.0 } },
           { "r1 ends before the left edge", 150.0, 400.0, { 50.0 } },
           { "r2 starts after the right edge", 0.0, 150.0, { 0.0 } },
           { "r3, 0.005 beat before its section's end, is never drawn", 500.0, 400.0, {} },
         }) {
        editor_->setOffsetX(r.offset);
        settle();
        ASSERT_TRUE(test::glide_lands(*editor_));
        auto lane = make_lane(false, 1, r.width);
        EXPECT_EQ(regions_painted(*lane), r.xs) << r.what;
    }
}

TEST_F(timeline_lanes, a_time_selection_counts_on_its_own_tracks_only)
{
    const auto wave = paint::color::from_qcolor(lane_waveform);
    const auto ts = paint::color::from_qcolor(lane_time_selection);
    open_lanes(time_on_track(2));
    auto lane = make_lane(false);
    // Painted for the recording alone; piece_colors reads the frame. With the selection on track
    // 2, r1 and r2 give one plain piece each.
    regions_painted(*lane);
    EXPECT_EQ(piece_colors(), (std::vector<paint::color>{ wave, wave }));

    open_lanes(time_on_track(1));
    regions_painted(*lane);
    // 0.5 s to 1.5 s: r1's second half, r2 not at all.
    EXPECT_EQ(piece_colors(), (std::vector<paint::color>{ wave, ts, wave }));
}

TEST_F(timeline_lanes, a_region_that_begins_where_another_ends_shows_a_seam_there)
{
    // r1 from 0 to 1 s is followed at once by r4 to 1.5 s; r2 from 2 s
    // follows a gap. At 100 px/s the one seam is at 100 px, drawn with r4 on
    // whichever layer r4 is.
    auto a = lane_arrangement();
    auto s = a.sections.at(test::sec(1));
    auto lane = s.regions.at(test::tid(1));
    // Goes in at index 1 to keep the lane in order of start: r1 at beat 0, r4 at 2, r2 at 4.
    lane = lane.insert(1, lane_region(4, 2.0, 0.5));
    s.regions = s.regions.set(test::tid(1), lane);
    a.sections = a.sections.insert(s);
    // A seam is told from a region by its width of 1 px and its waveform colour.
    const auto seams = [&](TimelineLane& l) {
        painter.clear();
        l.paint(painter);
        std::vector<double> xs;
        for (const auto& c : painter.calls_of(operation::fill_rect))
            if (c.rect.width() == 1.0 &&
                std::get<paint::color>(c.state.fill) == paint::color::from_qcolor(lane_waveform))
                xs.push_back(c.rect.x());
        return xs;
    };
    open_lanes(model::empty_selection(), a);
    auto below = make_lane(false);
    auto above = make_lane(true);
    EXPECT_EQ(seams(*below), std::vector<double>{ 100.0 });
    EXPECT_TRUE(seams(*above).empty());

    model::timeline_pick pick;
    pick.track_id = test::tid(1);
    pick.section_id = test::sec(1);
    // r4 was inserted at index 1, so that is its position now; r2 has moved to 2.
    pick.region_index = 1;
    pick.region_id = lane_region_id(4);
    model::region_selection r4;
    r4.regions = r4.regions.insert(pick);
    // Selecting r4 moves the seam to the upper layer with it, although r1, the region it touches,
    // stays below.
    open_lanes(r4, a);
    EXPECT_TRUE(seams(*below).empty());
    EXPECT_EQ(seams(*above), std::vector<double>{ 100.0 });
}

TEST_F(timeline_lanes, registration_survives_rebinding_and_refuses_bad_ids)
{
    open_lanes();
    const auto t1 = test::tid(1);
    const auto t2 = test::tid(2);
    // Capturing starts before the lane exists, so a complaint from its very first registration
    // would be seen too.
    zan::test::log_capture log;
    auto lane = make_lane(false);
    EXPECT_EQ(area.lane_count(t1), 1u);

    // Taking the area away must free the lane's place; otherwise coming back would count it twice
    // or log a double registration.
    lane->setArea(nullptr);
    lane->setArea(&area);
    EXPECT_EQ(area.lane_count(t1), 1u);
    EXPECT_FALSE(log.contains("double registration"));

    lane->setTrackId(test::text_of(t2));
    EXPECT_EQ(area.lane_count(t1), 0u);
    EXPECT_EQ(area.lane_count(t2), 1u);

    // A bad id does not leave the lane on its former track: it loses its place under t2 and then
    // paints nothing at all.
    lane->setTrackId(QStringLiteral("not a track"));
    EXPECT_TRUE(log.contains("error on trackId: invalid uuid"));
    EXPECT_EQ(area.lane_count(t2), 0u);
    EXPECT_FALSE(lane->registered());
    EXPECT_TRUE(regions_painted(*lane).empty());
    EXPECT_TRUE(painter.calls().empty());

    lane->setTrackId(test::text_of(t1));
    EXPECT_EQ(area.lane_count(t1), 1u);
    // Two, not three: r3 is too close to the section's end to be drawn.
    EXPECT_EQ(regions_painted(*lane).size(), 2u);

    // The lane going releases its place.
    lane.reset();
    EXPECT_EQ(area.lane_count(t1), 0u);
}

TEST_F(timeline_lanes, an_area_without_editor_paints_nothing)
{
    open_lanes();
    // Declared before the lane, so it outlives the lane registered with it.
    TimelineLaneArea bare;
    bare.setModel(&arr());
    TimelineLane lane;
    lane.setSize({ 400, 40 });
    lane.setArea(&bare);
    lane.setTrackId(test::text_of(test::tid(1)));
    lane.paint(painter);
    EXPECT_TRUE(painter.calls().empty());
}

TEST_F(timeline_lanes, recordings_in_progress_show_on_both_layers_of_their_track)
{
    const model::audio_file_id take{ util::uuid{ { 0x7a4eu, 1 } } };
    // The take's audio as the recorder grows it, in the cache the lanes read.
    model::audio_cache cache;
    model::audio_cache_entry e;
    audio::recording_stereo_buffer rec;
    rec.left.sample_rate = rec.right.sample_rate = 100;
    // 100 samples at 100 Hz make one second of audio, more than the 0.5 s that the recording
    // regions show.
    for (int i = 0; i < 100; ++i) {
        rec.left.samples = rec.left.samples.push_back(0.5f);
        rec.right.samples = rec.right.samples.push_back(0.5f);
    }
    e.data = rec;
    cache.entries = cache.entries.set(take, e);
    // The arrangement has to be replaced before open_lanes, which hands arr() to the area; done
    // later, the area would keep an arrangement without this cache.
    arrangement_ = make_arrangement(flux::make_constant(cache));
    open_lanes();

    model::recording_region on_1;
    on_1.audio_id = take;
    on_1.tracks = on_1.tracks.insert(test::tid(1));
    on_1.start = 1.0;
    on_1.length = 0.5;
    auto on_3 = on_1;
    on_3.tracks = { test::tid(3) };
    // Same track and place as on_1, but its audio id has no entry in the cache.
    auto without_audio = on_1;
    without_audio.audio_id = model::audio_file_id{ util::uuid{ { 0x7a4eu, 2 } } };
    arr().player()->player.recorder.regions.set(
      persist::array<model::recording_region>{ on_1, on_3, without_audio });
    flux::commit(arr().player()->player.recorder.regions);

    const auto record = paint::color::from_qcolor(lane_record);
    // Nothing is selected, yet the recording appears on both layers. It is drawn after the lane's
    // own regions, hence back(): start 1.0 is in seconds and lands at 100 px.
    for (bool layer : { false, true }) {
        auto lane = make_lane(layer);
        const auto xs = regions_painted(*lane);
        ASSERT_FALSE(xs.empty()) << layer;
        EXPECT_EQ(xs.back(), 100.0) << layer;
        ASSERT_FALSE(piece_colors().empty());
        EXPECT_EQ(piece_colors().back(), record) << layer;
    }
    auto other = make_lane(false, 2);
    EXPECT_TRUE(regions_painted(*other).empty());
}

TEST_F(timeline_lanes, a_hovered_region_moves_up_with_a_dotted_outline)
{
    open_lanes();
    // The area hit-tests at the stored zoom, the lanes paint at the shown one.
    editor_->setPixelsPerS(100.0);
    settle();
    area.setSize({ 400, 400 });
    // x = 250 is 2.5 s, the middle of r2, which spans 200 to 300 px. The event is sent straight to
    // the area and handled before sendEvent returns, so the hover can be read at once.
    QHoverEvent move{ QEvent::HoverMove, QPointF(250, 20), QPointF(250, 20), QPointF(-1, -1) };
    QCoreApplication::sendEvent(&area, &move);
    ASSERT_EQ(area.hover_state().pick.region_id, lane_region_id(2));

    auto below = make_lane(false);
    auto above = make_lane(true);
    EXPECT_EQ(regions_painted(*below), std::vector<double>{ 0.0 });
    EXPECT_EQ(regions_painted(*above), std::vector<double>{ 200.0 });
    const auto outlines = painter.calls_of(operation::stroke_rect);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<paint::image_pattern>(outlines[0].state.stroke));

    // On screen the outline's dots alternate every 2 px down its left edge.
    QQuickWindow window;
    window.resize(400, 40);
    below->setParentItem(window.contentItem());
    above->setParentItem(window.contentItem());
    window.show();
    const QImage frame = window.grabWindow();
    ASSERT_FALSE(frame.isNull());
    // Equal at a distance of 4 and different at 2 means a pattern of period 4, that is, 2 px on
    // and 2 px off. The rows read, 4 to 15, keep clear of the lane's top and bottom edges.
    for (int y = 4; y < 12; ++y) {
        EXPECT_EQ(frame.pixelColor(200, y), frame.pixelColor(200, y + 4)) << y;
        EXPECT_NE(frame.pixelColor(200, y), frame.pixelColor(200, y + 2)) << y;
    }
    // The window was declared after the lanes and would go first, so they are released by hand
    // while it still exists. setParentItem sets only the visual parent; the unique_ptrs remain the
    // owners.
    above.reset();
    below.reset();
}

TEST_F(timeline_lanes, an_offscreen_frame_shows_the_selected_region)
{
    open_lanes(select_region_2());
    QQuickWindow window;
    window.resize(400, 40);
    auto below = make_lane(false);
    auto above = make_lane(true);
    below->setParentItem(window.contentItem());
    above->setParentItem(window.contentItem());
    window.show();
    const QImage frame = window.grabWindow();
    ASSERT_FALSE(frame.isNull());
    // Inside r2's rectangle, off its waveform's middle line.
    EXPECT_EQ(frame.pixelColor(205, 2).rgb(), lane_selected.rgb());
    // r1 is not selected, so this pixel comes from the lower lane, seen through the upper one
    // where that draws nothing.
    EXPECT_EQ(frame.pixelColor(5, 2).rgb(), lane_bg.rgb());
    above.reset();
    below.reset();
}

} // namespace
} // namespace zan::qml
