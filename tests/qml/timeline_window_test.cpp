/*
 * Checks that pointer, wheel, key and drop events aimed at painted pixels change the composer's
 * model as the picture promises. With the artefact variable unset, the fixture's cases skip and
 * only the last test works, by launching the run in which the variable is set. In that run the
 * suite set-up writes sound files and shows the window once, into a shared object the cases borrow
 * from. A case then calls open, which saves and loads a generated document and ends in settle;
 * pixel positions worked out from the stored zoom and offset hold only after that. It sends its
 * events and polls copies of the store's state until the expected change appears or the wait gives
 * up.
 */
#include "model/app/composer_app.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/graph/section_graph_view.hpp"
#include "qml/log_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/window_cases.hpp"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QMimeData>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The timeline of the composer's window as a person meets it: on an X server
// of its own, pointer and key events go to the pixels the painted picture
// shows, and the model is read back. The X platform can only be chosen before
// the application object exists, so one test starts the process again as a
// child on the display it started; the child runs every case against one
// window, opening a fresh document for each, and keeps a screenshot of each
// failing case in the artefact folder.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Does two jobs: its presence tells the fixture that it runs in the child, and its value is the
// folder that screenshots are saved to. Code past the skip in SetUp may therefore use getenv's
// result without testing it.
constexpr char const* timeline_window_env = "ZAN_TIMELINE_WINDOW_ARTEFACTS";
QString const timeline_window_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// The document of every case: three tracks; four sections of eight beats at
// 120 bpm (4 s each), played in order; 100 px per second (a beat is 50 px)
// and rows of 4.5 em (72 px). Track 1 holds a 2 s region at the start of
// every section, track 2 nothing, track 3 a 1 s region from second 1.
// Three files: a of 3 s, b and c of 1 s each.
model::track_id tw_track(std::uint64_t n)
{
    // Ids are fixed, so a case can name an object by its number without searching the document.
    // The first word differs per kind (0xb0 to 0xb4), so track 1 and section 1 never share a uuid.
    // Numbers start at 1, while the painted rows count from 0: tw_track(3) is the row "lanes2".
    return model::track_id{ util::uuid{ { 0xb0, n } } };
}
model::section_id tw_section(std::uint64_t n)
{
    return model::section_id{ util::uuid{ { 0xb1, n } } };
}
model::audio_file_id tw_audio(std::uint64_t n)
{
    return model::audio_file_id{ util::uuid{ { 0xb2, n } } };
}
model::region_id tw_region(std::uint64_t n)
{
    return model::region_id{ util::uuid{ { 0xb3, n } } };
}

// Cases fill this by position as well as by name, so the order of the fields matters: { 150.0,
// 700.0 } means 150 px per second scrolled by 700 px, and { .tracks = 12 } keeps the default zoom
// and offset.
struct tw_view
{
    double pixels_per_s = 100.0;
    double offset_x = 0.0;
    std::uint64_t tracks = 3;
};

// Builds the whole document in memory. Two units meet here: section durations and region starts
// are in beats, region durations in seconds. At 120 bpm a beat is 0.5 s, so a section of 8.0 beats
// lasts 4 s, and the region on track 3 with start_time 2.0 begins at second 1 and ends at second
// 2.
model::document_t timeline_window_document(fs::path const& folder, tw_view view)
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    // The containers return a changed copy instead of changing in place, so each result has to be
    // assigned back. A track goes into both the table and the order list under the same id.
    for (std::uint64_t n = 1; n <= view.tracks; ++n) {
        a.tracks =
          a.tracks.insert(model::track{ .id = tw_track(n), .name = "track " + std::to_string(n) });
        a.track_order = a.track_order.push_back(tw_track(n));
    }
    // The paths point at the files SetUpTestSuite writes into the same folder. A renamed file
    // there needs the same change here, or open waits in vain for three loaded audio entries.
    for (auto const& [n, file] : std::vector<std::pair<std::uint64_t, char const*>>{
           { 1, "a.wav" }, { 2, "b.wav" }, { 3, "c.wav" } })
        a.audio_files =
          a.audio_files.set(tw_audio(n), model::local_file_path{ (folder / file).string() });
    auto f = model::form{};
    f.id = model::form_id{ util::uuid{ { 0xb4, 1 } } };
    f.name = "form";
    for (std::uint64_t n = 1; n <= 4; ++n) {
        auto s = model::section{};
        s.id = tw_section(n);
        s.name = "part " + std::to_string(n);
        s.duration = 8.0;
        auto r = model::region{};
        r.id = tw_region(n);
        r.audio_id = tw_audio(1);
        r.duration_raw = 2.0;
        s.regions = s.regions.set(tw_track(1), model::lane{ r });
        // Only the first section gets the region on track 3. The cases count on this when they
        // expect exactly one region there and an empty lane from second 2 on.
        if (n == 1) {
            auto later = model::region{};
            later.id = tw_region(10);
            later.audio_id = tw_audio(1);
            later.start_time = 2.0;
            later.duration_raw = 1.0;
            s.regions = s.regions.set(tw_track(3), model::lane{ later });
        }
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
        a.timeline = a.timeline.push_back(s.id);
        // Links each section to the next with probability 1, giving 1 to 2, 2 to 3 and 3 to 4.
        // Section 4 gets no successor, and the start probability below names section 1 alone, so
        // the playing order holds no chance.
        if (n < 4)
            f.transition_probabilities =
              f.transition_probabilities.set({ s.id, tw_section(n + 1) }, 1.0f);
    }
    f.start_probabilities = f.start_probabilities.set(tw_section(1), 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    // The editor is derived from the arrangement, so this has to follow the filling of the
    // arrangement. The view values come after it because they are set on the editor it returns.
    d.editor = model::reset_editor(model::editor{}, a);
    d.editor.view.pixels_per_s = view.pixels_per_s;
    d.editor.view.offset_x = view.offset_x;
    d.editor.view.track_height_em = 4.5;
    return d;
}

// The tolerance is inclusive and applies to each channel alone: with 8, a pixel may differ by 8 in
// red, green and blue at once and still count as near. Alpha is not compared.
bool near_colour(QRgb p, QColor const& c, int per_channel)
{
    return std::abs(qRed(p) - c.red()) <= per_channel &&
           std::abs(qGreen(p) - c.green()) <= per_channel &&
           std::abs(qBlue(p) - c.blue()) <= per_channel;
}

// One composer window for all cases, made once in the child.
struct timeline_window_shared
{
    // Members are destroyed in reverse order, so the QML object goes before the engine that made
    // it, and both go before the scratch folders and the JACK server. Keep new members in an order
    // that respects this. The window and app pointers own nothing.
    zan::test::jack_server jack;
    test::xdg_scratch xdg;
    test::qml_engine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
    // Counts the opened documents to give each one its own file name, song1, song2 and so on, so
    // no case loads a file that an earlier case has saved or changed.
    int documents = 0;
};

class timeline_window : public ::testing::Test
{
  public:
    // Reports no failure itself: it returns early and leaves the pointers null, and SetUp turns
    // that into a message for each case. The order matters, as the command line, the settings and
    // the sound files have to be in place before the window comes up.
    static void SetUpTestSuite()
    {
        if (!std::getenv(timeline_window_env))
            return;
        // Gives the application a command line of just the program name, so none of the test
        // runner's arguments reach it this way. TearDownTestSuite takes the function away again.
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
        shared = new timeline_window_shared;
        if (!shared->jack.ready())
            return;
        test::write_root_settings(shared->xdg);
        auto const folder = shared->xdg.root;
        // 48000 * 3 frames at 48000 per second make the 3 s of a.wav. The regions use 2 s and 1 s
        // of it, so they end before the file does.
        zan::test::write_sound((folder / "a.wav").string(),
                               zan::test::tone(48000 * 3, 2, 48000),
                               2,
                               48000,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // One second each, which is two beats at the document's tempo. The drop case relies on
        // that length when it expects the second file two beats after the first.
        for (auto const* name : { "b.wav", "c.wav" })
            zan::test::write_sound((folder / name).string(),
                                   zan::test::tone(48000, 2, 48000, 660.0),
                                   2,
                                   48000,
                                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Beside the document, in none: 1.5 s each.
        for (auto const* name : { "new_desktop.wav", "new_files.wav" })
            zan::test::write_sound((folder / name).string(),
                                   zan::test::tone(72000, 2, 48000, 330.0),
                                   2,
                                   48000,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // The call fills shared->object with the root object and returns its window, or null when
        // none opened. The app is then found by its object name among the root's children.
        shared->window = test::show_composer_window(
          shared->engine.engine, timeline_window_interface, shared->object);
        if (shared->window)
            shared->app = shared->object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    }
    static void TearDownTestSuite()
    {
        // Also runs where nothing was set up; deleting a null pointer does nothing, so no check is
        // needed.
        delete shared;
        shared = nullptr;
        ComposerApp::set_command_line({});
    }

    void SetUp() override
    {
        // Skipping ends SetUp here with the pointers of this case still null. Google Test still
        // calls TearDown afterwards, which is why that one tests window and player first.
        if (!std::getenv(timeline_window_env))
            GTEST_SKIP() << "runs in the child of qml_timeline_window";
        ASSERT_TRUE(shared && shared->jack.ready()) << (shared ? shared->jack.problem() : "");
        ASSERT_TRUE(shared->window && shared->app && shared->app->started())
          << "the composer window did not open";
        // These are borrowed from the shared window and read again for each case, because Google
        // Test makes a new fixture object per test and its members start out null.
        window = shared->window;
        app = shared->app;
        editor = app->property("editor").value<QObject*>();
        arrangement = app->property("arrangement").value<QObject*>();
        history = qobject_cast<QAbstractItemModel*>(app->property("history").value<QObject*>());
        player = arrangement->property("player").value<QObject*>();
        ASSERT_TRUE(editor && arrangement && history && player);
        lanes = item("timelineLanes");
        ASSERT_NE(lanes, nullptr);
    }

    void TearDown() override
    {
        // The window outlives the case, so a transport left running would play on into the next
        // one. Stopping takes effect later than the call, hence the wait. This comes before the
        // screenshot, so a failing playback case is pictured after the stop was asked for.
        if (window && player && player->property("playing").toBool()) {
            QMetaObject::invokeMethod(player, "stop");
            test::run_qt_until([&] { return !player->property("playing").toBool(); });
        }
        if (!HasFailure() || !window)
            return;
        // The file carries the name of the test alone, so one case leaves one picture however many
        // of its rows failed.
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto const png = QDir{ QString::fromLocal8Bit(std::getenv(timeline_window_env)) }.filePath(
          QString::fromLatin1(info->name()) + QStringLiteral(".png"));
        window->grabWindow().save(png);
    }

    // Delegates are items of the scene, not children of their view's object.
    QQuickItem* item(char const* name) const
    {
        // The object tree is searched first, then the tree of visual items. Callers for which an
        // item may rightly be absent compare the result with null.
        if (auto* found = shared->object->findChild<QQuickItem*>(QString::fromLatin1(name)))
            return found;
        return test::scene_item(window->contentItem(), QString::fromLatin1(name));
    }
    std::string log() const
    {
        return app->log() ? app->log()->content().toStdString() : std::string{};
    }

    // state() refers to the store's current value, while the two functions below return a copy
    // taken at the time of the call. A condition that is polled must therefore call them anew on
    // each turn; a copy made before the wait would never show the change.
    model::composer_app const& state() const { return app->store()->get(); }
    model::arrangement shown_arrangement() const { return model::visible_arrangement(state()); }
    model::editor shown_editor() const { return model::visible_editor(state()); }

    // Reads a property of the editor object by name. A misspelt name gives 0 instead of an error,
    // as Qt turns an unknown property into an invalid value, so take care when a property is
    // renamed.
    double number(char const* name) const { return editor->property(name).toDouble(); }

    // The painted view has reached the stored one and a frame shows it.
    void settle()
    {
        // Exact comparison of doubles is meant: the wait ends only when the animation has arrived
        // at its target, not when it is close. Stored values change at once and painted ones
        // follow, so a pixel computed from the stored values before this point could miss. A
        // failed assertion leaves only this function; the caller goes on.
        ASSERT_TRUE(test::run_qt_until([&] {
            return number("animatedOffsetX") == number("offsetX") &&
                   number("animatedOffsetY") == number("offsetY") &&
                   number("animatedPixelsPerS") == number("pixelsPerS") &&
                   number("animatedTrackHeightG") == number("trackHeightG");
        }))
          << "the painted view never reached the stored one: x " << number("animatedOffsetX")
          << " of " << number("offsetX") << ", zoom " << number("animatedPixelsPerS") << " of "
          << number("pixelsPerS");
        // Drawn so.
        ASSERT_TRUE(test::run_qt_until_drawn(window));
    }

    // Opens the case's document, saved with `view`, and waits until it is
    // shown with its audio.
    void open(tw_view view = {})
    {
        // The number is raised before use, so the first document is song1. It lies in the folder
        // that holds the sound files.
        auto const path =
          shared->xdg.root / ("song" + std::to_string(++shared->documents) + ".zancomposer");
        model::save_document(path.string(),
                             timeline_window_document(shared->xdg.root, view),
                             {},
                             model::document_location_none{});
        // Watches the signal before the load is invoked, so a signal sent during the call is
        // counted as well.
        QSignalSpy loaded{ app, &ComposerApp::documentLoaded };
        QMetaObject::invokeMethod(
          app, "load", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(path.string()))));
        // The section count alone cannot tell the new document from the one before, which usually
        // had four sections too; the signal count can. The cache must hold all three files and be
        // loaded, and the timeline must have items, since cursor times are converted to seconds
        // through them.
        ASSERT_TRUE(test::run_qt_until([&] {
            auto const& s = state();
            return loaded.count() >= 1 && shown_arrangement().sections.size() == 4 &&
                   model::audio_cache_loaded(s.audio_cache) && s.audio_cache.entries.size() == 3 &&
                   !shown_editor().timeline.items.empty();
        }))
          << "the document did not open\n"
          << log();
        settle();
    }

    // Scene coordinates are used directly as pixel positions in this image, here and in the
    // helpers below. That holds at a device pixel ratio of 1; at 2 each lookup would land halfway
    // to its target.
    QImage grab() const { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }
    QRectF lanes_rect() const { return test::scene_rect(lanes); }
    // Taken from the first row and used for all, so the middle of the second row is 1.5 times this
    // value below the top of the lanes.
    double row_height() const { return item("lanes0")->height(); }

    // Positions are rounded to whole pixels before they are sent. click moves the pointer to its
    // place first, so the item under it has seen the pointer arrive before the button goes down.
    void hover(QPointF p) { QTest::mouseMove(window, p.toPoint()); }
    void click(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        hover(p);
        QTest::mouseClick(window, Qt::LeftButton, modifiers, p.toPoint());
    }
    void wheel(QPointF p, QPoint angle, Qt::KeyboardModifiers modifiers)
    {
        // The pixel delta stays empty, so only the angle counts; 120 is one notch of a common
        // wheel. In these cases a negative y with Shift scrolls towards later times, and a
        // positive y with Control zooms in. The event is delivered before the function returns,
        // but its effect still has to be waited for.
        QWheelEvent e{ p,         window->mapToGlobal(p), QPoint{}, angle, Qt::NoButton,
                       modifiers, Qt::NoScrollPhase,      false };
        QCoreApplication::sendEvent(window, &e);
    }

    // The x (in lane pixels) of the painted beat line nearest `expected`
    // on the scan line at lane height `y`, or nothing within 3 px. A line
    // is a pixel unlike the background half a beat away.
    std::optional<int> painted_line_near(QImage const& image,
                                         double expected,
                                         double y,
                                         double beat_px) const
    {
        // At 150 px per second a beat is 75 px. For a line expected at lane x 200 the background
        // is read at 237.5, midway to the next line at 275, so it cannot fall on a line itself.
        // This needs a scan line with no region on it.
        auto const r = lanes_rect();
        auto const sy = static_cast<int>(r.top() + y);
        auto const background =
          image.pixel(static_cast<int>(r.left() + expected + beat_px / 2), sy);
        // Seven columns are tried, from 3 px left to 3 px right of the expected one, leaving out
        // those outside the lanes. The nearest match wins, and of two equally near the left one
        // stays, because the comparison is strict.
        std::optional<int> best;
        for (int dx = -3; dx <= 3; ++dx) {
            auto const x = static_cast<int>(std::lround(expected)) + dx;
            if (x < 0 || x >= r.width())
                continue;
            auto const p = image.pixel(static_cast<int>(r.left()) + x, sy);
            if (!near_colour(p, QColor::fromRgb(background), 8) &&
                (!best || std::abs(x - expected) < std::abs(*best - expected)))
                best = x;
        }
        return best;
    }
    // The painted lines across the lanes at lane height `y`.
    std::vector<int> painted_lines(QImage const& image, double y) const
    {
        auto const r = lanes_rect();
        auto const sy = static_cast<int>(r.top() + y);
        // The most frequent colour of the scan line is taken as the background, so the height must
        // be one where empty lane outweighs lines and regions. A line more than one pixel wide
        // adds several neighbouring columns to the result; median_spacing allows for that.
        std::map<QRgb, int> counts;
        for (int x = 0; x < r.width(); ++x)
            ++counts[image.pixel(static_cast<int>(r.left()) + x, sy)];
        auto const background =
          std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) {
              return a.second < b.second;
          })->first;
        std::vector<int> xs;
        for (int x = 1; x < r.width(); ++x)
            if (!near_colour(
                  image.pixel(static_cast<int>(r.left()) + x, sy), QColor::fromRgb(background), 8))
                xs.push_back(x);
        return xs;
    }
    // Gaps of 1 or 2 px lie within one line and are dropped. For columns 50, 100, 101 and 150 the
    // gaps are 50, 1 and 49; 50 and 49 remain, and the element at index 1 in order is 50. The
    // median keeps a few stray marks from shifting the result. Fewer than two separate lines give
    // 0.
    static double median_spacing(std::vector<int> const& xs)
    {
        std::vector<int> gaps;
        for (std::size_t i = 1; i < xs.size(); ++i)
            if (xs[i] - xs[i - 1] > 2)
                gaps.push_back(xs[i] - xs[i - 1]);
        if (gaps.empty())
            return 0.0;
        std::nth_element(
          gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
        return gaps[gaps.size() / 2];
    }

    // A control-click (no snapping) on the painted line of a beat in view,
    // in the empty second track, puts the cursor on that beat.
    void click_on_a_painted_beat(std::string const& label)
    {
        // Everything below is computed from the stored zoom and offset, so the painted view has to
        // have caught up first.
        settle();
        auto const pps = number("pixelsPerS");
        auto const offset = number("offsetX");
        auto const beat_px = 0.5 * pps;
        // Picks the third beat after the one at or before the left edge, well inside the view. At
        // 150 px per second and an offset of 700 px, floor(700 / 75) is 9, so k is 12 and its line
        // is expected at 12 * 75 - 700 = 200 px.
        auto const k = std::floor(offset / beat_px) + 3;
        auto const expected = k * beat_px - offset;
        // Three quarters down the second row, which is 126 px for rows of 72 px, less the vertical
        // scroll.
        auto const y = 1.75 * row_height() - number("offsetY");
        auto const line = painted_line_near(grab(), expected, y, beat_px);
        ASSERT_TRUE(line) << label << ": no beat line painted within 3 px of x " << expected
                          << " (beat " << k << " at " << pps << " px/s, scrolled " << offset
                          << " px)";
        click(lanes_rect().topLeft() + QPointF{ static_cast<double>(*line), y },
              Qt::ControlModifier);
        // Kept outside the wait so that the failure message and the final check can use the last
        // time seen.
        std::optional<double> at;
        ASSERT_TRUE(test::run_qt_until([&] {
            // The copy is given a name because c points into its selection. Only a cursor that
            // covers track 2 counts, so one left elsewhere is passed over.
            auto const e = shown_editor();
            auto const* c = std::get_if<model::cursor>(&e.selection);
            if (c && c->tracks.count(tw_track(2)))
                at = c->time.to_seconds(e.timeline.items);
            return at.has_value() && std::abs(*at * pps - offset - *line) <= 2.0;
        }))
          << label << ": the click on the line of beat " << k << " at x " << *line
          << " put the cursor at " << (at ? *at : -1.0) << " s, x "
          << (at ? *at * pps - offset : -1.0);
        // The wait compared the cursor with the painted line; this compares it with the beat
        // itself. Both are needed, as the line may lie up to 3 px from where the beat belongs. Two
        // pixels at 150 px per second are about 0.013 s, around 6.0 s for beat 12.
        EXPECT_NEAR(*at, k * 0.5, 2.0 / pps) << label;
    }

    // The selection's tracks, whatever its kind.
    model::track_set selected_tracks() const
    {
        // Kinds of selection without a tracks member give an empty set, decided at compile time,
        // so a new kind added to the variant still compiles here.
        return std::visit(
          [](auto const& s) -> model::track_set {
              if constexpr (requires { s.tracks; })
                  return s.tracks;
              else
                  return {};
          },
          shown_editor().selection);
    }

    std::vector<model::region> regions_on(model::section_id section, model::track_id track) const
    {
        // An unknown section and a section without a lane for the track both give an empty list,
        // so callers cannot tell the two apart and test the section count where it matters.
        auto const* s = shown_arrangement().sections.find(section);
        std::vector<model::region> out;
        if (s)
            if (auto const* lane = s->regions.find(track))
                out.assign(lane->begin(), lane->end());
        return out;
    }

    static timeline_window_shared* shared;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
    QObject* editor = nullptr;
    QObject* arrangement = nullptr;
    QAbstractItemModel* history = nullptr;
    QObject* player = nullptr;
    QQuickItem* lanes = nullptr;
};

timeline_window_shared* timeline_window::shared = nullptr;

// --- where a click lands

TEST_F(timeline_window, a_click_on_a_painted_beat_line_puts_the_cursor_on_that_beat)
{
    // Each row reaches a scrolled or zoomed view in another way, and the same click must then hit.
    // An assertion that fails inside a row's function leaves that function only, and the click is
    // still tried.
    struct row
    {
        char const* label;
        tw_view saved;
        std::function<void(timeline_window&)> then;
    };
    std::vector<row> const rows{
        { "opened as saved, scrolled and zoomed", { 150.0, 700.0 }, [](timeline_window&) {} },
        { "scrolled by shift+wheel",
          {},
          [](timeline_window& t) {
              t.wheel(t.lanes_rect().center(), { 0, -3 * 120 }, Qt::ShiftModifier);
              ASSERT_TRUE(test::run_qt_until([&] { return t.number("offsetX") > 0.0; }))
                << "shift+wheel did not scroll";
          } },
        { "zoomed in, then scrolled by the store after Sections > Add",
          {},
          [](timeline_window& t) {
              t.wheel(t.lanes_rect().center(), { 0, 8 * 120 }, Qt::ControlModifier);
              // A section lasts 4 s, so zoom times 4 is its width in pixels. Once that exceeds the
              // lanes, one section alone overfills them: lanes of 1000 px need more than 250 px
              // per second.
              ASSERT_TRUE(test::run_qt_until(
                [&] { return t.number("pixelsPerS") * 4.0 > t.lanes_rect().width(); }))
                << "ctrl+wheel did not zoom past the second section";
              // The new section follows the selected first one, past the
              // lanes' right edge: the store scrolls to it.
              t.click(test::scene_rect(t.item("addSectionButton")).center());
              ASSERT_TRUE(test::run_qt_until([&] { return t.number("offsetX") > 0.0; }))
                << "adding a section did not scroll to it";
          } },
        { "zoomed by ctrl+wheel",
          {},
          [](timeline_window& t) {
              t.wheel(t.lanes_rect().center(), { 0, 2 * 120 }, Qt::ControlModifier);
              ASSERT_TRUE(test::run_qt_until([&] { return t.number("pixelsPerS") > 100.0; }))
                << "ctrl+wheel did not zoom";
          } },
    };
    // Opening anew for each row resets zoom, scroll and selection, so no row starts from the view
    // the last one left behind.
    for (auto const& r : rows) {
        open(r.saved);
        r.then(*this);
        click_on_a_painted_beat(r.label);
    }
}

TEST_F(timeline_window, clicks_in_the_upper_and_lower_quarter_of_a_painted_row_select_its_track)
{
    open();
    // Second 3: no region on any track.
    auto const x = 3.0 * 100.0;
    // The regions on tracks 1 and 3 both end at second 2, so a click at x 300 meets empty lane on
    // each row. The heights 0.125 and 0.875 are 9 px from the edges of a 72 px row; a mapping off
    // by more than that picks a neighbour.
    for (std::uint64_t track = 1; track <= 3; ++track) {
        auto* row = item(("lanes" + std::to_string(track - 1)).c_str());
        ASSERT_NE(row, nullptr);
        for (auto const quarter : { 0.125, 0.875 }) {
            auto const at = test::scene_rect(row).topLeft() + QPointF{ x, quarter * row->height() };
            click(at);
            EXPECT_TRUE(test::run_qt_until([&] {
                auto const tracks = selected_tracks();
                return tracks.size() == 1 && tracks.count(tw_track(track)) == 1;
            }))
              << "a click at " << quarter << " of the painted row of track " << track
              << " selected " << selected_tracks().size() << " tracks, not that one";
        }
    }
}

// A long document's rows below the fold make their controls only when a
// scroll first shows them; shown so, they work as any other row's.
TEST_F(timeline_window,
       a_row_the_wheel_brings_into_view_for_the_first_time_shows_its_controls_and_takes_a_click)
{
    open(tw_view{ .tracks = 12 });
    auto* last = item("trackRow11");
    ASSERT_NE(last, nullptr);
    // A precondition of the case: twelve rows of 72 px need 864 px. In a window tall enough to
    // show them all, the rest would prove nothing, so the case stops here.
    ASSERT_GE(test::scene_rect(last).top(), lanes_rect().bottom()) << "the last row shows at once";
    EXPECT_EQ(test::scene_item(last, QStringLiteral("muteButton")), nullptr)
      << "a row below the fold made its controls";
    // Turns one notch at a time until the row's lower edge is in view, with half a pixel allowed
    // for rounding. Settling on every turn matters because the condition reads the row's painted
    // place. Sixty turns bound the loop if the wheel has no effect, and the assertion after it
    // reports that.
    for (int turn = 0; turn < 60 && test::scene_rect(last).bottom() > lanes_rect().bottom() + 0.5;
         ++turn) {
        wheel(lanes_rect().center(), { 0, -120 }, Qt::NoModifier);
        settle();
    }
    ASSERT_LE(test::scene_rect(last).bottom(), lanes_rect().bottom() + 0.5)
      << "the wheel never brought the last row in";
    // Looked up again, as the search before scrolling found no button. Row 11 belongs to track 12,
    // and the mute set must hold that track and no other.
    auto* mute = test::scene_item(last, QStringLiteral("muteButton"));
    ASSERT_NE(mute, nullptr) << "the row shows without its controls";
    click(test::scene_rect(mute).center());
    EXPECT_TRUE(test::run_qt_until(
      [&] { return shown_editor().player.mute == model::track_set{ tw_track(12) }; }))
      << "the click on the painted mute button of track 12 muted "
      << shown_editor().player.mute.size() << " tracks";
    // Saved whether or not the case passes, unlike the pictures TearDown takes.
    grab().save(QDir{ QString::fromLocal8Bit(std::getenv(timeline_window_env)) }.filePath(
      QStringLiteral("a_row_brought_into_view.png")));
}

// In probability mode a press on a region sets its probability from the
// pointer's height in the row as painted: the top is 100 %, the bottom 0 %.
TEST_F(timeline_window, a_press_in_probability_mode_sets_the_value_the_painted_row_shows_there)
{
    open();
    auto* mode = item("probabilityMode");
    ASSERT_NE(mode, nullptr);
    click(test::scene_rect(mode).center());
    ASSERT_TRUE(test::run_qt_until([&] { return editor->property("probabilityMode").toBool(); }))
      << "the Probability switch did not turn the mode on";
    auto* row = item("lanes0");
    // The value is a percentage counted from the bottom: a height of 0.25 gives (1 - 0.25) * 100 =
    // 75. One pixel of a 72 px row is about 1.4 %, so the tolerance of 4 covers a rounded pointer
    // position. An x of 100 is the middle of the 200 px region.
    for (auto const& [height, expected] : { std::pair{ 0.25, 75.0 }, std::pair{ 0.75, 25.0 } }) {
        click(test::scene_rect(row).topLeft() + QPointF{ 100.0, height * row->height() });
        double value = -1.0;
        EXPECT_TRUE(test::run_qt_until([&] {
            auto const regions = regions_on(tw_section(1), tw_track(1));
            value = regions.empty() ? -1.0 : regions.front().probability;
            return std::abs(value - expected) < 4.0;
        }))
          << "a press at " << height << " of the painted row gave " << value << " %";
    }
}

// --- scrolling and zooming

TEST_F(timeline_window, the_zoom_slider_and_ctrl_wheel_change_the_painted_lanes_by_their_ratio)
{
    struct row
    {
        char const* label;
        std::function<void(timeline_window&)> zoom;
    };
    std::vector<row> const rows{
        { "ctrl+wheel",
          [](timeline_window& t) {
              t.wheel(t.lanes_rect().center(), { 0, 2 * 120 }, Qt::ControlModifier);
          } },
        { "the zoom slider",
          [](timeline_window& t) {
              // Drags by press, move and release instead of setting the value, so the slider's own
              // pointer handling is tested. All three events stay on the slider's middle height,
              // and the release comes 6 px right of the press.
              auto const r = test::scene_rect(t.item("zoomSlider"));
              auto const from = QPointF{ r.left() + r.width() * 0.62, r.center().y() };
              t.hover(from);
              QTest::mousePress(t.window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
              QTest::mouseMove(t.window, (from + QPointF{ 6, 0 }).toPoint());
              QTest::mouseRelease(
                t.window, Qt::LeftButton, Qt::NoModifier, (from + QPointF{ 6, 0 }).toPoint());
          } },
    };
    for (auto const& r : rows) {
        open();
        // The middle of the second row, which is empty, so the beat lines are what the scan finds
        // there.
        auto const y = 1.5 * row_height();
        auto const before = grab();
        auto const spacing_before = median_spacing(painted_lines(before, y));
        auto const pps_before = number("pixelsPerS");
        r.zoom(*this);
        // The wait for a changed zoom has to come before settle: until the event has taken effect,
        // the painted and stored values still agree and settle could return at once.
        ASSERT_TRUE(test::run_qt_until([&] { return number("pixelsPerS") != pps_before; }))
          << r.label << " did not zoom";
        settle();
        auto const after = grab();
        auto const ratio = number("pixelsPerS") / pps_before;
        EXPECT_GT(zan::test::differing_share(before, after, 8), 0.0)
          << r.label << ": the picture did not change";
        EXPECT_NEAR(median_spacing(painted_lines(after, y)) / spacing_before, ratio, 0.05 * ratio)
          << r.label << ": beat lines " << spacing_before << " px apart before, zoom ratio "
          << ratio;
    }
}

// --- drops

TEST_F(timeline_window, audio_dropped_on_a_lane_lands_on_its_track_at_the_drop_time)
{
    struct row
    {
        char const* label;
        bool on_a_lane;
        std::vector<std::pair<model::audio_file_id, double>> expected; // file and start in beats
    };
    // Dropped together, the files line up end to end: b lasts 1 s, which is two beats, so c starts
    // at 4 + 2 = 6. The ruler takes no audio, so its row expects no region at all.
    std::vector<row> const rows{
        { "two files from the desktop on track 2",
          true,
          { { tw_audio(2), 4.0 }, { tw_audio(3), 6.0 } } },
        { "two files from the desktop on the ruler", false, {} },
    };
    for (auto const& r : rows) {
        open();
        auto const entries = history->rowCount();
        // Beat 4 of the first section, 3 px late: the grid snaps it back.
        auto const at = r.on_a_lane ? test::scene_rect(item("lanes1")).topLeft() +
                                        QPointF{ 4 * 50.0 + 3.0, 0.5 * row_height() }
                                    : test::scene_rect(item("beatGridHeader")).topLeft() +
                                        QPointF{ 4 * 50.0 + 3.0, 8.0 };
        // The events only point to this data, so it has to outlive them; they are delivered one
        // after the other within this scope.
        QMimeData data;
        data.setUrls(
          { QUrl::fromLocalFile(QString::fromStdString((shared->xdg.root / "b.wav").string())),
            QUrl::fromLocalFile(QString::fromStdString((shared->xdg.root / "c.wav").string())) });
        // Qt Quick settles which item takes part in a drag while it handles enter and move, so a
        // drop sent without them would reach no drop area. The order of the three events must
        // stay. At 203 px the time is 4.06 beats before snapping.
        QDragEnterEvent enter{
            at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier
        };
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move{ at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier };
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop{ at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier };
        QCoreApplication::sendEvent(window, &drop);
        // A landing can be waited for, but its absence cannot, so the two kinds of row need
        // different waits.
        if (!r.expected.empty())
            EXPECT_TRUE(test::run_qt_until(
              [&] { return regions_on(tw_section(1), tw_track(2)).size() == r.expected.size(); }))
              << r.label << ": " << regions_on(tw_section(1), tw_track(2)).size()
              << " regions on track 2\n"
              << log();
        else
            // Drawn a few times since: a region landing would show by then.
            EXPECT_TRUE(test::run_qt_until_drawn(window, 5));
        auto const landed = regions_on(tw_section(1), tw_track(2));
        // Has to be fatal, since the loop below indexes the expected list by the landed regions.
        ASSERT_EQ(landed.size(), r.expected.size()) << r.label;
        for (std::size_t i = 0; i < landed.size(); ++i) {
            EXPECT_EQ(landed[i].audio_id, r.expected[i].first) << r.label << " region " << i;
            EXPECT_NEAR(landed[i].start_time, r.expected[i].second, 1e-9)
              << r.label << " region " << i;
        }
        // Tracks 1 and 3 had one region each in this section, so a file landing one row off would
        // show here.
        for (std::uint64_t track : { 1, 3 })
            EXPECT_EQ(regions_on(tw_section(1), tw_track(track)).size(), 1u)
              << r.label << " track " << track;
        // Both files of a single drop have to share one undo entry, and a refused drop must leave
        // none.
        EXPECT_EQ(history->rowCount(), entries + (r.expected.empty() ? 0 : 1))
          << r.label << ": undo entries";
    }
}

TEST_F(timeline_window, a_file_new_to_the_document_lands_where_dropped_and_one_undo_takes_both_away)
{
    struct row
    {
        char const* label;
        char const* file;
        std::function<void(timeline_window&, QString const&, QPointF)> drop;
    };
    std::vector<row> const rows{
        { "from the desktop",
          "new_desktop.wav",
          [](timeline_window& t, QString const& path, QPointF at) {
              QMimeData data;
              data.setUrls({ QUrl::fromLocalFile(path) });
              QDragEnterEvent enter{
                  at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier
              };
              QCoreApplication::sendEvent(t.window, &enter);
              QDragMoveEvent move{
                  at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier
              };
              QCoreApplication::sendEvent(t.window, &move);
              QDropEvent drop{ at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier };
              QCoreApplication::sendEvent(t.window, &drop);
          } },
        { "from the files panel",
          "new_files.wav",
          [](timeline_window& t, QString const& path, QPointF at) {
              // Works through the panel as a user would, so its list must be brought up first. The
              // list may fill after the tab opens, hence the polling for a visible row with the
              // file's name among the first sixteen.
              ASSERT_TRUE(test::person{ t.window }.tab(QStringLiteral("filesTab")));
              auto const name = QFileInfo{ path }.fileName();
              QQuickItem* source = nullptr;
              ASSERT_TRUE(test::run_qt_until([&] {
                  for (int i = 0; i < 16 && !source; ++i) {
                      auto* r = t.item(("fileRow" + std::to_string(i)).c_str());
                      if (r && r->property("fileName").toString() == name && r->isVisible())
                          source = r;
                  }
                  return source != nullptr;
              }))
                << "the files panel does not list " << name.toStdString();
              auto const from = test::scene_rect(source).center();
              t.hover(from);
              QTest::mousePress(t.window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
              // Eight equal moves from the row to the lane, the last one exactly at the target. Qt
              // starts a drag only after the pointer has travelled some distance with the button
              // held, and the lanes need moves over them to follow it.
              for (int k = 1; k <= 8; ++k)
                  QTest::mouseMove(t.window, (from + (at - from) * (k / 8.0)).toPoint());
              QTest::mouseRelease(t.window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
          } },
    };
    for (auto const& r : rows) {
        open();
        auto const entries = history->rowCount();
        auto const path = QString::fromStdString((shared->xdg.root / r.file).string());
        // Beat 4 of the first section on track 2, 3 px late: the grid snaps it back.
        auto const at = test::scene_rect(item("lanes1")).topLeft() +
                        QPointF{ 4 * 50.0 + 3.0, 0.5 * row_height() };
        r.drop(*this, path, at);
        // The id of an imported file is not one of the fixed ones, so it is looked up by file
        // name. It reads the current arrangement on each call, which lets the same function
        // confirm the import and later the undo.
        auto const new_file = [&]() -> std::optional<model::audio_file_id> {
            for (auto const& [id, p] : shown_arrangement().audio_files)
                if (p.get_filename() == r.file)
                    return id;
            return std::nullopt;
        };
        EXPECT_TRUE(
          test::run_qt_until([&] { return regions_on(tw_section(1), tw_track(2)).size() == 1; }))
          << r.label << ": no region landed\n"
          << log();
        auto const landed = regions_on(tw_section(1), tw_track(2));
        ASSERT_EQ(landed.size(), 1u) << r.label;
        ASSERT_TRUE(new_file()) << r.label << ": the file is not in the document";
        EXPECT_EQ(landed[0].audio_id, *new_file()) << r.label;
        // The start is in beats, snapped from 4.06 to 4, and the duration in seconds: 72000 frames
        // at 48000 per second are 1.5.
        EXPECT_NEAR(landed[0].start_time, 4.0, 1e-9) << r.label;
        EXPECT_NEAR(landed[0].duration_raw, 1.5, 1e-9) << r.label;
        // Import and region must form one entry, or the single undo below would leave the file
        // behind.
        EXPECT_EQ(history->rowCount(), entries + 1) << r.label << ": undo entries";

        // One Ctrl+Z, with the lanes focused, takes the file and its region.
        click(test::scene_rect(item("lanes1")).topLeft() +
              QPointF{ 12 * 50.0, 0.5 * row_height() });
        // The click before this lands at 600 px, second 6, on empty lane. It must not add an undo
        // entry of its own, or this undo would take back the click and leave the file and its
        // region in place.
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(test::run_qt_until(
          [&] { return !new_file() && regions_on(tw_section(1), tw_track(2)).empty(); }))
          << r.label << ": after one undo the file is " << (new_file() ? "still" : "no longer")
          << " in the document, with " << regions_on(tw_section(1), tw_track(2)).size()
          << " regions on track 2";
        // Back to exactly the three files the document was saved with, so the undo took nothing
        // else along.
        EXPECT_EQ(shown_arrangement().audio_files.size(), 3u) << r.label;
    }
}

// --- keys

TEST_F(timeline_window, delete_acts_on_the_focused_view)
{
    open();
    // A region of track 1 in the first section, selected by a click on its body.
    auto const body =
      test::scene_rect(item("lanes0")).topLeft() + QPointF{ 100.0, 0.75 * row_height() };
    click(body);
    // The lower half of a region selects it, while the upper middle would place a cursor. Delete
    // is sent only once a region selection is in the store, as it acts on what is selected at that
    // moment.
    ASSERT_TRUE(test::run_qt_until(
      [&] { return std::holds_alternative<model::region_selection>(shown_editor().selection); }));
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_TRUE(test::run_qt_until([&] { return regions_on(tw_section(1), tw_track(1)).empty(); }))
      << "Delete with the lanes focused kept the selected region";
    EXPECT_EQ(shown_arrangement().sections.size(), 4u);

    // The graph: a region selected again, then the last section's node
    // pressed where the graph paints it, once its layout has settled.
    click(body + QPointF{ 200.0, 0.0 });
    click(test::scene_rect(item("formsTab")).center());
    auto* graph = qobject_cast<SectionGraphView*>(item("sectionGraphView"));
    ASSERT_NE(graph, nullptr);
    auto const last = QString::fromStdString(tw_section(4).to_string());
    // Turns the node's place from graph coordinates to item coordinates to scene coordinates,
    // which is where pointer events go. It is empty as long as the layout has no position for the
    // section.
    auto const node_at = [&]() -> std::optional<QPointF> {
        auto const* p = graph->node_positions().find(tw_section(4));
        if (!p)
            return std::nullopt;
        return graph->mapToScene(graph->graph_to_item_transform().map(QPointF{ p->x, p->y }));
    };
    std::optional<QPointF> node;
    ASSERT_TRUE(test::run_qt_until(
      [&] {
          // Two samples with five drawn frames between them tell whether the node still moves;
          // more than half a pixel sends the wait round again. Only a resting node is hovered, and
          // the graph must then name that same section as hovered, which proves the computed point
          // before it is clicked.
          auto const before = node_at();
          // A few frames of the layout's moves.
          test::run_qt_until_drawn(window, 5);
          node = node_at();
          if (!before || !node || QLineF{ *before, *node }.length() > 0.5)
              return false;
          hover(*node);
          return graph->property("hoveredSectionUuid").toString() == last;
      },
      2min))
      << "the graph's layout never settled with the last section under the pointer";
    click(*node);
    // Both conditions matter: Delete goes to the item with focus, and with one node selected it
    // can take just one section, leaving three.
    ASSERT_TRUE(test::run_qt_until(
      [&] { return graph->property("selectedSections").toInt() == 1 && graph->hasActiveFocus(); }))
      << "the press did not select the node or focus the graph";
    auto const regions_before = regions_on(tw_section(2), tw_track(1)).size();
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_TRUE(test::run_qt_until([&] { return shown_arrangement().sections.size() == 3; }))
      << "Delete with the graph focused did not delete its section";
    EXPECT_EQ(regions_on(tw_section(2), tw_track(1)).size(), regions_before)
      << "Delete with the graph focused deleted a region";
}

// --- splitting

// Split in Edit > Regions cuts at the cursor while the pointer is off the
// regions, and Ctrl+E at the pointer over one; the lane shows each cut as a
// line at once, and keeps it once nothing is selected.
TEST_F(timeline_window, split_cuts_at_the_cursor_or_the_pointer_and_the_lane_shows_each_cut)
{
    open();
    // Read once and used to the end, which is valid because nothing in this case scrolls or zooms.
    auto const row = test::scene_rect(item("lanes0"));
    // A painted line at lane x of track 1 (give or take the pixel the
    // lanes' place rounds to): near the top of the row, clear of the
    // waveform, a column unlike the region's ground on both sides.
    auto const line_at = [&](QImage const& image, double x) {
        // Three columns are tried, and in one of them all three heights must differ from the
        // pixels 6 px to either side. A mark that crosses at one height only is not taken for a
        // line, and neither is a plain change of ground, which matches one of its sides.
        auto const base = static_cast<int>(std::lround(row.left() + x));
        for (int px = base - 1; px <= base + 1; ++px) {
            bool line = true;
            for (int dy : { 5, 9, 13 }) {
                auto const y = static_cast<int>(row.top()) + dy;
                auto const p = image.pixel(px, y);
                line = line && !near_colour(p, QColor::fromRgb(image.pixel(px - 6, y)), 8) &&
                       !near_colour(p, QColor::fromRgb(image.pixel(px + 6, y)), 8);
            }
            if (line)
                return true;
        }
        return false;
    };
    // Where one region meets another, one ground changes to another or a
    // line divides them.
    auto const cut_at = [&](QImage const& image, double x) {
        auto const px = static_cast<int>(row.left() + x);
        auto const y = static_cast<int>(row.top()) + 9;
        return line_at(image, x) ||
               !near_colour(image.pixel(px - 6, y), QColor::fromRgb(image.pixel(px + 6, y)), 8);
    };
    // Starts are in beats, so a cut at 1 s appears as 2.0 and one at 1.5 s as 3.0.
    auto const starts = [&] {
        std::vector<double> out;
        for (auto const& r : regions_on(tw_section(1), tw_track(1)))
            out.push_back(r.start_time);
        return out;
    };

    // The cursor at 1 s on the 2 s region of track 1, then Split from the
    // menu, which the pointer reaches over the menu bar.
    click(row.topLeft() + QPointF{ 100.0, 0.25 * row.height() });
    // A quarter down the row is the zone that places a cursor; three quarters down would select
    // the region instead. The time has to match 1 s almost exactly, so that the cut falls on a
    // whole beat and the starts can be compared without a tolerance.
    ASSERT_TRUE(test::run_qt_until([&] {
        auto const e = shown_editor();
        auto const* c = std::get_if<model::cursor>(&e.selection);
        return c && c->tracks == model::track_set{ tw_track(1) } &&
               std::abs(c->time.to_seconds(e.timeline.items) - 1.0) < 1e-9;
    }))
      << "the click did not put the cursor at 1 s on track 1";
    test::person me{ window };
    ASSERT_TRUE(
      me.menu({ QStringLiteral("Edit"), QStringLiteral("Regions"), QStringLiteral("Split") }));
    ASSERT_TRUE(test::run_qt_until([&] { return starts().size() == 2; }))
      << "Split with the cursor left " << starts().size() << " regions\n"
      << log();
    EXPECT_EQ(starts(), (std::vector<double>{ 0.0, 2.0 }));
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    EXPECT_TRUE(cut_at(grab(), 100.0)) << "the cut at 1 s is not painted after the split";

    // Ctrl+E with the pointer on the right half's body, at 1.5 s.
    hover(row.topLeft() + QPointF{ 150.0, 0.75 * row.height() });
    me.key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(test::run_qt_until([&] { return starts().size() == 3; }))
      << "Ctrl+E over a region left " << starts().size() << " regions\n"
      << log();
    EXPECT_EQ(starts(), (std::vector<double>{ 0.0, 2.0, 3.0 }));

    // Nothing selected or hovered on track 1: the cuts alone draw lines.
    click(test::scene_rect(item("lanes1")).topLeft() + QPointF{ 350.0, 0.75 * row.height() });
    // Waits for the selection to move to track 2, so the picture taken next shows track 1 without
    // the look of a selection.
    ASSERT_TRUE(test::run_qt_until([&] {
        return std::holds_alternative<model::cursor>(shown_editor().selection) &&
               selected_tracks() == model::track_set{ tw_track(2) };
    }));
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    auto const picture = grab();
    EXPECT_TRUE(line_at(picture, 100.0)) << "no seam at 1 s";
    EXPECT_TRUE(line_at(picture, 150.0)) << "no seam at 1.5 s";
    // These two guard against a line_at that finds lines everywhere. The point at 50 px is the
    // middle of the first piece and lies on beat 1, so a grid line showing through the region
    // would fail here; 175 px is the middle of the last piece.
    EXPECT_FALSE(line_at(picture, 50.0)) << "a line inside a region";
    EXPECT_FALSE(line_at(picture, 175.0)) << "a line inside a region";
}

// The pointer over each part of a region shows what a press there does.
TEST_F(timeline_window, the_pointer_over_each_zone_of_a_region_shows_what_a_press_does)
{
    open();
    // Track 1's region of the first section: 0 to 200 px; an em is 16 px.
    auto const row = test::scene_rect(item("lanes0"));
    auto const h = row.height();
    auto* area = item("timelineLaneArea");
    ASSERT_NE(area, nullptr);
    // Positions are relative to the row's top left corner. The trim and fade zones share the same
    // columns, 4 px inside either end of the region (4 and 196 of 200), and only the height tells
    // them apart: fades above, trims below.
    struct zone
    {
        char const* what;
        QPointF at;
        Qt::CursorShape cursor;
    };
    std::vector<zone> const zones{
        { "body", { 100, 0.75 * h }, Qt::SizeAllCursor },
        { "left trim", { 4, 0.75 * h }, Qt::SizeHorCursor },
        { "right trim", { 196, 0.75 * h }, Qt::SizeHorCursor },
        { "fade in", { 4, 0.25 * h }, Qt::SizeBDiagCursor },
        { "fade out", { 196, 0.25 * h }, Qt::SizeFDiagCursor },
        { "upper middle", { 100, 0.25 * h }, Qt::IBeamCursor },
        { "empty lower half", { 300, 0.75 * h }, Qt::CrossCursor },
    };
    for (auto const& z : zones) {
        hover(row.topLeft() + z.at);
        // The shape changes some time after the move, so it is polled on the item that carries the
        // cursor.
        EXPECT_TRUE(test::run_qt_until([&] { return area->cursor().shape() == z.cursor; }))
          << z.what << ": the lanes show cursor " << area->cursor().shape() << ", not " << z.cursor;
    }
    auto* mode = item("probabilityMode");
    ASSERT_NE(mode, nullptr);
    click(test::scene_rect(mode).center());
    ASSERT_TRUE(test::run_qt_until([&] { return editor->property("probabilityMode").toBool(); }));
    hover(row.topLeft() + QPointF{ 60.0, 0.5 * h });
    EXPECT_TRUE(test::run_qt_until([&] { return area->cursor().shape() == Qt::SizeVerCursor; }))
      << "probability: the lanes show cursor " << area->cursor().shape();
    // Switches the mode off again, so the window shared with the other cases is left as it was
    // found.
    click(test::scene_rect(mode).center());
    ASSERT_TRUE(test::run_qt_until([&] { return !editor->property("probabilityMode").toBool(); }));
}

// --- playing

TEST_F(timeline_window, the_playhead_is_painted_where_it_plays_and_the_follow_modes_follow_it)
{
    // At 400 px per second the playhead covers 80 px in 0.2 s, so its movement stands out clearly
    // from the 3 px tolerance used below.
    open({ 400.0, 0.0 });
    // Has to match the colour the interface paints the playhead in. The scan runs through the
    // middle of the third row and returns the leftmost column within 12 of it on each channel.
    auto const colour = QColor{ "#e8453c" };
    auto const painted_playhead = [&](QImage const& image) -> std::optional<double> {
        auto const r = lanes_rect();
        auto const y = static_cast<int>(r.top() + 2.5 * row_height());
        for (int x = 0; x < r.width(); ++x)
            if (near_colour(image.pixel(static_cast<int>(r.left()) + x, y), colour, 12))
                return x;
        return std::nullopt;
    };
    click(test::scene_rect(item("playButton")).center());
    ASSERT_TRUE(test::run_qt_until([&] { return player->property("playheadS").toDouble() > 0.2; }))
      << "the transport did not play\n"
      << log();
    // The playhead moves on while the picture is taken, so its place is read before and after, and
    // the painted line must lie between the two. Reading 0.20 s and then 0.25 s at 400 px per
    // second gives 80 and 100, and anything from 77 to 103 passes. The painted values are used
    // because they are what the frame is drawn from.
    auto const shown_at = [&](double& from, double& to) {
        from = player->property("playheadS").toDouble() * number("animatedPixelsPerS") -
               number("animatedOffsetX");
        auto const image = grab();
        to = player->property("playheadS").toDouble() * number("animatedPixelsPerS") -
             number("animatedOffsetX");
        return painted_playhead(image);
    };
    double from = 0, to = 0;
    auto const first = shown_at(from, to);
    ASSERT_TRUE(first) << "no playhead painted while playing";
    EXPECT_GE(*first, from - 3.0);
    EXPECT_LE(*first, to + 3.0);
    // By now the playhead has passed 240 px, which leaves room for the 20 px of movement asked for
    // below.
    ASSERT_TRUE(test::run_qt_until([&] { return player->property("playheadS").toDouble() > 0.6; }));
    auto const second = shown_at(from, to);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first + 20.0) << "the painted playhead did not move";
    EXPECT_GE(*second, from - 3.0);
    EXPECT_LE(*second, to + 3.0);

    // "head", chosen in the follow box, pages along once the playhead nears
    // the right edge.
    auto* follow = item("followMode");
    ASSERT_NE(follow, nullptr);
    test::person me{ window };
    ASSERT_TRUE(me.choose(follow, QStringLiteral("head")));
    ASSERT_TRUE(test::run_qt_until(
      [&] { return editor->property("follow").toString() == QStringLiteral("head"); }));
    // The view starts at offset 0, so any positive offset means that it paged. This takes as long
    // as the playhead needs to get near the right edge, about three seconds for lanes 1200 px
    // wide.
    EXPECT_TRUE(test::run_qt_until([&] { return number("offsetX") > 0.0; }))
      << "the view never followed the playhead";
    settle();
    auto const paged = shown_at(from, to);
    EXPECT_TRUE(paged) << "the playhead left the view it follows";

    // "zoom" fits the section playing into the lanes.
    ASSERT_TRUE(me.choose(follow, QStringLiteral("zoom")));
    // A section lasts 4 s, so fitting one into the lanes means a quarter of their width per
    // second: 1200 px give 300 px per second.
    ASSERT_TRUE(test::run_qt_until(
      [&] { return std::abs(number("pixelsPerS") - lanes->width() / 4.0) < 1e-6; }))
      << "zoom follow left the zoom at " << number("pixelsPerS");
    // Rounds the playhead down to the start of its section: 5.3 s gives 4 s, and at 300 px per
    // second the offset must then be 1200 px.
    auto const section_start = std::floor(player->property("playheadS").toDouble() / 4.0) * 4.0;
    EXPECT_NEAR(number("offsetX"), section_start * number("pixelsPerS"), 1e-6);
}

// The parent: an X server, the child on it, its verdict.
TEST(qml_timeline_window, every_timeline_case_holds_in_a_real_window)
{
    // The filter has to match a test's full name, so it picks the fixture's cases but not this
    // test, whose suite is named qml_timeline_window. The child therefore does not start a child
    // of its own; a renamed suite has to keep that difference.
    test::run_window_cases(timeline_window_env,
                           QStringLiteral("timeline_window"),
                           QStringLiteral("timeline_window.*"),
                           std::chrono::minutes{ 15 });
}

} // namespace
} // namespace zan::qml
