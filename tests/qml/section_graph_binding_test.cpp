/*
 * Checks that giving a SectionGraphView a model and an editor ties it to the live store. Store
 * edits go through settle() and then show in the view's readers and node positions, while an edit
 * sent through the view's context must come back as a history entry. The fixture opens the store
 * before it builds the editor and the view, since both read from it. The tests then set, repeat,
 * clear or destroy the bound objects and compare which sections the view still places.
 */
#include "lib/paint/recording_painter.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/editor_object.hpp"
#include "qml/graph/circle_section_graph.hpp"
#include "qml/graph/section_graph_view.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <utility>

namespace zan::qml {
namespace {

using test::sec;

// The view with what it reads of the store open to the checks.
class bound_graph_view : public SectionGraphView
{
  public:
    using SectionGraphView::bpm;
    using SectionGraphView::context;
    using SectionGraphView::editor_section_selection;
};

// Takes the ids from the positions the layout has given, so it shows what the view would draw and
// not merely what the store holds. A set makes the comparison independent of the order of the
// nodes.
std::set<model::section_id> bound_graph_nodes(SectionGraphView const& v)
{
    std::set<model::section_id> out;
    for (auto const& [id, p] : v.node_positions())
        out.insert(id);
    return out;
}

// The small document in the composer's store, shown through the arrangement
// and editor objects as the composer root builds them, and a graph view in
// an offscreen window with the circle layout.
class section_graph_binding : public test::arrangement_store
{
  protected:
    // The store has to be open before the editor is built, because the editor's context and
    // readers are taken from it. No model is set here: each test binds its own, so the unbound
    // state can be checked too.
    void SetUp() override
    {
        open();
        editor = std::make_unique<Editor>(
          Editor::context_t{ store().get_context() },
          editor_reader(),
          arrangement_reader(),
          store().map([](model::composer_app const& a) { return a.status; }),
          store().map([](model::composer_app const& a) { return a.settings.ui.zoom; }));
        // The window has the same size as the view and is not shown; the tests that need drawing
        // call paint themselves.
        window.resize(400, 300);
        view = std::make_unique<bound_graph_view>();
        view->setParentItem(window.contentItem());
        view->setSize({ 400, 300 });
        // The clock stands still at one nanosecond, so no time passes between frames and the
        // results do not depend on the speed of the machine.
        view->set_clock([] { return std::chrono::nanoseconds{ 1 }; });
        view->set_refresh_rate_source([] { return 60.0; });
        // A cursor far outside the 400 by 300 view keeps the real pointer from hovering over a
        // node.
        view->set_cursor_source([] { return QPoint{ -10000, -10000 }; });
        view->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        view->setBoldFontPath(QUrl::fromLocalFile(
          QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
        // The layout is in place before a model is bound, so the first document already gets its
        // positions from it.
        view->setGraphLayout(&circle);
    }
    // The view goes first, as it points to the editor, the layout and the window's content item;
    // the editor goes before the store it reads from is torn down by the base class.
    void TearDown() override
    {
        view.reset();
        editor.reset();
        arrangement_store::TearDown();
    }

    // Selects by place in the timeline, counted from 0, so in the small document index 1 is
    // sec(2). It settles before it returns, so the caller can read the new selection at once.
    void select_timeline_item(std::size_t index)
    {
        store().dispatch(model::history_action{ model::editor_action{
          model::selection_action{ model::select_timeline_item_action{ index } } } });
        settle();
    }

    // The view holds plain pointers to the layout and to the window's content item. Members are
    // destroyed in reverse order, so both stay declared above the view.
    circle_section_graph circle;
    QQuickWindow window;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<bound_graph_view> view;
};

TEST_F(section_graph_binding, a_model_binds_the_view_to_the_live_document)
{
    // The spy is attached before the first write, so its count covers the whole life of the
    // binding.
    QSignalSpy changed{ view.get(), &SectionGraphView::modelChanged };
    EXPECT_TRUE(bound_graph_nodes(*view).empty()) << "bound to nothing yet";

    // As a QML file writes it.
    ASSERT_TRUE(view->setProperty("model", QVariant::fromValue(&arr())));
    EXPECT_EQ(view->model(), &arr());
    EXPECT_EQ(changed.count(), 1);
    view->setModel(&arr());
    EXPECT_EQ(changed.count(), 1) << "an equal write";
    EXPECT_EQ(bound_graph_nodes(*view), (std::set<model::section_id>{ sec(1), sec(2), sec(3) }));
    EXPECT_EQ(view->bpm.get(), 120.0);

    // The store's edits reach the view's readers, and the view's own edits
    // go to the store as history entries.
    edit(model::delete_section_action{ sec(2) });
    EXPECT_EQ(bound_graph_nodes(*view), (std::set<model::section_id>{ sec(1), sec(3) }));
    // Counted after the deletion, so that the one entry added below can only come from the tempo
    // edit sent through the view.
    auto const entries = app().history.snapshots.size();
    set_time(100);
    view->context.dispatch(model::change_bpm_action{ 90.0, {} });
    settle();
    EXPECT_EQ(current().bpm, 90.0);
    EXPECT_EQ(view->bpm.get(), 90.0);
    EXPECT_EQ(app().history.snapshots.size(), entries + 1);

    // Null keeps the last document's readers rather than emptying the view.
    view->setModel(nullptr);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(view->model(), nullptr);
    // This edit comes after the model was cleared, so the new tempo can reach the view only
    // through readers it kept.
    edit(model::change_bpm_action{ 100.0, {} });
    EXPECT_EQ(view->bpm.get(), 100.0);
    EXPECT_EQ(bound_graph_nodes(*view), (std::set<model::section_id>{ sec(1), sec(3) }));
}

TEST_F(section_graph_binding, an_editor_binds_the_section_selection)
{
    QSignalSpy changed{ view.get(), &SectionGraphView::editorChanged };
    view->setModel(&arr());
    ASSERT_TRUE(view->setProperty("editor", QVariant::fromValue(editor.get())));
    EXPECT_EQ(view->editor(), editor.get());
    EXPECT_EQ(changed.count(), 1);

    // The selection is made through the store and not on the view, so the value read next has come
    // through the editor's binding.
    select_timeline_item(1);
    EXPECT_EQ(view->editor_section_selection.get(), section_id_set{}.insert(sec(2)));
    view->setEditor(nullptr);
    EXPECT_EQ(changed.count(), 2);
    select_timeline_item(0);
    EXPECT_EQ(view->editor_section_selection.get(), section_id_set{}.insert(sec(1)))
      << "null keeps following the last editor";
}

TEST_F(section_graph_binding, a_qml_file_hands_the_view_its_model_and_editor)
{
    auto object = qml.create(QStringLiteral(R"(
        import QtQuick 2.15
        import Zan.Core 1.0
        import Zan.Graph 1.0
        SectionGraphView {
            property int models: 0
            onModelChanged: models += 1
            readonly property bool bound: model !== null && editor !== null
        }
    )"),
                             { { QStringLiteral("model"), QVariant::fromValue(&arr()) },
                               { QStringLiteral("editor"), QVariant::fromValue(editor.get()) } });
    ASSERT_TRUE(object) << qml.errors();
    auto* v = qobject_cast<SectionGraphView*>(object.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->model(), &arr());
    EXPECT_EQ(v->editor(), editor.get());
    EXPECT_TRUE(object->property("bound").toBool());
    // The count is read here instead of assumed, because the initial properties may or may not
    // have run the handler during creation. Only the step from here to the null write matters.
    auto const models = object->property("models").toInt();
    // The null carries its pointer type, so that the variant matches the type of the property.
    object->setProperty("model", QVariant::fromValue<Arrangement*>(nullptr));
    EXPECT_EQ(object->property("models").toInt(), models + 1);
    EXPECT_FALSE(object->property("bound").toBool());
}

// The objects are the application's: the view only watches them go.
TEST_F(section_graph_binding, objects_destroyed_first_leave_a_view_that_still_paints)
{
    view->setModel(&arr());
    view->setEditor(editor.get());
    arrangement_.reset();
    editor.reset();
    EXPECT_EQ(view->model(), nullptr);
    EXPECT_EQ(view->editor(), nullptr);
    // The edit goes to the store, which outlives both objects. The view must still follow it, so
    // its readers cannot depend on the arrangement object being alive.
    edit(model::delete_section_action{ sec(3) });
    EXPECT_EQ(bound_graph_nodes(*view), (std::set<model::section_id>{ sec(1), sec(2) }));
    paint::recording_painter painter;
    view->paint(painter);
    EXPECT_FALSE(painter.calls().empty());
}

} // namespace
} // namespace zan::qml
