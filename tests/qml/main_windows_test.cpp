#include "lib/platform/system.hpp"
#include "model/app/composer_app.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/audio_files.hpp"
#include "qml/clipboard_object.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/device_parameter.hpp"
#include "qml/document_flow.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"
#include "qml/forms.hpp"
#include "qml/history_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/playback_object.hpp"
#include "qml/player.hpp"
#include "qml/sections.hpp"
#include "qml/selection_object.hpp"
#include "qml/settings_object.hpp"
#include "qml/timeline_object.hpp"
#include "qml/tracks.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/bare_command_line.hpp"
#include "tests/qml/main_window_fixture.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The interface files as a whole: each window loads without a warning with
// every panel and dialog open.
namespace zan::qml {
namespace {

TEST_F(qml_main_window, the_composer_loads_and_opens_every_part_without_a_warning)
{
    auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_TRUE(window);
    open_everything(window.get(), composer_dialog_openers);
    for (auto const* name :
         { "composerApp",    "transport",    "trackHeaders",   "timelineViews",  "timelineList",
           "sectionsPanel",  "formsPanel",   "historyPanel",   "clipboardPanel", "audioFilesPanel",
           "equaliserPanel", "limiterPanel", "messagesPanel",  "logPanel",       "filesPanel",
           "progressRows",   "statusRow",    "settingsDialog", "exportDialog",   "renderDialog",
           "aboutDialog",    "openDialog",   "saveAsDialog",   "collectDialog",  "cancelWorkDialog",
           "unsavedDialog" })
        EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// Nobody sees a dialog before it opens: a start makes none, and each is made
// as it first opens, works as one made at start, and is kept with what was
// set in it.
TEST_F(qml_main_window, the_composer_makes_each_dialog_as_it_first_opens_and_keeps_it)
{
    auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_TRUE(window);
    auto* quick = activated(window.get());
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(test::run_qt_until_drawn(quick));
    auto const made = [&] {
        std::set<std::string> out;
        for (auto const* name : { "openDialog",
                                  "saveAsDialog",
                                  "collectDialog",
                                  "exportDialog",
                                  "renderDialog",
                                  "aboutDialog",
                                  "restoreQuestion",
                                  "settingsDialog",
                                  "cancelWorkDialog",
                                  "unsavedDialog" })
            if (window->findChild<QObject*>(QString::fromLatin1(name)))
                out.insert(name);
        return out;
    };
    EXPECT_EQ(made(), std::set<std::string>{});

    // Save as by its keys: made then, and it saves where the name says.
    test::person me{ quick };
    me.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(shown_dialog(window.get(), QStringLiteral("saveAsDialog")), nullptr);
    EXPECT_EQ(made(), std::set<std::string>{ "saveAsDialog" });
    auto const target = xdg.root / "named.zancomposer";
    ASSERT_TRUE(me.type_file_name(target.string()));
    auto* app = window->findChild<QObject*>(QStringLiteral("composerApp"));
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(test::run_qt_until([&] {
        return std::filesystem::exists(target) &&
               app->property("filePath").toUrl() ==
                 QUrl::fromLocalFile(QString::fromStdString(target.string()));
    }))
      << app->property("filePath").toUrl().toString().toStdString();

    // A form half filled and cancelled opens again as it was left.
    ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Render…") }));
    auto* render = shown_dialog(window.get(), QStringLiteral("renderDialog"));
    ASSERT_NE(render, nullptr);
    auto* batch = me.wait_for([&] { return me.shown_named(QStringLiteral("renderBatch")); },
                              "the versions box");
    ASSERT_TRUE(me.spin(batch, 2));
    ASSERT_TRUE(me.click_button(QStringLiteral("Cancel")));
    ASSERT_TRUE(test::run_qt_until([&] { return !render->property("visible").toBool(); }));
    ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Render…") }));
    EXPECT_EQ(shown_dialog(window.get(), QStringLiteral("renderDialog")), render);
    batch = me.wait_for([&] { return me.shown_named(QStringLiteral("renderBatch")); },
                        "the versions box");
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->property("value").toInt(), 3);
    EXPECT_EQ(made(), (std::set<std::string>{ "saveAsDialog", "renderDialog" }));
    me.keep_picture_on_failure(QDir::currentPath());
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

TEST_F(qml_main_window, the_player_loads_and_opens_every_part_without_a_warning)
{
    auto window = load(QStringLiteral("/Zan/Player/Main.qml"), QStringLiteral("PlayerApp"));
    ASSERT_TRUE(window);
    open_everything(window.get(), player_dialog_openers);
    for (auto const* name : { "playerApp",
                              "transport",
                              "regenerateButton",
                              "durationLabel",
                              "masterControls",
                              "timelineList",
                              "messagesPanel",
                              "logPanel",
                              "progressRows",
                              "statusRow",
                              "settingsDialog",
                              "openDialog" })
        EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// The input controls shown below `item` that say nothing of what they are:
// no text of their own (a button's, a box's), no tooltip and no label just
// before them, on their left on the same line or right above them. What a
// control holds (a field's text, a combo's choice) is its value, not its
// label; a list's rows show what they are.
struct shown_part
{
    QRectF at;
    // The popup it shows in (null: the window's own content): a label
    // belongs to a control in the same.
    QQuickItem const* layer;
};
struct shown_parts
{
    std::vector<QQuickItem*> controls;
    std::vector<shown_part> texts;
};

QQuickItem const* popup_layer(QQuickItem const* item)
{
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem"))
            return item;
    return nullptr;
}

void collect_shown_parts(QQuickItem* item, shown_parts& out)
{
    for (auto* child : item->childItems()) {
        // The toolkit's own file dialog's folder bar and its up button are
        // not ours to label.
        if (!child->isVisible() || child->opacity() <= 0.0 ||
            child->inherits("QQuickItemDelegate") || child->inherits("QQuickFolderBreadcrumbBar"))
            continue;
        if (child->inherits("QQuickText") &&
            !child->property("text").toString().trimmed().isEmpty())
            out.texts.push_back({ test::scene_rect(child), popup_layer(child) });
        bool const input = child->inherits("QQuickAbstractButton") ||
                           child->inherits("QQuickSpinBox") || child->inherits("QQuickComboBox") ||
                           child->inherits("QQuickSlider") || child->inherits("QQuickDial") ||
                           child->inherits("QQuickTextField") ||
                           child->inherits("QQuickTextArea") ||
                           QByteArray{ child->metaObject()->className() }.startsWith("Knob");
        if (input)
            out.controls.push_back(child);
        else
            collect_shown_parts(child, out);
    }
}

void unlabelled_controls(QQuickItem* root, std::set<std::string>& out)
{
    shown_parts parts;
    collect_shown_parts(root, parts);
    std::vector<shown_part> inputs;
    for (auto* c : parts.controls)
        inputs.push_back({ test::scene_rect(c), popup_layer(c) });
    // A text ending left of the control on its line, or above it, with no
    // other control between them.
    auto const labelled_beside = [&](QRectF const& at, QQuickItem const* layer) {
        for (auto const& [t, text_layer] : parts.texts) {
            if (text_layer != layer)
                continue;
            bool const left =
              t.right() <= at.left() + 1.0 && t.top() < at.bottom() && t.bottom() > at.top();
            bool const above = t.bottom() <= at.top() + 1.0 && at.top() - t.bottom() < 12.0 &&
                               t.left() < at.right() && t.right() > at.left();
            if (!left && !above)
                continue;
            auto const between =
              left ? QRectF{ QPointF{ t.right(), at.top() }, QPointF{ at.left(), at.bottom() } }
                   : QRectF{ QPointF{ at.left(), t.bottom() }, QPointF{ at.right(), at.top() } };
            bool const blocked =
              std::any_of(inputs.begin(), inputs.end(), [&](shown_part const& other) {
                  return other.layer == layer && other.at != at &&
                         between.adjusted(1, 1, -1, -1).intersects(other.at);
              });
            if (!blocked)
                return true;
        }
        return false;
    };
    for (auto* control : parts.controls) {
        if (control->inherits("QQuickAbstractButton") &&
            !control->property("text").toString().trimmed().isEmpty())
            continue;
        if (auto* context = QQmlEngine::contextForObject(control)) {
            QQmlExpression expression{ context, control, QStringLiteral("ToolTip.text") };
            if (!expression.evaluate().toString().trimmed().isEmpty())
                continue;
        }
        if (labelled_beside(test::scene_rect(control), popup_layer(control)))
            continue;
        QString name = control->objectName();
        for (auto const* up = control->parentItem(); name.isEmpty() && up; up = up->parentItem())
            name =
              up->objectName().isEmpty() ? QString{} : QStringLiteral("in ") + up->objectName();
        out.insert(QString::fromLatin1(control->metaObject()->className()).toStdString() + " " +
                   name.toStdString());
    }
}

// Each window with every panel, dialog and the editor's details shown in
// turn: every control a person can set says what it sets.
TEST_F(qml_main_window, every_input_control_shows_its_label_or_a_tooltip)
{
    struct row
    {
        char const* file;
        char const* root;
        std::vector<opener> const& openers;
    };
    for (auto const& [file, root, openers] :
         { row{ "/Zan/Composer/Main.qml", "ComposerApp", composer_dialog_openers },
           row{ "/Zan/Player/Main.qml", "PlayerApp", player_dialog_openers } }) {
        SCOPED_TRACE(file);
        auto window = load(QString::fromLatin1(file), QString::fromLatin1(root));
        ASSERT_TRUE(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_NE(quick, nullptr);
        if (auto* bar = window->findChild<QQuickItem*>(QStringLiteral("editorBar")))
            bar->setProperty("detailsShown", true);
        std::set<std::string> unlabelled;
        unlabelled_controls(quick->contentItem(), unlabelled);
        // Read once the part shows laid out.
        open_everything(window.get(), openers, [&] {
            EXPECT_TRUE(test::run_qt_until_drawn(quick));
            unlabelled_controls(quick->contentItem(), unlabelled);
        });
        EXPECT_TRUE(unlabelled.empty()) << ::testing::PrintToString(unlabelled);
        window.reset();
    }
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// The newest history entry's text.
QString newest_history_text(QObject* window)
{
    auto* app = window->findChild<QObject*>(QStringLiteral("composerApp"));
    auto* history = qobject_cast<QAbstractItemModel*>(app->property("history").value<QObject*>());
    if (!history || history->rowCount() == 0)
        return {};
    return history->data(history->index(0, 0), history->roleNames().key("description")).toString();
}

TEST_F(qml_main_window, new_starts_a_document_and_closing_with_changes_asks_first)
{
    auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_TRUE(window);
    auto* quick = activated(window.get());
    ASSERT_NE(quick, nullptr);
    test::person me{ quick };
    auto* app = window->findChild<QObject*>(QStringLiteral("composerApp"));
    ASSERT_NE(app, nullptr);
    auto* add = me.wait_for([&] { return me.shown_named(QStringLiteral("addTrackButton")); },
                            "the add-track button");
    me.click(add);
    ASSERT_TRUE(
      test::run_qt_until([&] { return newest_history_text(window.get()) == "Add new track"; }))
      << newest_history_text(window.get()).toStdString();
    // File > New over changes asks first; Discard lets it go on.
    ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("New") }));
    ASSERT_NE(shown_dialog(window.get(), QStringLiteral("unsavedDialog")), nullptr);
    ASSERT_TRUE(me.click_button(QStringLiteral("Discard")));
    EXPECT_TRUE(
      test::run_qt_until([&] { return newest_history_text(window.get()) == "New document"; }))
      << newest_history_text(window.get()).toStdString();
    EXPECT_FALSE(window->property("title").toString().contains(QStringLiteral(" *")));

    // An edit marks the title until it is saved.
    me.click(add);
    ASSERT_TRUE(test::run_qt_until([&] { return app->property("dirty").toBool(); }));
    EXPECT_TRUE(window->property("title").toString().contains(QStringLiteral(" *")))
      << window->property("title").toString().toStdString();

    // Closing asks; the window stays until the answer.
    me.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_NE(shown_dialog(window.get(), QStringLiteral("unsavedDialog")), nullptr);
    EXPECT_TRUE(quick->isVisible());
    EXPECT_FALSE(window->property("quitting").toBool());
    me.keep_picture_on_failure(QDir::currentPath());
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// Every item of the composer's top bar that shows, with the window's
// rectangle it covers.
void collect_top_bar_items(QQuickItem* item, std::vector<std::pair<QQuickItem*, QRectF>>& out)
{
    for (auto* child : item->childItems()) {
        if (!child->isVisible() || child->width() <= 0.0 || child->height() <= 0.0)
            continue;
        out.emplace_back(child, test::scene_rect(child));
        collect_top_bar_items(child, out);
    }
}

TEST_F(qml_main_window, at_1280_px_wide_every_part_of_the_top_bar_lies_inside_the_window)
{
    auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quick, nullptr);
    quick->resize(1280, 800);
    auto* bar = window->findChild<QQuickItem*>(QStringLiteral("toolBar"));
    ASSERT_NE(bar, nullptr);
    // Laid out at this width: the bar spans the window.
    ASSERT_TRUE(
      test::run_qt_until([&] { return quick->width() == 1280 && bar->width() == 1280.0; }))
      << "waited three minutes for the bar to span the window";
    ASSERT_TRUE(test::run_qt_until_drawn(quick))
      << "waited three minutes for two frames at this width";

    std::vector<std::pair<QQuickItem*, QRectF>> items;
    collect_top_bar_items(bar, items);
    ASSERT_FALSE(items.empty());
    std::vector<std::string> outside;
    for (auto const& [item, rect] : items)
        if (rect.left() < -0.5 || rect.top() < -0.5 || rect.right() > 1280.5 ||
            rect.bottom() > 800.5)
            outside.push_back(
              (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                            : item->objectName())
                .toStdString() +
              " at " + std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + " .. " +
              std::to_string(rect.right()) + ", " + std::to_string(rect.bottom()));
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    // The fields named in the bar are all there to reach.
    for (auto const* name : { "playButton",
                              "playheadField",
                              "masterGainFader",
                              "masterPanningKnob",
                              "documentBpm",
                              "documentBeats",
                              "documentUnit",
                              "artistName",
                              "trackTitle",
                              "startTime" }) {
        auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isVisible()) << name;
    }
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// The median lightness of what the window shows of an item.
double main_window_ground_lightness(QQuickWindow* window, QQuickItem* item)
{
    return ground_lightness(window->grabWindow(), test::scene_rect(item).toAlignedRect());
}

TEST_F(qml_main_window, the_panels_take_the_colours_of_the_theme_setting)
{
    // From the style's own light palette, as a fresh process starts: an
    // earlier window of this process may have left the dark one, and setting
    // the palette the application already has shows no change.
    zan::platform::use_light_appearance();
    auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick, zan::test::qt_wait_limit));
    test::person me{ quick };
    auto* settings = window->findChild<QObject*>(QStringLiteral("composerApp"))
                       ->property("settings")
                       .value<QObject*>();
    ASSERT_NE(settings, nullptr);
    struct row
    {
        char const* theme;
        bool dark;
    };
    // Dark by default; each change of the setting recolours what is shown,
    // the panels and the controls that colour themselves only at times
    // (the play button while playing) alike.
    for (auto const& [theme, dark] :
         { row{ "", true }, row{ "light", false }, row{ "dark", true } }) {
        // Chosen in the settings dialog.
        if (*theme) {
            ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Settings…") }));
            ASSERT_TRUE(me.choose(
              me.wait_for([&] { return me.shown_named(QStringLiteral("theme")); }, "the theme box"),
              QString::fromLatin1(theme)));
            ASSERT_TRUE(me.click_button(QStringLiteral("Close")));
            auto* dialog = window->findChild<QObject*>(QStringLiteral("settingsDialog"));
            ASSERT_TRUE(test::run_qt_until([&] { return !dialog->property("visible").toBool(); }));
        }
        for (auto const* name : { "trackHeaders", "sectionsPanel", "playButton", "recordButton" }) {
            SCOPED_TRACE(std::string{ name } + " " + theme);
            auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(test::run_qt_until([&] { return item->isVisible() && item->width() > 0; }));
            double ground = -1.0;
            EXPECT_TRUE(test::run_qt_until([&] {
                ground = main_window_ground_lightness(quick, item);
                // Controls lighten their ground in a gradient: the bounds
                // leave room for it and still part the themes.
                return dark ? ground >= 0.0 && ground < 0.4 : ground > 0.6;
            }))
              << ground << " " << settings->property("theme").toString().toStdString();
        }
        // The dialogs as they open from their menu entries after the change,
        // their buttons too.
        struct opened
        {
            char const* name;
            char const* entry;
            char const* close;
        };
        for (auto const& [name, entry, close] :
             { opened{ "settingsDialog", "Settings…", "Close" },
               opened{ "exportDialog", "Export bundle…", "Cancel" },
               opened{ "renderDialog", "Render…", "Cancel" },
               opened{ "aboutDialog", "About", "Close" } }) {
            ASSERT_TRUE(me.menu({ QStringLiteral("File"), QString::fromUtf8(entry) }));
            auto* dialog = shown_dialog(window.get(), QString::fromLatin1(name));
            ASSERT_NE(dialog, nullptr) << name;
            ASSERT_TRUE(test::run_qt_until([&] { return dialog->property("opened").toBool(); }))
              << name;
            for (auto const* part : { "background", "footer" }) {
                SCOPED_TRACE(std::string{ name } + " " + part + " " + theme);
                auto* item = dialog->property(part).value<QQuickItem*>();
                ASSERT_NE(item, nullptr);
                double ground = -1.0;
                EXPECT_TRUE(test::run_qt_until([&] {
                    ground = main_window_ground_lightness(quick, item);
                    return dark ? ground >= 0.0 && ground < 0.4 : ground > 0.6;
                }))
                  << ground;
            }
            ASSERT_TRUE(me.click_button(QString::fromLatin1(close)));
            ASSERT_TRUE(test::run_qt_until([&] { return !dialog->property("visible").toBool(); }))
              << name;
        }
    }
    me.keep_picture_on_failure(QDir::currentPath());
    EXPECT_EQ(settings->property("theme").toString(), QStringLiteral("dark"));
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// The composer window on a real device (the JACK server's dummy driver).
class qml_main_window_jack : public qml_main_window
{
  protected:
    zan::test::jack_server server;
};

std::string main_window_file_text(std::filesystem::path const& path)
{
    std::ifstream in{ path, std::ios::binary };
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Frames of the audio file at `path` as libsndfile reads it; -1 when it
// cannot be read.
long long main_window_sound_frames(std::string const& path)
{
    SF_INFO info{};
    auto* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return static_cast<long long>(info.frames);
}

// The take's files: every audio file of the document in a recordings folder.
std::vector<std::string> main_window_takes(ComposerApp& app)
{
    std::vector<std::string> out;
    for (auto const& [id, path] : model::visible_arrangement(app.store()->get()).audio_files)
        if (auto const* local = std::get_if<model::local_file_path>(&path))
            if (local->path.find("/recordings/") != std::string::npos)
                out.push_back(local->path);
    return out;
}

TEST_F(qml_main_window_jack, closing_while_recording_waits_for_the_take_then_asks)
{
    ASSERT_TRUE(server.ready()) << server.problem();
    test::bare_command_line const bare_arguments;
    // What the musician answers, and whether the document on disk then has
    // the take.
    // A stream that died while recording leaves the take to be handed over
    // without it.
    struct row
    {
        char const* answer;
        bool saved;
        bool stream_dies;
    };
    for (auto const& r : { row{ "Save", true, false },
                           row{ "Discard", false, false },
                           row{ "Save", true, true } }) {
        SCOPED_TRACE(std::string{ r.answer } + (r.stream_dies ? " after the stream died" : ""));
        auto const doc = xdg.root / (std::string{ r.saved ? "saved" : "discarded" } +
                                     (r.stream_dies ? "-alone" : "") + ".zancomposer");
        auto window = load(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
        ASSERT_TRUE(window);
        auto* app = window->findChild<ComposerApp*>(QStringLiteral("composerApp"));
        ASSERT_TRUE(app && app->started());
        // A loaded machine makes the dummy server late (xruns); the stream
        // runs all the same, later.
        ASSERT_TRUE(test::run_qt_until([&] { return app->audio_engine()->running(); },
                                       std::chrono::minutes{ 3 }))
          << "the audio engine never ran";
        auto* tracks = app->arrangement()->property("tracks").value<QObject*>();
        auto* selection = app->editor()->property("selection").value<QObject*>();
        auto* player = app->arrangement()->player();
        ASSERT_TRUE(tracks && selection && player);

        // A saved document of one armed track.
        QMetaObject::invokeMethod(tracks, "add");
        ASSERT_TRUE(test::run_qt_until(
          [&] { return !model::visible_arrangement(app->store()->get()).track_order.empty(); },
          std::chrono::minutes{ 3 }))
          << "the track was never added";
        QMetaObject::invokeMethod(selection, "selectTrack", Q_ARG(int, 0));
        app->save(QUrl::fromLocalFile(QString::fromStdString(doc.string())));
        ASSERT_TRUE(test::run_qt_until(
          [&] {
              return std::filesystem::exists(doc) && !app->dirty() &&
                     !player->player.track_selection.get().empty();
          },
          std::chrono::minutes{ 3 }))
          << "the document was never saved with its track selected";
        auto const before = main_window_file_text(doc);

        // Recording, long enough for a region in progress; then closing at once.
        player->record(true);
        ASSERT_TRUE(test::run_qt_until(
          [&] {
              return !player->player.recorder.recording_regions().get().empty() &&
                     player->playheadS() > 0.2;
          },
          std::chrono::minutes{ 3 }))
          << "the take never reached 0.2 s";
        auto* quick = activated(window.get());
        ASSERT_NE(quick, nullptr);
        test::person me{ quick };
        if (r.stream_dies)
            app->audio_engine()->stop();
        // File > Quit closes the window as its close button does.
        me.key(Qt::Key_Q, Qt::ControlModifier);
        auto* ask =
          shown_dialog(window.get(), QStringLiteral("unsavedDialog"), std::chrono::minutes{ 3 });
        ASSERT_NE(ask, nullptr) << "closing did not ask";
        // The question came with the take in the document.
        EXPECT_TRUE(app->dirty());
        EXPECT_FALSE(player->recording());
        auto const takes = main_window_takes(*app);
        ASSERT_EQ(takes.size(), 1u) << ::testing::PrintToString(takes);
        EXPECT_FALSE(window->property("quitting").toBool());

        ASSERT_TRUE(me.click_button(QString::fromLatin1(r.answer)));
        // Quitting follows the session's save.
        ASSERT_TRUE(test::run_qt_until([&] { return window->property("quitting").toBool(); },
                                       std::chrono::minutes{ 3 }))
          << "the window never started quitting after the answer";
        auto const after = main_window_file_text(doc);
        if (r.saved) {
            EXPECT_FALSE(app->dirty());
            EXPECT_NE(after.find(std::filesystem::path{ takes[0] }.filename().string()),
                      std::string::npos)
              << after;
        } else {
            EXPECT_EQ(after, before);
        }
        // The take's file is written by the time the application is gone,
        // whatever the answer.
        window.reset();
        EXPECT_GT(main_window_sound_frames(takes[0]), 0) << takes[0];
    }
}

} // namespace
} // namespace zan::qml
