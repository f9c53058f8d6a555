#include "qml/document_flow.hpp"

#include "model/arrangement/initial_arrangement.hpp"
#include "model/document/document_io.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/composer_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The flow of Close, New, Open and the recent files as the window drives it:
// a command, the questions it asks, the answers handed back and what the
// root then does.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;

// Which of the flow's questions and ends were signalled, in order.
class flow_signals
{
  public:
    explicit flow_signals(DocumentFlow& flow)
    {
        watch(flow, &DocumentFlow::askCancelWork, "askCancelWork");
        watch(flow, &DocumentFlow::askSave, "askSave");
        watch(flow, &DocumentFlow::askName, "askName");
        watch(flow, &DocumentFlow::chooseDocument, "chooseDocument");
        watch(flow, &DocumentFlow::closeReady, "closeReady");
    }

    std::vector<std::string> take() { return std::exchange(seen_, {}); }

  private:
    void watch(DocumentFlow& flow, void (DocumentFlow::*signal)(), char const* name)
    {
        QObject::connect(&flow, signal, &flow, [this, name] { seen_.emplace_back(name); });
    }

    std::vector<std::string> seen_;
};

using command = std::function<void(DocumentFlow&)>;
command const close_window = [](DocumentFlow& f) { f.closeWindow(); };
command const new_document = [](DocumentFlow& f) { f.newDocument(); };
command const open_document = [](DocumentFlow& f) { f.open(); };
command const open_recent = [](DocumentFlow& f) {
    f.openRecent(QStringLiteral("/nowhere/song.zancomposer"));
};

// Without a root nothing is unsaved and nothing runs: each command goes
// straight to its end, and an answer to a question never asked does nothing.
TEST(document_flow, without_a_root_each_command_goes_straight_on)
{
    struct row
    {
        char const* name;
        command start;
        std::vector<std::string> seen;
    };
    std::vector<row> const rows{
        { "close", close_window, { "closeReady" } },
        { "new", new_document, {} },
        { "open", open_document, { "chooseDocument" } },
        { "recent", open_recent, {} },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        DocumentFlow flow;
        flow_signals seen{ flow };
        r.start(flow);
        EXPECT_EQ(seen.take(), r.seen);
        flow.cancelWork();
        flow.keepWork();
        flow.saveChanges();
        flow.discardChanges();
        flow.keepChanges();
        flow.nameChosen(QUrl::fromLocalFile(QStringLiteral("/nowhere/named.zancomposer")));
        flow.noName();
        EXPECT_TRUE(seen.take().empty());
    }
}

// A composer root made by QML in temporary folders, whose flow the test
// drives as the window would.
class document_flow_root : public testing::Test
{
  protected:
    document_flow_root()
    {
        zan::test::use_no_jack_server();
        fs::create_directories(work());
        ComposerApp::set_seed_source([] { return 4321u; });
        // Not the test program's own arguments.
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
        test::write_root_settings(xdg, {});
        object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        flow.setApp(&root());
    }
    ~document_flow_root() override
    {
        object.reset();
        ComposerApp::set_seed_source({});
        ComposerApp::set_command_line({});
    }

    fs::path work() const { return xdg.root / "work"; }
    ComposerApp& root() { return *qobject_cast<ComposerApp*>(object.get()); }

    bool step_until(std::function<bool()> const& done)
    {
        return test::run_qt_until([&] {
            root().step();
            return done();
        });
    }

    // The flow's questions and ends until `count` came, and any that follow
    // in a few more rounds of the root and Qt's events.
    std::vector<std::string> signalled(std::size_t count)
    {
        std::vector<std::string> got;
        auto const gather = [&] {
            for (auto& s : seen.take())
                got.push_back(s);
        };
        step_until([&] {
            gather();
            return got.size() >= count;
        });
        int rounds = 0;
        step_until([&] { return ++rounds >= 20; });
        gather();
        return got;
    }

    // Adds a track: the document has unsaved changes.
    void change()
    {
        QMetaObject::invokeMethod(
          root().property("arrangement").value<QObject*>()->property("tracks").value<QObject*>(),
          "add");
        ASSERT_TRUE(step_until([&] { return root().dirty(); }));
    }

    test::xdg_scratch xdg;
    test::qml_engine qml;
    std::unique_ptr<QObject> object;
    DocumentFlow flow;
    flow_signals seen{ flow };
};

TEST_F(document_flow_root, unsaved_changes_are_asked_about_and_each_answer_does_its_part)
{
    ASSERT_TRUE(root().started());
    // Setting the same root again is no change; another one is.
    QSignalSpy changed{ &flow, &DocumentFlow::appChanged };
    flow.setApp(&root());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(flow.app(), &root());
    flow.setApp(nullptr);
    flow.setApp(&root());
    EXPECT_EQ(changed.count(), 2);

    // Untouched and untitled: nothing to ask or save.
    close_window(flow);
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "closeReady" });
    open_document(flow);
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "chooseDocument" });

    struct row
    {
        char const* name;
        command start;
        std::function<void()> answer;
        // What the flow signals once answered, whether the document is then
        // saved (to "named") and whether it still holds the change.
        std::vector<std::string> then;
        bool saved;
        bool kept;
    };
    auto const named = work() / "named.zancomposer";
    auto const named_url = QUrl::fromLocalFile(QString::fromStdString(named.string()));
    std::vector<row> const rows{
        { "close kept", close_window, [&] { flow.keepChanges(); }, {}, false, true },
        { "close discarded",
          close_window,
          [&] { flow.discardChanges(); },
          { "closeReady" },
          false,
          true },
        { "open discarded",
          open_document,
          [&] { flow.discardChanges(); },
          { "chooseDocument" },
          false,
          true },
        { "new discarded", new_document, [&] { flow.discardChanges(); }, {}, false, false },
        { "close saved without a name",
          close_window,
          [&] {
              flow.saveChanges();
              flow.noName();
          },
          { "askName" },
          false,
          true },
        { "close saved",
          close_window,
          [&] {
              flow.saveChanges();
              flow.nameChosen(named_url);
          },
          { "askName", "closeReady" },
          true,
          false },
        // Named now, it is saved to its file without a question.
        { "close saved to its file",
          close_window,
          [&] { flow.saveChanges(); },
          { "closeReady" },
          true,
          false },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        if (!root().dirty())
            change();
        r.start(flow);
        EXPECT_EQ(signalled(1), std::vector<std::string>{ "askSave" });
        r.answer();
        EXPECT_EQ(signalled(r.then.size()), r.then);
        EXPECT_EQ(fs::exists(named), r.saved);
        EXPECT_EQ(root().dirty(), r.kept);
        if (r.saved) {
            EXPECT_EQ(root().filePath(), named_url);
        }
    }

    // A recent file opens once the changes are let go.
    auto const other = work() / "other.zancomposer";
    fs::copy_file(named, other);
    change();
    flow.openRecent(QString::fromStdString(other.string()));
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "askSave" });
    flow.discardChanges();
    EXPECT_TRUE(step_until([&] {
        return root().filePath() == QUrl::fromLocalFile(QString::fromStdString(other.string()));
    }));
}

// Work running in the background is asked about only when the run ends:
// Open goes on beside it, Close asks. Kept, nothing closes and the work goes
// on; cancelled, it stops and the window may close.
TEST_F(document_flow_root, running_work_is_asked_about_on_close_and_each_answer_does_its_part)
{
    // A song whose one section follows itself, so that an hour of it renders
    // for a long while.
    auto a = model::initial_arrangement(util::random_engine{ 7 });
    auto const section = a.section_order[0];
    a.forms = a.forms.update(a.current_form, [&](model::form f) {
        f.start_probabilities = f.start_probabilities.set(section, 1.0f);
        f.transition_probabilities = f.transition_probabilities.set({ section, section }, 1.0f);
        return f;
    });
    model::document_t song;
    song.arrangement = a;
    song.editor = model::reset_editor(model::editor{}, a);
    auto const path = work() / "song.zancomposer";
    model::save_document(path.string(), song, {}, model::document_location_none{});
    QSignalSpy loaded{ &root(), &ComposerApp::documentLoaded };
    root().load(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    ASSERT_TRUE(step_until([&] { return loaded.count() > 0; }));

    auto const renders = work() / "renders";
    fs::create_directories(renders);
    root().renderGenerate(QUrl::fromLocalFile(QString::fromStdString((renders / "hour").string())),
                          QStringLiteral(".wav"),
                          3600.0,
                          1,
                          5,
                          8000,
                          16,
                          0.5);
    ASSERT_TRUE(step_until([&] { return root().hasCancellableWork(); }));

    open_document(flow);
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "chooseDocument" });
    close_window(flow);
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "askCancelWork" });
    flow.keepWork();
    EXPECT_TRUE(signalled(0).empty());
    EXPECT_TRUE(root().hasCancellableWork());

    close_window(flow);
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "askCancelWork" });
    flow.cancelWork();
    EXPECT_EQ(signalled(1), std::vector<std::string>{ "closeReady" });
    EXPECT_TRUE(step_until([&] { return !root().hasCancellableWork(); }));
    // A cancelled render leaves no file behind.
    EXPECT_TRUE(step_until([&] { return fs::is_empty(renders); }));
}

} // namespace
} // namespace zan::qml
