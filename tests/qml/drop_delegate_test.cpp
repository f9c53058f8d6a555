/*
 * Drives a DropDelegate by hand through dragBegin, dragMove, drop and dragEnd and checks what the
 * areas registered with it signal back. The fixture places its areas under one root item and
 * writes their signals, prefixed with the area's name, into a shared list that take() empties, so
 * that a test can compare the exact sequence of one step. A drag has to be begun before it can
 * move or drop, and dragEnd closes it, also after a drop. Acceptance is tested directly on an area
 * too, and the last tests reach the types from QML and with hostile arguments.
 */
#include "qml/drop_delegate.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

const QString drop_uri_key = QStringLiteral("text/uri-list");

// Areas under one root item; without a window, global positions are the
// root's own.
class qml_drop_delegate : public testing::Test
{
  protected:
    // Recording starts after the geometry, keys and delegate are set, so that the signals of the
    // setup itself do not show up in the first take().
    DropDelegateArea* area(std::string name, QRectF rect, QStringList keys = { "k" })
    {
        auto* a = new DropDelegateArea{ &root };
        a->setPosition(rect.topLeft());
        a->setSize(rect.size());
        a->setKeys(keys);
        a->setDelegate(&delegate);
        record(a, std::move(name));
        return a;
    }

    // The lambdas hold the name by value because they live as long as the area's connections, well
    // past this call. Direct calls into one list keep the order between different signals and
    // different areas.
    void record(DropDelegateArea* a, std::string name)
    {
        auto add = [this, name](std::string what) { seen.push_back(name + " " + what); };
        QObject::connect(
          a, &DropDelegateArea::dragChanged, [add](DragData* d) { add(d ? "drag" : "drag null"); });
        QObject::connect(a, &DropDelegateArea::containsDragChanged, [add](bool c) {
            add(c ? "contains" : "contains false");
        });
        QObject::connect(a, &DropDelegateArea::entered, [add](QPointF p, DragData const*) {
            // The position is written in the area's own coordinates: the pointer at 20,30 over an
            // area placed at 10,10 reads "entered 10,20".
            add(fmt::format("entered {},{}", p.x(), p.y()));
        });
        QObject::connect(a, &DropDelegateArea::positionChanged, [add](QPointF p, DragData const*) {
            add(fmt::format("moved {},{}", p.x(), p.y()));
        });
        QObject::connect(a, &DropDelegateArea::exited, [add] { add("exited"); });
        QObject::connect(a, &DropDelegateArea::dropped, [add](DragData const*) { add("dropped"); });
    }

    // The root item goes along as the drag's source, which a test can read back from the area's
    // drag data.
    bool begin(QPointF pos, QStringList keys = { "k" }, QList<QUrl> urls = {})
    {
        return delegate.dragBegin(pos, std::move(keys), std::move(urls), &root);
    }

    std::vector<std::string> take()
    {
        // A moved-from vector is valid but its content is unspecified, so it is cleared before the
        // next step records into it.
        auto out = std::move(seen);
        seen.clear();
        return out;
    }

    // Declared before the delegate and therefore destroyed after it.
    QQuickItem root;
    DropDelegate delegate;
    std::vector<std::string> seen;
};

TEST_F(qml_drop_delegate, without_an_area_no_drag_begins)
{
    // The result tells whether a drag is running, not whether an area took it: here it is false
    // for want of an area, while a drag begun outside a registered area gives true.
    EXPECT_FALSE(begin({ 1, 1 }));
    EXPECT_FALSE(delegate.dragMove({ 1, 1 }));
    EXPECT_FALSE(delegate.drop({ 1, 1 }));
    delegate.dragEnd();
    // No drag was left behind for an area that registers afterwards.
    auto* a = area("a", { 0, 0, 50, 50 });
    EXPECT_FALSE(delegate.dragMove({ 1, 1 }));
    EXPECT_FALSE(a->containsDrag());
    EXPECT_TRUE(take().empty());
}

TEST_F(qml_drop_delegate, one_drag_gives_its_signals_in_order)
{
    auto* a = area("a", { 10, 10, 100, 100 });
    ASSERT_TRUE(begin({ 0, 0 }));
    EXPECT_TRUE(take().empty()) << "begun outside";
    EXPECT_TRUE(delegate.dragMove({ 20, 30 }));
    // The drag data is set before containsDrag turns true, and entered comes last, so a handler of
    // entered finds both in place.
    EXPECT_EQ(take(), (std::vector<std::string>{ "a drag", "a contains", "a entered 10,20" }));
    EXPECT_TRUE(a->containsDrag());
    ASSERT_TRUE(a->drag());
    EXPECT_EQ(a->drag()->keys(), QStringList{ "k" });
    EXPECT_EQ(a->drag()->source(), &root);
    EXPECT_TRUE(delegate.dragMove({ 25, 35 }));
    EXPECT_EQ(take(), (std::vector<std::string>{ "a moved 15,25" }));
    EXPECT_TRUE(delegate.drop({ 25, 35 }));
    // After a drop the area loses its data, but exited waits for dragEnd. A drag that leaves the
    // area instead signals exited first and clears the data afterwards.
    EXPECT_EQ(take(), (std::vector<std::string>{ "a dropped", "a drag null", "a contains false" }));
    delegate.dragEnd();
    EXPECT_EQ(take(), (std::vector<std::string>{ "a exited" }));
    EXPECT_FALSE(a->containsDrag());

    // Leaving, and a drop outside: exited without dropped.
    ASSERT_TRUE(begin({ 20, 20 }));
    take();
    // The move is still true outside the area because the drag goes on; coming back in enters the
    // area again.
    EXPECT_TRUE(delegate.dragMove({ 500, 500 }));
    EXPECT_EQ(take(), (std::vector<std::string>{ "a exited", "a drag null", "a contains false" }));
    EXPECT_TRUE(delegate.dragMove({ 20, 20 }));
    take();
    EXPECT_TRUE(delegate.drop({ 500, 500 }));
    EXPECT_EQ(take(), (std::vector<std::string>{ "a exited", "a drag null", "a contains false" }));
    delegate.dragEnd();
    // The drop outside has already sent exited, so the end of the drag has nothing more to tell.
    EXPECT_TRUE(take().empty());
}

TEST_F(qml_drop_delegate, the_first_registered_accepting_area_wins_whatever_is_on_top)
{
    auto* below = area("below", { 0, 0, 50, 50 });
    auto* above = area("above", { 0, 0, 50, 50 });
    // The higher z draws this area over the other, yet the one registered first still gets the
    // drag.
    above->setZ(10);
    ASSERT_TRUE(begin({ 5, 5 }));
    EXPECT_TRUE(below->containsDrag());
    EXPECT_FALSE(above->containsDrag());
    delegate.dragEnd();

    below->setVisible(false);
    ASSERT_TRUE(begin({ 5, 5 }));
    EXPECT_TRUE(above->containsDrag()) << "an invisible area never accepts";
    EXPECT_FALSE(below->containsDrag());
    delegate.dragEnd();
}

TEST_F(qml_drop_delegate, a_refusing_area_is_not_asked_again_during_the_drag)
{
    auto* a = area("a", { 0, 0, 50, 50 }, { "other" });
    ASSERT_TRUE(begin({ 5, 5 }));
    EXPECT_FALSE(a->containsDrag());
    // The keys would match from here on, but the refusal made at the begin holds until this drag
    // ends.
    a->setKeys({ "k" });
    EXPECT_TRUE(delegate.dragMove({ 6, 6 }));
    EXPECT_FALSE(a->containsDrag());
    delegate.dragEnd();
    ASSERT_TRUE(begin({ 5, 5 }));
    EXPECT_TRUE(a->containsDrag()) << "asked again by the next drag";
    delegate.dragEnd();
}

TEST_F(qml_drop_delegate, keys_and_file_types_decide_acceptance)
{
    struct row
    {
        const char* name;
        QStringList area_keys;
        QStringList file_types;
        QStringList drag_keys;
        QList<QUrl> urls;
        bool accepted;
    };
    // The upper case suffix meets "wav" in the first row, so file types have to compare without
    // case, unlike the keys.
    QList<QUrl> const wav{ QUrl{ "file:///a/b.WAV" } };
    std::vector<row> const rows{
        { "a listed file type, in another case",
          { drop_uri_key },
          { "wav", "aiff" },
          { drop_uri_key },
          wav,
          true },
        { "no listed file type", { drop_uri_key }, { "flac" }, { drop_uri_key }, wav, false },
        { "no file types at all", { drop_uri_key }, {}, { drop_uri_key }, wav, true },
        { "a key in another case is ordinary",
          { "Text/uri-list" },
          { "flac" },
          { "Text/uri-list" },
          wav,
          true },
        { "keys compare with case", { "k" }, {}, { "K" }, {}, false },
        { "a failing uri list leaves the other keys",
          { drop_uri_key, "k" },
          { "flac" },
          { drop_uri_key, "k" },
          wav,
          true },
        { "no drag keys", { "k" }, {}, {}, {}, false },
        { "no area keys", {}, {}, { "k" }, {}, false },
    };
    // No parent and no delegate: accepts() needs just the lists and the data. The area is shared
    // by the rows, so both lists are set anew each time.
    DropDelegateArea a;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        a.setKeys(r.area_keys);
        a.setFileTypes(r.file_types);
        DragData data{ r.drag_keys, r.urls, nullptr };
        EXPECT_EQ(a.accepts(&data), r.accepted);
    }
    // Without drag data the answer is no, whatever keys the last row left.
    EXPECT_FALSE(a.accepts(nullptr));
}

TEST_F(qml_drop_delegate, a_delegate_set_twice_registers_once)
{
    DropDelegateArea a{ &root };
    QSignalSpy changed{ &a, &DropDelegateArea::delegateChanged };
    a.setDelegate(&delegate);
    a.setDelegate(&delegate);
    // The second call sets the delegate already in place and must neither signal nor register
    // again. A double record would survive the single removal below and let a drag begin.
    EXPECT_EQ(changed.count(), 1);
    a.setDelegate(nullptr);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(begin({ 0, 0 })) << "no record left";
}

TEST_F(qml_drop_delegate, a_second_begin_ends_the_first_drag)
{
    auto* a = area("a", { 0, 0, 50, 50 });
    ASSERT_TRUE(begin({ 5, 5 }));
    // The QPointer turns null when the object is destroyed, which lets the test see the end of
    // data it does not own.
    QPointer<DragData> first = a->drag();
    take();
    ASSERT_TRUE(begin({ 500, 500 }));
    EXPECT_EQ(take(), (std::vector<std::string>{ "a exited", "a drag null", "a contains false" }));
    EXPECT_FALSE(a->containsDrag());
    // Deferred deletions wait for an event loop, which does not run here, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the first drag's data goes";
    delegate.dragEnd();
}

TEST_F(qml_drop_delegate, an_area_destroyed_during_a_drag_stops_receiving)
{
    auto* a = area("a", { 0, 0, 50, 50 });
    auto* b = area("b", { 100, 0, 50, 50 });
    ASSERT_TRUE(begin({ 5, 5 }));
    // Destroying the area must take it out of the delegate while it still holds the drag. What it
    // signals on the way is not of interest and is dropped by take().
    delete a;
    take();
    EXPECT_TRUE(delegate.dragMove({ 105, 5 }));
    EXPECT_EQ(take(), (std::vector<std::string>{ "b drag", "b contains", "b entered 5,5" }));
    EXPECT_TRUE(delegate.drop({ 105, 5 }));
    delegate.dragEnd();
    delete b;
    // With both areas destroyed the delegate is back to having none, so no drag begins.
    EXPECT_FALSE(begin({ 0, 0 }));
}

TEST_F(qml_drop_delegate, qml_declares_delegates_and_areas)
{
    test::qml_engine qml;
    auto object = qml.create(QStringLiteral(R"(
        import QtQuick 2.15
        import Zan.Core 1.0
        Item {
            property DropDelegate delegate: DropDelegate {}
            property string got: ""
            DropDelegateArea {
                objectName: "area"
                width: 10; height: 10
                delegate: parent.delegate
                keys: ["k"]
                onDropped: (data) => got = data.keys.join(",")
            }
        }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    auto* d = object->property("delegate").value<DropDelegate*>();
    ASSERT_TRUE(d);
    // The area lies at the origin and is 10 by 10, so 5,5 hits it. A drag without a source item is
    // allowed.
    ASSERT_TRUE(d->dragBegin({ 5, 5 }, { "k" }, {}, nullptr));
    EXPECT_TRUE(d->drop({ 5, 5 }));
    d->dragEnd();
    EXPECT_EQ(object->property("got").toString(), "k");
}

TEST_F(qml_drop_delegate, hostile_input_leaves_nothing_behind)
{
    zan::test::log_capture logs;
    area("a", { 0, 0, 50, 50 });
    auto* b = area("b", { 0, 0, 50, 50 });
    test::hostile_walk how;
    EXPECT_TRUE(test::walk_hostile(delegate, logs, how).empty());
    auto const failures = test::walk_hostile(*b, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // The walk may have left a drag running, which is ended while the areas still exist.
    delegate.dragEnd();
}

} // namespace
} // namespace zan::qml
