/*
 * Tests the list model that turns a stored table and id vector into rows for QML, using tracks as
 * the entities. Each open() loads a document into the store; if the document keeps its id the
 * model should report the difference as row inserts and removals, and a new id should give a
 * reset. The row signals are logged or replayed and compared with the stored order. Further tests
 * cover the roles, how long row objects live, and a real QML Instantiator reading the rows. The
 * Q_OBJECT class lives in this source, so its moc output is included at the end.
 */
#include "lib/flux_qt/bound_property.hpp"
#include "qml/object_list_model.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QAbstractListModel>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// A row object that shows its track's name.
class ListTestTrack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

  public:
    // The property binds to the track's name alone and signals through this object, so a rename
    // reaches QML without the model taking part.
    explicit ListTestTrack(flux::reader<model::track> track)
      : name_{ "name",
               track.map([](model::track const& t) { return QString::fromStdString(t.name); }),
               this,
               &ListTestTrack::nameChanged }
    {
    }
    QString name() const { return name_.get(); }

  Q_SIGNALS:
    void nameChanged(QString name);

  private:
    flux::bound_property<QString> name_;
};

using list_test_base = object_list_model<model::track, persist::table<model::track>>;

class list_test_tracks : public list_test_base
{
  public:
    using list_test_base::list_test_base;

  protected:
    // The model asks for an object through this hook. It is made without a parent and handed over
    // to the model, which also removes it.
    QObject* make_object(model::track_id, flux::reader<model::track> track) const override
    {
        return new ListTestTrack{ std::move(track) };
    }
};

// The number sits in the low half of the id, above a fixed base that number_of() subtracts again:
// track 2 has 0x8000000000000002 as its second word. Negative numbers would not fit this scheme.
model::track_id list_track(int n)
{
    return model::track_id{ util::uuid{
      { 0x1111'0000'0000'4000ull, 0x8000'0000'0000'0000ull + static_cast<std::uint64_t>(n) } } };
}

// Another first word than the tracks use, so document 1 and track 1 have different ids.
model::arrangement_id list_document(int n)
{
    return model::arrangement_id{ util::uuid{
      { 0x2222'0000'0000'4000ull, 0x8000'0000'0000'0000ull + static_cast<std::uint64_t>(n) } } };
}

// Row signals, in the words the tests compare.
class row_log
{
  public:
    explicit row_log(QAbstractItemModel& m)
    {
        // Makes a slot that logs the signal's name with its inclusive row range, for example
        // "insert 0 2" for three rows at the top. The name is kept as a bare pointer, so it has to
        // be a string literal.
        auto range = [this](const char* what) {
            return [this, what](QModelIndex const&, int first, int last) {
                lines.push_back(std::string{ what } + " " + std::to_string(first) + " " +
                                std::to_string(last));
            };
        };
        // Takes no arguments, so Qt drops those of the signal and one slot fits resets, moves,
        // data and layout changes alike.
        auto word = [this](const char* what) { return [this, what] { lines.push_back(what); }; };
        links_ = { QObject::connect(&m, &QAbstractItemModel::rowsInserted, range("insert")),
                   QObject::connect(&m, &QAbstractItemModel::rowsRemoved, range("remove")),
                   QObject::connect(&m, &QAbstractItemModel::modelReset, word("reset")),
                   QObject::connect(&m, &QAbstractItemModel::rowsMoved, word("move")),
                   QObject::connect(&m, &QAbstractItemModel::dataChanged, word("data")),
                   QObject::connect(&m, &QAbstractItemModel::layoutChanged, word("layout")) };
    }
    // The slots write into this object and the model usually outlives it, so the links must be cut
    // here.
    ~row_log()
    {
        for (auto const& l : links_)
            QObject::disconnect(l);
    }
    // The slots point at this one object; a copy would receive no lines, and its destructor would
    // cut the original's links.
    row_log(row_log const&) = delete;
    row_log& operator=(row_log const&) = delete;

    // In the order the signals came. Tests clear it between steps.
    std::vector<std::string> lines;

  private:
    std::vector<QMetaObject::Connection> links_;
};

class qml_object_list_model : public test::qml_store
{
  protected:
    // Opens a document whose tracks are `order`, named after their number.
    void open(std::vector<int> const& order, int document = 1)
    {
        model::document_t d;
        // This id decides how the model reacts. Opening again under the same number gives row
        // changes, another number gives a reset.
        d.arrangement.id = list_document(document);
        for (int n : order) {
            model::track t;
            t.id = list_track(n);
            t.name = "track " + std::to_string(n);
            // The containers return a changed copy, so the result must be assigned back. The table
            // holds the tracks and the order vector their positions; both need every id.
            d.arrangement.tracks = d.arrangement.tracks.insert(t);
            d.arrangement.track_order = d.arrangement.track_order.push_back(t.id);
        }
        // Comes after the tracks are in place, because the editor state is derived from the
        // arrangement.
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        store().dispatch(model::test::composer_loaded(d));
        settle();
    }

    // Built on first use over whatever the store holds by then, so rows present at that moment
    // come without signals. The model reads three separate parts: the table, the order and the
    // document's id.
    list_test_tracks& rows()
    {
        if (!rows_) {
            auto arrangement = store().map(
              [](model::composer_app const& a) { return model::current_arrangement(a); });
            rows_ =
              std::make_unique<list_test_tracks>(arrangement[&model::arrangement::tracks],
                                                 arrangement[&model::arrangement::track_order],
                                                 arrangement[&model::arrangement::id]);
            check_model(rows_.get());
        }
        return *rows_;
    }

    QVariant row_data(int row, int role) { return rows().data(rows().index(row, 0), role); }

    // The track numbers the rows show, read through the id role.
    std::vector<int> shown()
    {
        std::vector<int> out;
        for (int r = 0; r < rows().rowCount(); ++r)
            out.push_back(number_of(row_data(r, list_test_base::id_role).toString()));
        return out;
    }

    // Undoes list_track(): parses the id text and takes the fixed base off its second word.
    static int number_of(QString const& id_text)
    {
        auto const id = model::track_id::from_string(id_text.toStdString());
        return static_cast<int>(id.value.words[1] - 0x8000'0000'0000'0000ull);
    }

    // Destroyed before the base fixture and its store, which the model reads.
    std::unique_ptr<list_test_tracks> rows_;
};

struct id_change
{
    const char* name;
    std::vector<int> before;
    std::vector<int> after;
    // The expected log, in order. The row numbers of a later signal refer to the list as the
    // earlier ones left it.
    std::vector<std::string> signals;
};

TEST_F(qml_object_list_model, id_vector_changes_become_the_shortest_row_signals)
{
    // A move is told as an insert and a removal. From 1 2 3 to 3 1 2, inserting 3 at row 0 gives 3
    // 1 2 3 for a moment, so the old copy is then removed at row 3. For a replaced first row the
    // removal comes first, so both signals name row 0.
    std::vector<id_change> const changes{
        { "empty to three", {}, { 1, 2, 3 }, { "insert 0 2" } },
        { "three to empty", { 1, 2, 3 }, {}, { "remove 0 2" } },
        { "the middle removed", { 1, 2, 3 }, { 1, 3 }, { "remove 1 1" } },
        { "two appended", { 1, 2 }, { 1, 2, 3, 4 }, { "insert 2 3" } },
        { "the last moved first", { 1, 2, 3 }, { 3, 1, 2 }, { "insert 0 0", "remove 3 3" } },
        { "the first replaced", { 1, 2 }, { 3, 2 }, { "remove 0 0", "insert 0 0" } },
        { "one removed, one appended", { 1, 2, 3 }, { 1, 3, 4 }, { "remove 1 1", "insert 2 2" } },
        { "unchanged", { 1, 2 }, { 1, 2 }, {} },
    };
    for (auto const& c : changes) {
        SCOPED_TRACE(c.name);
        open(c.before);
        EXPECT_EQ(shown(), c.before);
        // Attached after the starting order is in place, so the change from the previous case is
        // not logged.
        row_log log{ rows() };
        open(c.after);
        EXPECT_EQ(log.lines, c.signals);
        EXPECT_EQ(shown(), c.after);
    }
}

TEST_F(qml_object_list_model, a_new_document_resets_and_other_commits_call_nothing)
{
    open({ 1, 2 });
    row_log log{ rows() };
    // The same tracks in the same order, but another document: the model must reset although the
    // ids are equal.
    open({ 1, 2 }, 2);
    EXPECT_EQ(log.lines, std::vector<std::string>{ "reset" });
    EXPECT_EQ(shown(), (std::vector<int>{ 1, 2 }));

    log.lines.clear();
    store().dispatch(model::test::composer_gain_edit(0.5f, 5));
    settle();
    // Shows that the commit really happened, so the empty log below means that the model stayed
    // silent and not that nothing was dispatched.
    ASSERT_EQ(current_arrangement(app()).master_gain, 0.5f);
    EXPECT_TRUE(log.lines.empty());
}

// Replays the row signals on a list of its own; after every commit it must
// equal both the rows and the vector the store holds.
TEST_F(qml_object_list_model, random_orders_replay_to_the_stored_vector)
{
    // Starts from an empty model, so the equally empty shadow list matches it before the first
    // signal.
    open({});
    std::vector<int> shadow;
    auto& m = rows();
    QObject::connect(
      &m, &QAbstractItemModel::rowsInserted, &m, [&](QModelIndex const&, int first, int last) {
          // Reads the new ids from inside the signal, so the model must already answer for the
          // inserted rows. Going upwards puts each id straight at its final place.
          for (int r = first; r <= last; ++r)
              shadow.insert(shadow.begin() + r,
                            number_of(m.data(m.index(r, 0), list_test_base::id_role).toString()));
      });
    QObject::connect(
      &m, &QAbstractItemModel::rowsRemoved, &m, [&](QModelIndex const&, int first, int last) {
          // The signal's last row is inclusive while erase stops before its end, hence the + 1.
          shadow.erase(shadow.begin() + first, shadow.begin() + last + 1);
      });
    // The shadow list replays inserts and removals alone, so a reset or a move would leave it
    // wrong without telling why.
    QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [&] { ADD_FAILURE() << "reset"; });
    QObject::connect(&m, &QAbstractItemModel::rowsMoved, &m, [&] { ADD_FAILURE() << "move"; });

    // The standard fixes this engine's output for a given seed. Taking remainders by hand keeps
    // the orders equal across libraries, which std::shuffle would not promise.
    std::mt19937 draws{ 58 };
    for (int round = 0; round < 150; ++round) {
        std::vector<int> pool(14);
        for (int i = 0; i < 14; ++i)
            pool[static_cast<std::size_t>(i)] = i;
        // Shuffles by swapping each place, from the back, with a random one at or before it. Every
        // number stays in exactly once, so no id is repeated.
        for (std::size_t i = pool.size() - 1; i > 0; --i)
            std::swap(pool[i], pool[draws() % (i + 1)]);
        // Keeps from 0 to all 14 of the numbers, so rounds can also go to and from an empty list.
        pool.resize(draws() % 15);
        open(pool);
        SCOPED_TRACE(round);
        ASSERT_EQ(shown(), pool);
        // Compared after each round, so a wrong signal shows at the commit that sent it.
        ASSERT_EQ(shadow, pool);
    }
}

TEST_F(qml_object_list_model, rows_answer_their_roles_and_nothing_else)
{
    open({ 1, 2 });
    auto& m = rows();
    // Written as numbers on purpose: they count up from Qt::UserRole, which is 256, and the names
    // are what QML delegates bind to.
    EXPECT_EQ(m.roleNames(),
              (QHash<int, QByteArray>{ { 257, "id" }, { 258, "object" }, { 259, "modelIndex" } }));
    auto const id = row_data(1, 257);
    EXPECT_EQ(id.toString(), QString::fromStdString(list_track(2).to_string()));
    // 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(id.toString().size(), 36);
    // Role 0 is Qt's display role, which answers with the id as well.
    EXPECT_EQ(row_data(1, 0), id);
    EXPECT_EQ(row_data(1, 259), QVariant{ 1 });
    struct empty_row
    {
        const char* name;
        QModelIndex index;
        int role;
    };
    // Each case is wrong in one way only. Roles 257 and 0 do answer for a real row, so there the
    // row or index must be the cause; row 0 exists, so in the last two it is the role.
    for (auto const& e : { empty_row{ "row -1", m.index(-1, 0), 257 },
                           empty_row{ "row at the count", m.index(2, 0), 257 },
                           empty_row{ "no index", QModelIndex{}, 0 },
                           empty_row{ "role 260", m.index(0, 0), 260 },
                           empty_row{ "edit role", m.index(0, 0), Qt::EditRole } }) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(m.data(e.index, e.role).isValid());
    }

    auto* first = row_data(0, 258).value<QObject*>();
    ASSERT_TRUE(first);
    // The model keeps the object for later requests, so the script engine's garbage collector must
    // not delete it.
    EXPECT_EQ(QJSEngine::objectOwnership(first), QJSEngine::CppOwnership);
    EXPECT_EQ(first->property("name").toString(), "track 1");
}

// A view that asks again for a row (a delegate remade on scrolling, a
// binding read twice) gets the object it had, whose bindings hold; the
// object goes once its row does.
TEST_F(qml_object_list_model, each_row_has_one_object_while_it_is_held)
{
    open({ 1, 2, 3 });
    // Returned as a QPointer, so a test can see when the object is deleted without keeping it
    // alive.
    auto object_of = [&](int row) { return QPointer{ row_data(row, 258).value<QObject*>() }; };
    auto const one = object_of(0);
    auto const two = object_of(1);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(object_of(0), one);

    // deleteLater() waits for an event loop. This runs the waiting deletions at once, so tests can
    // check the state before and after them.
    auto const settle_deletes = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Track 1 goes from row 0 to row 2. That is told as an insert and a removal, so an object
    // dropped on every removal would be lost here.
    open({ 2, 3, 1 });
    settle_deletes();
    EXPECT_EQ(object_of(0), two) << "a moved row keeps its object";
    EXPECT_EQ(object_of(2), one);

    run(model::edit_action{
      model::arrangement_action{ model::remove_track_action{ list_track(1) } } });
    EXPECT_TRUE(one) << "a removed row's delegate may read it until the loop runs";
    settle_deletes();
    EXPECT_FALSE(one);
    EXPECT_EQ(object_of(0), two);

    // A view asks for the rows again as the reset ends.
    QPointer<QObject> asked_at_reset;
    // Asks from inside the reset signal, the moment at which old objects are on their way out and
    // new ones are first wanted.
    auto const asking = QObject::connect(
      &rows(), &QAbstractItemModel::modelReset, [&] { asked_at_reset = object_of(0); });
    // Track 2 is first in both documents, so an object kept by track id alone would wrongly
    // survive.
    open({ 2, 3 }, 2);
    QObject::disconnect(asking);
    // Runs the deletions after the handler has its object: the old ones must go and the new one
    // must stay.
    settle_deletes();
    EXPECT_FALSE(two) << "a new document's rows get new objects";
    ASSERT_TRUE(asked_at_reset) << "the object a view got at the reset was dropped";
    EXPECT_EQ(object_of(0), asked_at_reset);

    auto const kept = object_of(0);
    // No deferred deletions are run here, so the objects must be gone by the time the model's
    // destructor ends.
    rows_.reset();
    EXPECT_FALSE(kept) << "the objects go with the model";
}

TEST_F(qml_object_list_model, row_objects_follow_their_entity_without_model_signals)
{
    open({ 1, 2 });
    QPointer<QObject> row{ row_data(0, 258).value<QObject*>() };
    row_log log{ rows() };
    // The new name arrives through the row object's own property. A data signal from the model
    // would be needless work for a view.
    run(model::edit_action{ model::arrangement_action{
      model::track_edit{ list_track(1), model::change_name_action{ "drums" } } } });
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(row->property("name").toString(), "drums");

    run(model::edit_action{
      model::arrangement_action{ model::remove_track_action{ list_track(1) } } });
    EXPECT_EQ(log.lines, std::vector<std::string>{ "remove 0 0" });
    // The row is gone but its object is still waiting for deletion, and it keeps the last name it
    // had.
    EXPECT_EQ(row->property("name").toString(), "drums");
    EXPECT_EQ(shown(), std::vector<int>{ 2 });
}

TEST_F(qml_object_list_model, qml_reads_ids_rows_and_objects_through_the_roles)
{
    open({ 4, 5, 6 });
    // The delegate's required properties are filled by role name, so their spelling must match
    // roleNames(). Each text joins the name from the row object with the length of the id, giving
    // "track 4 36" for track 4.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        QtObject {
            required property var rows
            property var made: Instantiator {
                model: rows
                delegate: QtObject {
                    required property string id
                    required property QtObject object
                    required property int modelIndex
                    property string text: object.name + " " + id.length
                }
            }
            function texts() {
                let out = [];
                for (let i = 0; i < made.count; ++i)
                    out.push(made.objectAt(i).text);
                return out.join(",");
            }
            function indices() {
                let out = [];
                for (let i = 0; i < made.count; ++i)
                    out.push(made.objectAt(i).modelIndex);
                return out.join(",");
            }
        }
    )"),
                             { { "rows", QVariant::fromValue(static_cast<QObject*>(&rows())) } });
    ASSERT_TRUE(object) << qml.errors();
    QVariant texts;
    // Functions written in QML without types return a QVariant, so the result must be received as
    // one.
    QMetaObject::invokeMethod(object.get(), "texts", Q_RETURN_ARG(QVariant, texts));
    EXPECT_EQ(texts.toString(), "track 4 36,track 5 36,track 6 36");
    QVariant indices;
    QMetaObject::invokeMethod(object.get(), "indices", Q_RETURN_ARG(QVariant, indices));
    EXPECT_EQ(indices.toString(), "0,1,2");

    // Rows that only shift keep the "modelIndex" they were made with.
    open({ 6, 4 });
    // Track 5 is gone and 6 now stands before 4, so the Instantiator has followed the row signals
    // and its objects are in the new order.
    QMetaObject::invokeMethod(object.get(), "texts", Q_RETURN_ARG(QVariant, texts));
    EXPECT_EQ(texts.toString(), "track 6 36,track 4 36");
}

} // namespace
} // namespace zan::qml

#include "object_list_model_test.moc"
