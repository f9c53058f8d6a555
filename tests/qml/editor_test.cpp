/*
 * Drives the Editor object over the composer's real store and checks both sides of it: what its
 * properties and signals show, and which actions reach the reducer. A test opens a generated
 * document, calls a setter or a command, lets settle() carry the queued actions through the store
 * and then compares the editor with the store's visible state. To see what one step dispatched, it
 * notes the size of the shared list of reduced actions beforehand and looks at the entries from
 * there on. Writes show on the editor before settle(), and refused input is told by a log text and
 * by that list not growing.
 */
#include "model/app/status.hpp"
#include "osc_api/service.hpp"
#include "qml/editor_object.hpp"
#include "tests/qml/editor_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QSignalSpy>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zan::qml {
namespace {

// Adds filters over the recorded actions. Both take the index to start from, so that what opening
// the document sent stays out of the comparison.
class qml_editor : public test::editor_store
{
  protected:
    // The views dispatched from `first` on.
    std::vector<model::view_state> sent_views(std::size_t first)
    {
        std::vector<model::view_state> out;
        // View changes travel as editor actions inside history actions, which editor_actions() has
        // already unwrapped. The target view is kept, and other editor actions are passed over.
        for (auto const& a : editor_actions(first))
            if (auto const* v = std::get_if<model::change_view_action>(&a))
                out.push_back(v->to);
        return out;
    }
    std::vector<model::status_action> sent_status(std::size_t first)
    {
        std::vector<model::status_action> out;
        // Status actions are not wrapped in the history, so they are looked for directly among the
        // recorded actions.
        for (auto i = first; i < sent.size(); ++i)
            if (auto const* s = std::get_if<model::status_action>(&sent[i]))
                out.push_back(*s);
        return out;
    }
};

TEST_F(qml_editor, track_height_reads_doubled_within_its_limits)
{
    // The store holds em and the property reads twice that, limited to 6 through 48: 11 em reads
    // 22, 2.5 em would read 5 and is lifted to 6, and 30 em would read 60 and is held at 48.
    for (auto [em, shown_g] : { std::pair{ 11.0, 22.0 }, { 2.5, 6.0 }, { 30.0, 48.0 } }) {
        auto d = test::editor_document(1, 1);
        d.editor.view.track_height_em = em;
        open(d);
        EXPECT_EQ(editor().trackHeightG(), shown_g) << em;
    }
    // A write is halved and limited before it is stored: 100 would be 50 em and becomes 24, 5
    // would be 2.5 em and becomes 3.
    for (auto [written, em, read] : { std::tuple{ 100.0, 24.0, 48.0 }, { 5.0, 3.0, 6.0 } }) {
        editor().setTrackHeightG(written);
        // Read before settle(), so the limits already hold for the value shown at once, not just
        // for the one that comes back from the store.
        EXPECT_EQ(editor().trackHeightG(), read);
        settle();
        EXPECT_EQ(shown().view.track_height_em, em) << written;
    }
    EXPECT_EQ(editor().minTrackHeightG(), 6.0);
    EXPECT_EQ(editor().maxTrackHeightG(), 48.0);
    EXPECT_EQ(editor().defaultTrackHeightG(), 22.0);
}

TEST_F(qml_editor, grid_length_in_beats_follows_the_arrangement_signature)
{
    struct row
    {
        model::signature signature;
        model::grid grid;
        double beats;
    };
    // A length is the beat unit over the division times the ratio: in 4/4 an eighth at 3:2 is 4 /
    // 8 x 3 / 2 = 0.75 beats. Division 1 means the whole bar, so 6/8 gives 6 beats and not 8, and
    // division 0 means no grid and has length 0.
    for (auto const& r : std::initializer_list<row>{
           { { 4, 4 }, { 4, {} }, 1.0 },
           { { 4, 4 }, { 8, {} }, 0.5 },
           { { 4, 4 }, { 8, { 3, 2 } }, 0.75 },
           { { 4, 4 }, { 1, {} }, 4.0 },
           { { 4, 4 }, { 0, {} }, 0.0 },
           { { 6, 8 }, { 8, {} }, 1.0 },
           { { 6, 8 }, { 1, {} }, 6.0 },
         }) {
        auto d = test::editor_document(1, 1);
        d.arrangement.signature = r.signature;
        open(d);
        editor().setGrid(Grid{ r.grid });
        EXPECT_EQ(editor().gridB(), r.beats)
          << r.signature.beats_per_bar << "/" << r.signature.beat_unit << " " << r.grid.div;
        settle();
        // The store keeps the grid as it was written; the length in beats is worked out from it
        // and the signature.
        EXPECT_EQ(shown().view.grid_division, r.grid);
    }
}

TEST_F(qml_editor, view_writes_show_at_once_and_each_dispatches_what_it_changed)
{
    open(test::editor_document(2, 2));
    QSignalSpy x{ &editor(), &Editor::offsetXChanged };
    QSignalSpy y{ &editor(), &Editor::offsetYChanged };
    QSignalSpy snap{ &editor(), &Editor::lastSnapChanged };
    auto const first = sent.size();
    editor().setOffsetX(120.0);
    editor().setOffsetY(40.0);
    EXPECT_EQ(editor().offsetX(), 120.0);
    EXPECT_EQ(editor().offsetY(), 40.0);
    EXPECT_EQ(x.count(), 1);
    EXPECT_EQ(y.count(), 1);
    // The snap point signals with both view writes although it did not change, while the offsets
    // signal just for their own change.
    EXPECT_EQ(snap.count(), 2);
    settle();
    auto const views = sent_views(first);
    ASSERT_EQ(views.size(), 2u);
    // An action carries the whole view. The first one still has the old vertical offset, and the
    // second one contains the first write as well.
    EXPECT_EQ(views[0].offset_x, 120.0);
    EXPECT_EQ(views[0].offset_y, 0.0);
    EXPECT_EQ(views[1].offset_x, 120.0);
    EXPECT_EQ(views[1].offset_y, 40.0);
    // The second write starts from the view the first one left, not from the store's view, which
    // had not moved yet. From the older view it would look as if it changed both offsets.
    auto const second = std::get<model::change_view_action>(editor_actions(first)[1]);
    EXPECT_EQ(second.from.offset_x, 120.0);
    EXPECT_EQ(second.from.offset_y, 0.0);
    // When the store catches up it brings the value already shown, so settling must not signal a
    // second time.
    EXPECT_EQ(x.count(), 1);

    // The same value again still reaches the store, quietly.
    editor().setOffsetX(120.0);
    settle();
    EXPECT_EQ(sent_views(first).size(), 3u);
    EXPECT_EQ(x.count(), 1);

    // Three writes to different fields in one frame: none may put back the old value of another.
    editor().setFollow(QStringLiteral("zoom"));
    editor().setWaveformZoom(2.5);
    editor().setPixelsPerS(80.0);
    settle();
    EXPECT_EQ(editor().follow(), QStringLiteral("zoom"));
    EXPECT_EQ(shown().view.follow, model::follow_mode::zoom);
    EXPECT_EQ(shown().view.waveform_zoom, 2.5);
    EXPECT_EQ(shown().view.pixels_per_s, 80.0);
}

TEST_F(qml_editor, writes_the_views_could_not_draw_are_refused)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    open(test::editor_document(1, 1));
    struct row
    {
        const char* property;
        QVariant value;
        const char* error;
    };
    // Three kinds of refusal: names that do not match exactly, case included; numbers that are not
    // finite; and a scale that is not positive, as zero pixels per second would leave no width to
    // draw in.
    for (auto const& r : std::initializer_list<row>{
           { "follow", QStringLiteral("Zoom"), "error on follow: unknown enum name" },
           { "editMode", QStringLiteral("gains"), "error on editMode: unknown enum name" },
           { "offsetX", nan, "error on offsetX: invalid offsetX: nan" },
           { "offsetY", -inf, "error on offsetY: invalid offsetY: -inf" },
           { "trackHeightG", nan, "error on trackHeightG: invalid trackHeightG: nan" },
           { "pixelsPerS", 0.0, "error on pixelsPerS: invalid pixelsPerS: 0" },
           { "pixelsPerS", -3.0, "error on pixelsPerS: invalid pixelsPerS: -3" },
           { "waveformZoom", inf, "error on waveformZoom: invalid waveformZoom: inf" },
           { "viewportWidth", nan, "error on viewportWidth: invalid viewportWidth: nan" },
           { "viewportHeight", inf, "error on viewportHeight: invalid viewportHeight: inf" },
         }) {
        SCOPED_TRACE(r.property);
        logs.clear();
        // Value, painted view and action count are taken before the write, because a refusal must
        // leave the three of them unchanged.
        auto const before = editor().property(r.property);
        auto const view = editor().animated_view().get();
        auto const first = sent.size();
        // Written by name through Qt's property system, so a refusal has to come from the setter
        // itself and be reported in the log.
        editor().setProperty(r.property, r.value);
        settle();
        EXPECT_TRUE(logs.contains(r.error)) << testing::PrintToString(logs.texts());
        EXPECT_EQ(editor().property(r.property), before);
        EXPECT_EQ(sent.size(), first);
        EXPECT_EQ(editor().animated_view().get(), view);
    }
}

TEST_F(qml_editor, edit_mode_switches_turn_the_mode_off_whichever_it_was)
{
    open(test::editor_document(1, 1));
    editor().setGainMode(true);
    settle();
    EXPECT_EQ(editor().editMode(), QStringLiteral("gain"));
    EXPECT_FALSE(editor().probabilityMode());
    // Probability mode is not the one that is on, yet switching it off ends gain mode too: the two
    // switches share one edit mode, and false means none.
    editor().setProbabilityMode(false);
    settle();
    EXPECT_EQ(shown().view.edit_mode, model::region_edit_mode::none);
    EXPECT_FALSE(editor().gainMode());
    editor().setEditMode(QStringLiteral("probability"));
    settle();
    EXPECT_TRUE(editor().probabilityMode());
    // The same the other way round, with gain switched off while probability is on.
    editor().setGainMode(false);
    settle();
    EXPECT_EQ(editor().editMode(), QStringLiteral("none"));
}

TEST_F(qml_editor, the_painted_view_glides_from_where_it_was_to_the_stored_view)
{
    auto d = test::editor_document(2, 2);
    d.editor.view.offset_x = 30.0;
    d.editor.view.pixels_per_s = 100.0;
    open(d);
    // Opening a document puts the painted view straight at the stored one, with no glide to wait
    // for.
    EXPECT_EQ(editor().animatedOffsetX(), 30.0);
    EXPECT_EQ(editor().animatedPixelsPerS(), 100.0);
    EXPECT_EQ(editor().animatedTrackHeightG(), 22.0);

    // Every step of the glide lies between the views, each nearer the
    // stored one, and the last is the stored view itself.
    std::vector<double> xs;
    QObject receiver; // gone before xs
    QObject::connect(
      &editor(), &Editor::animatedOffsetXChanged, &receiver, [&](double x) { xs.push_back(x); });
    // The change starts from the view in the store, so that fields not named here stay as they
    // are.
    auto view = shown().view;
    view.offset_x = 500.0;
    view.pixels_per_s = 200.0;
    view.track_height_em = 15.0;
    editor_do(model::update_view_action{ view });
    // The stored offset is already at its target while the painted one has not moved: two separate
    // values until the glide lands.
    EXPECT_EQ(editor().offsetX(), 500.0);
    EXPECT_EQ(editor().animatedOffsetX(), 30.0) << "the glide starts where the view was";
    // The whole view is compared, not just the offset, so scale and row height must have landed as
    // well.
    ASSERT_TRUE(test::run_qt_until([&] { return editor().animated_view().get() == shown().view; }))
      << editor().animatedOffsetX();
    ASSERT_GE(xs.size(), 2u) << "a glide, not a jump";
    // Strictly growing steps rule out an overshoot and a repeated signal for an unchanged value.
    for (std::size_t i = 1; i < xs.size(); ++i)
        EXPECT_GT(xs[i], xs[i - 1]);
    // The first signal is already past the start, as standing at 30 is no change.
    EXPECT_GT(xs.front(), 30.0);
    EXPECT_EQ(xs.back(), 500.0);
    EXPECT_EQ(editor().animatedTrackHeightG(), 30.0);
    // While a glide runs the two differ; once it has landed they must agree again.
    EXPECT_EQ(editor().shownView(), editor().storedView());

    // Only the glide moves the painted view: nothing outside can write it.
    auto const landed = editor().animated_view().get();
    for (auto const* name :
         { "animatedOffsetX", "animatedOffsetY", "animatedPixelsPerS", "animatedTrackHeightG" }) {
        SCOPED_TRACE(name);
        // setProperty() gives false for a property without a setter, which is how QML would be
        // turned away too.
        EXPECT_FALSE(editor().setProperty(name, 64.0));
    }
    settle();
    EXPECT_EQ(editor().animated_view().get(), landed);

    // The rest of the view still follows the model.
    editor().setWaveformZoom(3.0);
    // Read without settling: the waveform zoom has no glide and is in the painted view at once.
    EXPECT_EQ(editor().animated_view()->waveform_zoom, 3.0);
}

TEST_F(qml_editor, view_commands_move_the_stored_view_within_the_lanes)
{
    // Three items of 2 s, four tracks, lanes of 400 x 100 with an em of 10
    // (the interface zoomed to 62.5 %) and 20 px under the last row.
    open(test::editor_document(3, 4));
    editor().setViewportWidth(400.0);
    editor().setViewportHeight(100.0);
    // The zoom is a setting of the application and not of the view, so it goes to the store
    // directly and reaches the editor through the status of its settings.
    store().dispatch(model::change_zoom_action{ 0.625f });
    settle();
    ASSERT_EQ(editor().viewEm(), 10.0);
    editor().setViewBottomRoom(20.0);
    settle();
    // Waits out the glide. Commands that start from what is painted under the pointer would
    // otherwise work from some view on the way.
    auto const landed = [&] {
        return test::run_qt_until([&] { return editor().animated_view().get() == shown().view; });
    };
    // Rows of 11 em: 4 x 110 + 20 is 460, 360 past the lanes.
    EXPECT_EQ(editor().storedView().rowHeight(), 110.0);
    EXPECT_EQ(editor().storedView().contentHeight(), 460.0);

    // Far beyond the content: each offset stops where the last part of the content fills the
    // lanes, 460 - 100 = 360 down.
    editor().scrollTo(1e9, 1e9);
    settle();
    EXPECT_EQ(editor().offsetY(), 360.0);
    EXPECT_EQ(editor().offsetX(), editor().storedView().contentWidth() - 400.0);
    // Negative targets stop at the start of the timeline and at the first row.
    editor().scrollTo(-5.0, -5.0);
    settle();
    EXPECT_EQ(editor().offsetX(), 0.0);
    EXPECT_EQ(editor().offsetY(), 0.0);

    // A notch scrolls four em; shift turns it sideways.
    editor().wheel(0.0, 0.0, -120.0, Qt::NoModifier);
    editor().wheel(0.0, 0.0, -120.0, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(editor().offsetX(), 40.0);
    EXPECT_EQ(editor().offsetY(), 40.0);

    // Control zooms about the time shown under the pointer: (100 + 40) /
    // 320 s stays at 100 px as the scale doubles.
    ASSERT_TRUE(landed());
    // Four notches double the scale from 320 to 640. The time under the pointer is 140 / 320 =
    // 0.4375 s, which lies at 280 px afterwards, so the offset becomes 280 - 100 = 180.
    editor().wheel(100.0, 0.0, 480.0, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editor().pixelsPerS(), 640.0);
    EXPECT_EQ(editor().offsetX(), 180.0);
    // The zoom slider keeps the stored view's time at x, within the bounds.
    editor().zoomAbout(200.0, 5000.0);
    settle();
    EXPECT_EQ(editor().pixelsPerS(), 2000.0);
    EXPECT_EQ(editor().offsetX(), 987.5);

    // A drop lands at the time shown, never before the start, on the grid
    // (quarter notes at 120 bpm: every 0.5 s).
    ASSERT_TRUE(landed());
    // (987.5 + 212.5) / 2000 is 0.6 s, and the nearest quarter note lies at 0.5 s. The second
    // position would be about -2 s and is held at 0.
    EXPECT_EQ(editor().dropTimeS(212.5), 0.5);
    EXPECT_EQ(editor().dropTimeS(-5000.0), 0.0);
}

TEST_F(qml_editor, following_by_zoom_fits_each_item_once_per_play)
{
    open(test::editor_document(3, 4));
    editor().setViewportWidth(400.0);
    editor().setFollow(QStringLiteral("zoom"));
    settle();
    // Settles after each step, so that the next one starts from the scale and offset the store has
    // taken over.
    auto const follow = [&](double t, bool playing) {
        editor().followPlayhead(t, playing);
        settle();
    };
    auto const zoomed_out = [&] {
        editor().setPixelsPerS(50.0);
        settle();
    };
    struct row
    {
        double playhead_s;
        bool playing;
        bool zoom_out_before;
        double pixels_per_s, offset_x;
    };
    // The rows run in order, as each starts from what the one before left. An item of 2 s fits 400
    // px at 200 px per second, and the second item starts at 2 s, hence the offset 400.
    for (auto const& r : std::initializer_list<row>{
           { 1.0, true, false, 200.0, 0.0 },
           // The same item again keeps the zoom the user chose.
           { 1.5, true, true, 50.0, 0.0 },
           { 3.0, true, false, 200.0, 400.0 },
           { 3.0, false, true, 50.0, 400.0 },
           // Played again: the item is fitted anew.
           { 3.0, true, false, 200.0, 400.0 },
         }) {
        // Zooming out first makes a new fit visible: the scale returns to 200 if the item is
        // fitted and stays at 50 if not.
        if (r.zoom_out_before)
            zoomed_out();
        follow(r.playhead_s, r.playing);
        EXPECT_EQ(editor().pixelsPerS(), r.pixels_per_s) << r.playhead_s << " " << r.playing;
        EXPECT_EQ(editor().offsetX(), r.offset_x) << r.playhead_s << " " << r.playing;
    }

    // Following the head pages when it passes nine tenths of the lanes.
    editor().setFollow(QStringLiteral("head"));
    // At 5 s and 200 px per second the head is at 1000 px, 600 px into lanes that start at 400.
    // That is past 360, nine tenths of 400, so the view pages on and leaves the head 40 px from
    // the left edge.
    follow(5.0, true);
    EXPECT_EQ(editor().offsetX(), 5.0 * 200.0 - 40.0);
}

TEST_F(qml_editor, status_values_go_to_the_status_as_written)
{
    open(test::editor_document(1, 1));
    auto const first = sent.size();
    editor().setViewportWidth(640.0);
    // A negative height is finite and goes through as it is, while NaN and the infinities are
    // refused.
    editor().setViewportHeight(-2.0);
    editor().setDisableKeepSelectionInView(true);
    // Read before settle(), so the width shows at once like the view's values do.
    EXPECT_EQ(editor().viewportWidth(), 640.0);
    settle();
    // One status action for each of the three writes; none of them goes through the history.
    EXPECT_EQ(sent_status(first).size(), 3u);
    EXPECT_EQ(app().status.viewport_width, 640.0);
    EXPECT_EQ(app().status.viewport_height, -2.0);
    EXPECT_TRUE(app().status.disable_keep_selection_in_view);
    EXPECT_TRUE(editor().disableKeepSelectionInView());
}

TEST_F(qml_editor, timeline_and_selection_values_follow_the_store)
{
    // No sections at all: the timeline must read as an empty list.
    open(test::editor_document(0, 1));
    EXPECT_TRUE(editor().timeline().isEmpty());

    // The timeline plays the third section and then the first, so its ids can be told from the
    // plain section order.
    auto const d = test::editor_document(3, 1, { 2, 0 });
    open(d);
    auto const& order = d.arrangement.section_order;
    EXPECT_EQ(editor().timeline(),
              (QStringList{ QString::fromStdString(order[2].to_string()),
                            QString::fromStdString(order[0].to_string()) }));

    select(model::select_tracks_action{ model::track_set{ d.arrangement.track_order[0] } });
    // Tempo and signature signal at every selection change, equal or not.
    QSignalSpy bpm{ &editor(), &Editor::selectionBpmChanged };
    QSignalSpy signature{ &editor(), &Editor::selectionSignatureChanged };
    // The items select sections of the same tempo and signature, 120 bpm in 4/4, so the two
    // signals counted below come with equal values.
    select(model::select_timeline_item_action{ 1 });
    select(model::select_timeline_item_action{ 0 });
    EXPECT_EQ(bpm.count(), 2);
    EXPECT_EQ(signature.count(), 2);
    EXPECT_EQ(editor().selectionBpm().value(), 120.0);
    EXPECT_EQ(editor().selectionSignature().value().beatsPerBar(), 4);

    // Tempo and signature are changed in one frame and must both arrive; the lock follows in a
    // frame of its own and must keep the tempo of 90.
    editor().changeSelectionBpm(90.0);
    editor().changeSelectionSignature(3, 4);
    settle();
    editor().changeSelectionBpmLock(true);
    settle();
    EXPECT_EQ(editor().selectionBpm().value(), 90.0);
    EXPECT_EQ(editor().selectionSignature().value(), Signature({ 3, 4 }));
    EXPECT_TRUE(editor().selectionBpm().locked());

    // Values the sections could not play by are refused here, not by the store.
    logs.clear();
    // Taken after the accepted changes, so that the four calls below must add nothing to the
    // recorded actions.
    auto const first = sent.size();
    editor().changeSelectionBpm(0.0);
    editor().changeSelectionBpm(std::numeric_limits<double>::quiet_NaN());
    editor().changeSelectionSignature(0, 4);
    editor().changeSelectionSignature(3, -8);
    settle();
    EXPECT_EQ(sent.size(), first);
    EXPECT_TRUE(logs.contains("error on changeSelectionBpm: invalid v: 0"));
    EXPECT_TRUE(logs.contains("error on changeSelectionBpm: invalid v: nan"));
    EXPECT_TRUE(logs.contains("error on changeSelectionSignature: invalid beats_per_bar: 0"));
    EXPECT_TRUE(logs.contains("error on changeSelectionSignature: invalid beat_unit: -8"));
}

TEST_F(qml_editor, grid_commands_step_through_the_divisions)
{
    open(test::editor_document(1, 1));
    // Without a ratio the pair stays 0, 0, which stands for a plain division.
    auto grid = [](int div, int first = 0, int second = 0) {
        return model::grid{ div, { first, second } };
    };
    // The steps themselves are the grid's; the invokables pass them on.
    EXPECT_EQ(static_cast<model::grid>(editor().makeGrid(8, false, true)), grid(8, 2, 3));
    // The next finer step doubles the division and keeps the ratio of 3:2.
    EXPECT_EQ(static_cast<model::grid>(editor().increaseGridResolution(Grid{ grid(4, 3, 2) })),
              grid(8, 3, 2));
    // Going coarser from a half arrives at the whole bar, where the ratio of 2:3 is dropped.
    EXPECT_EQ(static_cast<model::grid>(editor().decreaseGridResolution(Grid{ grid(2, 2, 3) })),
              grid(1));

    struct normal
    {
        model::signature signature;
        model::grid given, expected;
    };
    // A grid that is not a plain step is brought to one. In 3/4 a half at 3:2 is 2 x 3 / 2 = 3
    // beats, which is the bar itself. Divisions 6, 12 and 100 go down to the powers of two 4, 8
    // and 64, and a whole bar loses its ratio.
    for (auto const& r : std::initializer_list<normal>{
           { { 3, 4 }, grid(2, 3, 2), grid(1) },
           { { 4, 4 }, grid(6), grid(4) },
           { { 4, 4 }, grid(12), grid(8) },
           { { 4, 4 }, grid(100), grid(64) },
           { { 4, 4 }, grid(1, 3, 2), grid(1) },
         }) {
        auto const made = editor().normalizeGrid(Signature{ r.signature }, Grid{ r.given });
        EXPECT_EQ(static_cast<model::grid>(made), r.expected) << r.given.div;
    }
}

TEST_F(qml_editor, snapping_reaches_regions_only_on_a_track_of_the_order)
{
    open(test::editor_document(2, 2));
    // No grid: only item edges and region edges can pull the time.
    editor().setGrid(Grid{ model::grid{ 0, {} } });
    settle();
    auto const first = sent.size();
    // Regions start every 2 beats (1 s); items end every 2 s.
    auto const on_track = editor().snapS(1.1, 0, false);
    EXPECT_EQ(on_track, 1.0);
    // Before the first track, just past the last of two, and far beyond: no regions are looked at,
    // so 1.1 is not pulled to 1.0, but item edges hold for any track and 1.9 still goes to 2.0.
    for (int track : { -1, 2, INT_MAX }) {
        EXPECT_NE(editor().snapS(1.1, track, false), 1.0) << track;
        EXPECT_EQ(editor().snapS(1.9, track, false), 2.0) << track;
    }
    settle();
    // With false as the last argument a snap is a mere question: it gives a time, dispatches
    // nothing and leaves the view alone.
    EXPECT_TRUE(editor_actions(first).empty());
    EXPECT_EQ(shown().view, editor().animated_view().get());

    // With true the point is also stored in the view as the last snap, along with what it snapped
    // to.
    editor().snapS(1.1, 0, true);
    settle();
    EXPECT_EQ(editor().lastSnap().type(), QStringLiteral("region"));
    EXPECT_EQ(editor().lastSnap().time(), 1.0);
    editor().setGrid(Grid{ model::grid{ 4, {} } });
    // A quarter note at 120 bpm lasts 0.5 s, so 0.6 goes to 0.5.
    EXPECT_EQ(editor().snapGridS(0.6, true), 0.5);
    settle();
    EXPECT_EQ(editor().lastSnap().type(), QStringLiteral("grid"));
    editor().clearSnapPoint();
    settle();
    EXPECT_EQ(editor().lastSnap().type(), QStringLiteral("none"));
    EXPECT_EQ(editor().lastSnap().time(), 0.0);

    logs.clear();
    auto const before = sent.size();
    // A time that is not finite comes back as it was given and no snap point is stored. NaN is
    // unequal even to itself, hence the test with isnan.
    EXPECT_TRUE(std::isnan(editor().snapS(std::numeric_limits<double>::quiet_NaN(), 0, true)));
    EXPECT_EQ(editor().snapGridS(-std::numeric_limits<double>::infinity(), true),
              -std::numeric_limits<double>::infinity());
    settle();
    EXPECT_EQ(sent.size(), before);
    EXPECT_TRUE(logs.contains("error on snapS: invalid time: nan"));
    EXPECT_TRUE(logs.contains("error on snapGridS: invalid time: -inf"));
}

TEST_F(qml_editor, snapping_on_an_empty_timeline_keeps_the_time)
{
    open(test::editor_document(0, 1));
    // With no item on the timeline there is nothing to snap to, not even a grid.
    EXPECT_EQ(editor().snapGridS(3.3, true), 3.3);
    EXPECT_EQ(editor().snapS(3.3, 0, false), 3.3);
    settle();
    EXPECT_EQ(editor().lastSnap().type(), QStringLiteral("none"));
    // The snap that was asked to record still leaves its time, under the type none.
    EXPECT_EQ(editor().lastSnap().time(), 3.3);
}

TEST_F(qml_editor, toggles_carry_the_pressed_track_or_nil_where_allowed)
{
    open(test::editor_document(1, 3));
    auto const a = arrangement().track_order[0];
    auto const a_text = QString::fromStdString(a.to_string());
    // The second track is selected while the first is the one pressed, so that selection and
    // pressed track can be told apart.
    select(model::select_tracks_action{ model::track_set{ arrangement().track_order[1] } });

    auto first = sent.size();
    // Neither call names a track: a missing argument and an empty text both stand for the nil id,
    // which these two commands allow.
    editor().toggleSoloSelection();
    editor().togglePremuteSelection(QString{});
    editor().toggleMuteAll(a_text);
    settle();
    auto actions = editor_actions(first);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(std::get<model::toggle_solo_selection_action>(actions[0]).pressed, model::track_id{});
    EXPECT_EQ(std::get<model::toggle_premute_selection_action>(actions[1]).pressed,
              model::track_id{});
    EXPECT_EQ(std::get<model::toggle_mute_all_action>(actions[2]).pressed, a);
    // Solo reaches the one selected track and mute all three. The premute toggle in between
    // touched neither set.
    EXPECT_EQ(shown().player.solo.size(), 1u);
    EXPECT_EQ(shown().player.mute.size(), 3u);

    editor().toggleSoloAll(a_text);
    editor().toggleMuteSelection(a_text);
    editor().togglePremuteAll(a_text);
    settle();
    // Counted from the same index as before: the three earlier actions and the three just sent.
    EXPECT_EQ(editor_actions(first).size(), 6u);

    struct row
    {
        const char* name;
        std::function<void(QString)> call;
    };
    // Commands given a text that is no id. The first four need a pressed track and so refuse an
    // empty text as well.
    for (auto const& r : std::initializer_list<row>{
           { "toggleMuteSelection", [this](QString t) { editor().toggleMuteSelection(t); } },
           { "toggleSoloAll", [this](QString t) { editor().toggleSoloAll(t); } },
           { "toggleMuteAll", [this](QString t) { editor().toggleMuteAll(t); } },
           { "togglePremuteAll", [this](QString t) { editor().togglePremuteAll(t); } },
           { "toggleSoloSelection", [this](QString t) { editor().toggleSoloSelection(t); } },
         }) {
        for (auto const& text : { QString{}, QStringLiteral("nope") }) {
            // An empty text is allowed for this command, as shown above, so it is tried with the
            // malformed one alone.
            if (text.isEmpty() && std::string{ r.name } == "toggleSoloSelection")
                continue;
            logs.clear();
            first = sent.size();
            r.call(text);
            settle();
            EXPECT_EQ(sent.size(), first) << r.name;
            EXPECT_TRUE(logs.contains(fmt::format("error on {}: invalid uuid", r.name))) << r.name;
        }
    }
}

// A header's switch with a scope: the track alone flips on and off; the
// selection and all tracks follow the pressed track.
TEST_F(qml_editor, scoped_switches_reach_the_track_the_selection_or_every_track)
{
    open(test::editor_document(1, 3));
    auto const order = arrangement().track_order;
    auto const a = order[0];
    auto const b = order[1];
    auto const a_text = QString::fromStdString(a.to_string());
    select(model::select_tracks_action{ model::track_set{ b } });
    using set_of = model::track_set model::playback_params::*;
    struct row
    {
        const char* name;
        void (Editor::*toggle)(int, QString);
        set_of set;
    };
    struct reach
    {
        int scope;
        // The sets expected after the first and after the second press.
        model::track_set first, second;
    };
    auto const all = model::track_set{ order[0], order[1], order[2] };
    for (auto const& r :
         { row{ "toggleMute", &Editor::toggleMute, &model::playback_params::mute },
           row{ "toggleSolo", &Editor::toggleSolo, &model::playback_params::solo },
           row{ "togglePremute", &Editor::togglePremute, &model::playback_params::premute } }) {
        // Scope 0 reaches the pressed track a, scope 1 the selection {b} together with a although
        // a is not selected, and scope 2 all three. The second press empties the set again, so
        // each scope starts from a clean one.
        for (auto const& c :
             { reach{ 0, { a }, {} }, reach{ 1, { a, b }, {} }, reach{ 2, all, {} } }) {
            SCOPED_TRACE(fmt::format("{} in scope {}", r.name, c.scope));
            (editor().*r.toggle)(c.scope, a_text);
            settle();
            EXPECT_EQ(shown().player.*r.set, c.first);
            (editor().*r.toggle)(c.scope, a_text);
            settle();
            EXPECT_EQ(shown().player.*r.set, c.second);
        }
        logs.clear();
        // Neither a scope past 2 nor a malformed id in a valid scope may dispatch, and each has an
        // error text of its own.
        auto const before = sent.size();
        (editor().*r.toggle)(3, a_text);
        (editor().*r.toggle)(0, QStringLiteral("nope"));
        settle();
        EXPECT_EQ(sent.size(), before);
        EXPECT_TRUE(logs.contains(fmt::format("error on {}: invalid scope: 3", r.name))) << r.name;
        EXPECT_TRUE(logs.contains(fmt::format("error on {}: invalid uuid", r.name))) << r.name;
    }
}

// A toggle, a snap point or a remote switch and a property write in one
// frame: the write's action is reduced after the other, which it must not
// undo, and the other must not undo the write.
TEST_F(qml_editor, a_property_write_keeps_what_other_actions_of_the_same_frame_changed)
{
    // The service's context is made from the same store, so its actions queue together with those
    // of the editor.
    auto const remote = [this](model::playback_params_action a) {
        // As the remote control dispatches its switches.
        osc_api::service::context_type{ store().get_context() }.dispatch(std::move(a));
    };
    struct row
    {
        const char* what;
        std::function<void(model::track_id const&, model::track_id const&)> first;
        std::function<void(model::track_id const&, model::track_id const&)> then;
        // Checks the store's editor once both actions are reduced: the effect of the first and of
        // the second have to be there together.
        std::function<void(model::editor const&, model::track_id const&, model::track_id const&)>
          both;
    };
    using id = model::track_id;
    auto text = [](id const& t) { return QString::fromStdString(t.to_string()); };
    for (auto const &r : std::initializer_list<row>{
           { "solo of all tracks, then the loop",
             [&](id const&a, id const&) { editor().toggleSoloAll(text(a)); },
             [&](id const&, id const&) { editor().playback()->setLoopEnabled(true); },
             [](model::editor const&e, id const&, id const&) {
                 EXPECT_EQ(e.player.solo.size(), 3u);
                 EXPECT_TRUE(e.player.loop_enabled);
             } },
           { "mute of the selection, then dynamic",
             [&](id const&, id const&b) { editor().toggleMuteSelection(text(b)); },
             [&](id const&, id const&) { editor().playback()->setDynamic(false); },
             [](model::editor const&e, id const&, id const&b) {
                 // The pressed track b is also the whole selection, so the mute set holds it
                 // alone.
                 EXPECT_EQ(e.player.mute, model::track_set{ b });
                 EXPECT_FALSE(e.player.dynamic);
             } },
           { "premute of all tracks, then another track's solo switch",
             [&](id const&a, id const&) { editor().togglePremuteAll(text(a)); },
             [&](id const&a, id const&) {
                 // The switch object belongs to the caller. The temporary unique_ptr deletes it at
                 // the end of the statement, after the write has been queued.
                 std::unique_ptr<BoolValue>
                 {
                     editor().playback()->solo(text(a))
                     } -> setValue(true);
             },
             [](model::editor const&e, id const&a, id const&) {
                 EXPECT_EQ(e.player.premute.size(), 3u);
                 // Solo has to hold the clicked track alone and must not take over the premute set
                 // filled just before.
                 EXPECT_EQ(e.player.solo, model::track_set{ a });
             } },
           { "a snap point, then an offset",
             [&](id const&, id const&) { editor().snapGridS(1.3, true); },
             [&](id const&, id const&) { editor().setOffsetX(7.0); },
             [](model::editor const&e, id const&, id const&) {
                 // The offset write carries a whole view, which must already contain the snap
                 // point set a moment earlier.
                 EXPECT_TRUE(std::holds_alternative<model::snap_grid>(e.view.last_snap.second));
                 EXPECT_EQ(e.view.offset_x, 7.0);
             } },
           { "a remote mute, then a click on another track's mute",
             [&](id const&a, id const&) {
                 remote(model::set_mute_action{ a, true });
             },
             [&](id const&, id const&b) {
                 std::unique_ptr<BoolValue>
                 {
                     editor().playback()->mute(text(b))
                     } -> setValue(true);
             },
             [](model::editor const&e, id const&a, id const&b) {
                 // Both changes touch the same set. A click that sent the set as it looked before
                 // the remote mute would leave b alone in it.
                 EXPECT_EQ(e.player.mute, (model::track_set{ a, b }));
             } },
           { "a click on a mute, then a remote mute of another track",
             [&](id const&a, id const&) {
                 std::unique_ptr<BoolValue>
                 {
                     editor().playback()->mute(text(a))
                     } -> setValue(true);
             },
             [&](id const&, id const&b) {
                 remote(model::set_mute_action{ b, true });
             },
             [](model::editor const&e, id const&a, id const&b) {
                 // The reverse order: the remote action is reduced second and has to add b to the
                 // set the click has changed.
                 EXPECT_EQ(e.player.mute, (model::track_set{ a, b }));
             } },
           { "a remote solo, then the start time",
             [&](id const&, id const&b) {
                 remote(model::set_solo_action{ b, true });
             },
             [&](id const&, id const&) { editor().playback()->setStartTimeS(1.25); },
             [](model::editor const&e, id const&, id const&b) {
                 EXPECT_EQ(e.player.solo, model::track_set{ b });
                 EXPECT_EQ(e.player.start_time, 1.25);
             } },
           { "a remote repeat, then certainty",
             [&](id const&, id const&) { remote(model::set_repeat_action{ true }); },
             [&](id const&, id const&) { editor().playback()->setCertainty(true); },
             [](model::editor const&e, id const&, id const&) {
                 EXPECT_TRUE(e.player.repeat);
                 EXPECT_TRUE(e.player.certainty);
             } },
         }) {
        SCOPED_TRACE(r.what);
        // A fresh document for each row, as switches left on by the row before would blur the sets
        // compared.
        open(test::editor_document(1, 3));
        auto const a = arrangement().track_order[0];
        auto const b = arrangement().track_order[1];
        select(model::select_tracks_action{ model::track_set{ b } });
        // One frame: nothing reaches the store before both are queued.
        r.first(a, b);
        // No settle() in between: this call has to work although the store has not reduced the
        // first action yet.
        r.then(a, b);
        settle();
        r.both(shown(), a, b);
    }
}

TEST_F(qml_editor, paste_at_gesture_pastes_a_listed_row_and_refuses_the_rest)
{
    open(test::editor_document(3, 2));
    auto const gesture = QStringLiteral("00000000-0000-0000-0000-00000000002a");
    struct row
    {
        QString gesture;
        int item;
        double sec;
        const char* error;
    };
    // Runs calls that must fail. Each one leaves the recorded actions as they were and names its
    // reason in the log, which is cleared first so that an earlier row's text cannot satisfy the
    // check.
    auto refused = [&](std::initializer_list<row> rows) {
        for (auto const& r : rows) {
            logs.clear();
            auto const first = sent.size();
            editor().pasteAtGesture(r.gesture, r.item, 0, r.sec);
            settle();
            EXPECT_EQ(sent.size(), first) << r.error;
            EXPECT_TRUE(logs.contains(r.error)) << testing::PrintToString(logs.texts());
        }
    };
    // Nothing has been copied yet, so even row 0 does not exist.
    refused({ { gesture, 0, 1.0, "error on pasteAtGesture: no clipboard item at row 0" } });

    // Track and item are both selected so that the copy has content and puts one row, number 0, on
    // the clipboard.
    select(model::select_tracks_action{ model::track_set{ arrangement().track_order[0] } });
    select(model::select_timeline_item_action{ 0 });
    edit(model::edit_clipboard_action{ model::copy_action{} });
    refused({
      { gesture, 1, 1.0, "error on pasteAtGesture: no clipboard item at row 1" },
      { gesture, -1, 1.0, "error on pasteAtGesture: no clipboard item at row -1" },
      { QStringLiteral("42"), 0, 1.0, "error on pasteAtGesture: invalid uuid" },
      { gesture,
        0,
        std::numeric_limits<double>::quiet_NaN(),
        "error on pasteAtGesture: invalid sec: nan" },
    });

    // The number of undo entries before the paste is also the index of the next entry to be added.
    auto const entries = app().history.snapshots.size();
    auto const before = arrangement();
    // Two pastes with one gesture id, as a drag gives them on its way: first at 4 s, then at 2 s
    // on the second track.
    editor().pasteAtGesture(gesture, 0, 1, 4.0);
    settle();
    editor().pasteAtGesture(gesture, 0, 1, 2.0);
    settle();
    EXPECT_NE(arrangement(), before);
    // One gesture, one undo entry.
    EXPECT_EQ(app().history.snapshots.size(), entries + 1);
    // The added entry carries the gesture's id, the mark by which the second paste can be joined
    // to the first.
    EXPECT_EQ(app().history.snapshots[entries].gesture.to_string(), gesture.toStdString());
}

TEST_F(qml_editor, qml_sees_writes_at_once_and_reaches_the_members)
{
    open(test::editor_document(2, 2));
    // The function writes and reads back within one call, before the store can reduce anything, so
    // the list holds what QML sees at once.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property Editor editor
            property real start: editor.playback.startTimeS
            property bool cursor: editor.selection.isCursor
            property int clips: editor.clipboard.position
            property var seen: []
            function scroll() {
                editor.offsetX = 75;
                editor.trackHeightG = 100;
                editor.playback.startTimeS = 1.5;
                seen = [editor.offsetX, editor.trackHeightG, editor.playback.startTimeS,
                        editor.grid.div, editor.lastSnap.type];
            }
        }
    )"),
                             { { "editor", QVariant::fromValue(&editor()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_TRUE(object->property("cursor").toBool());
    // With nothing copied the clipboard has no current row, which reads as -1.
    EXPECT_EQ(object->property("clips").toInt(), -1);
    QMetaObject::invokeMethod(object.get(), "scroll");
    auto const seen = object->property("seen").toList();
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[0].toDouble(), 75.0);
    // 100 was written and 48, the upper limit, is read back.
    EXPECT_EQ(seen[1].toDouble(), 48.0);
    EXPECT_EQ(seen[2].toDouble(), 1.5);
    EXPECT_EQ(seen[3].toInt(), 4);
    EXPECT_EQ(seen[4].toString(), QStringLiteral("none"));
    // The binding outside the function has followed as well, so the write signalled its change
    // without waiting for the store.
    EXPECT_EQ(object->property("start").toDouble(), 1.5);
    settle();
    EXPECT_EQ(shown().view.offset_x, 75.0);
    EXPECT_EQ(shown().player.start_time, 1.5);

    // Both types can be named in QML but not created there, because they need the model behind
    // them. The error has to say so.
    for (auto const* name : { "Editor", "Clipboard" }) {
        EXPECT_FALSE(qml.create(
          QStringLiteral("import Zan.Core 1.0\n%1 {}\n").arg(QString::fromLatin1(name))));
        EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
    }
}

TEST_F(qml_editor, hostile_input_leaves_nothing_behind)
{
    open(test::editor_document(2, 2));
    // A copied row gives the walk a clipboard that is not empty, so that calls with a valid row
    // get past that first check.
    select(model::select_timeline_item_action{ 0 });
    edit(model::edit_clipboard_action{ model::copy_action{} });
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Puts the painted view, the viewport width and the follow mode into one text that can be
    // compared. NaN and infinity print as words, so such a value would show in it.
    how.state = [this] {
        auto const& v = editor().animated_view().get();
        return fmt::format("{} {} {} {} {} {} {}",
                           v.offset_x,
                           v.offset_y,
                           v.pixels_per_s,
                           v.track_height_em,
                           v.waveform_zoom,
                           editor().viewportWidth(),
                           editor().follow().toStdString());
    };
    // Their arguments are value types the walker does not make; they are pure.
    how.skip = { "normalizeGrid", "increaseGridResolution", "decreaseGridResolution" };
    auto const failures = test::walk_hostile(editor(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
