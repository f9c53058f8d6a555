/*
 * Tests the list of forms as the user interface sees it: ids go in as text, and the outcome is
 * read from the stored arrangement, the rows' objects and the log. An edit such as select, add or
 * remove takes effect only once settle() has run, so a test settles before it looks at the state
 * or makes an edit that builds on the last. Table-driven tests open a new arrangement for each
 * row, so that no row sees the edits of another.
 */
#include "qml/forms.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using test::fid;
using test::text_of;

class qml_forms : public test::arrangement_store
{
  protected:
    void SetUp() override
    {
        // Gives two forms, fid(1) and fid(2), in that order and with the first one current.
        open();
        arr();
    }
    // Looked up on each call and not kept, because some tests open another arrangement halfway
    // through.
    Forms& list() { return *arr().forms(); }
    // isCurrent() hands over a new object on each call, which the caller has to delete.
    std::unique_ptr<ConstBoolValue> current_flag(model::form_id id)
    {
        return std::unique_ptr<ConstBoolValue>{ list().isCurrent(text_of(id)) };
    }
    // With a third form, "form 3", added at the end.
    std::vector<model::form_id> three_forms()
    {
        list().add();
        settle();
        auto const order = ids_of(current().form_order);
        // Not an ASSERT, which cannot be used in a function that returns a value. Callers index
        // the result up to 2.
        EXPECT_EQ(order.size(), 3u);
        return order;
    }
};

TEST_F(qml_forms, is_current_follows_the_current_form)
{
    auto f1 = current_flag(fid(1));
    auto again = current_flag(fid(1));
    auto f2 = current_flag(fid(2));
    EXPECT_NE(f1.get(), again.get());
    EXPECT_TRUE(f1->value());
    EXPECT_TRUE(again->value());
    EXPECT_FALSE(f2->value());

    QSignalSpy changed{ f1.get(), &ConstBoolValue::valueChanged };
    list().select(text_of(fid(2)));
    // Selecting does not change the flag by itself; the signal comes with settle().
    EXPECT_EQ(changed.count(), 0);
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(again->value());
    EXPECT_TRUE(f2->value());

    logs.clear();
    // Text that is no uuid gives a null pointer and a log entry, not a flag that is false.
    EXPECT_EQ(list().isCurrent(QStringLiteral("f0e0")), nullptr);
    EXPECT_EQ(logs.texts(), std::vector<std::string>{ "error on isCurrent: invalid uuid" });
}

TEST_F(qml_forms, add_appends_and_select_of_no_id_is_logged)
{
    auto const order = three_forms();
    EXPECT_EQ(list().rowCount(), 3);
    EXPECT_EQ(order[0], fid(1));
    EXPECT_EQ(order[1], fid(2));
    EXPECT_EQ(current().current_form, fid(1));
    // data() returns an object that the test owns, hence the unique_ptr.
    std::unique_ptr<QObject> third{
        list().data(list().index(2, 0), Forms::object_role).value<QObject*>()
    };
    EXPECT_EQ(qobject_cast<Form*>(third.get())->id(), text_of(order[2]));

    logs.clear();
    auto const before = dispatched();
    list().select(QString{});
    list().remove(QStringLiteral("x"));
    settle();
    // The message ends with the text as it was passed in, so the empty id leaves a trailing space.
    EXPECT_EQ(logs.texts(),
              (std::vector<std::string>{ "can not select form: ", "can not remove form: x" }));
    EXPECT_EQ(dispatched(), before);
}

TEST_F(qml_forms, removing_the_current_form_makes_its_neighbour_current)
{
    struct remove_row
    {
        // Positions in [a, b, c], like the other members. Removing the current b makes c current,
        // the form that moves into its place. Removing the current c, the last one, falls back to
        // b. Removing a while b is current leaves b current.
        int current, removed;
        std::vector<int> left; // positions in [a, b, c]
        int now_current;
    };
    std::vector<remove_row> const rows{ { 1, 1, { 0, 2 }, 2 },
                                        { 2, 2, { 0, 1 }, 1 },
                                        { 1, 0, { 1, 2 }, 1 } };
    for (auto const& r : rows) {
        SCOPED_TRACE(fmt::format("remove {} with {} current", r.removed, r.current));
        open();
        auto const abc = three_forms();
        list().select(text_of(abc[static_cast<std::size_t>(r.current)]));
        settle();
        list().remove(text_of(abc[static_cast<std::size_t>(r.removed)]));
        settle();
        std::vector<model::form_id> want;
        for (int p : r.left)
            want.push_back(abc[static_cast<std::size_t>(p)]);
        EXPECT_EQ(ids_of(current().form_order), want);
        EXPECT_EQ(current().current_form, abc[static_cast<std::size_t>(r.now_current)]);
    }

    open();
    // Down to one form, after which a further remove has no effect.
    list().remove(text_of(fid(2)));
    settle();
    list().remove(text_of(fid(1)));
    settle();
    EXPECT_EQ(ids_of(current().form_order), std::vector<model::form_id>{ fid(1) })
      << "the only form stays";
}

TEST_F(qml_forms, reorder_moves_before_the_form_at_the_target_and_ignores_outside_positions)
{
    struct reorder_row
    {
        // `to` names a gap, counted before the move: the form lands in front of the one now at
        // that position. So (0, 2) puts a before c, giving b, a, c, and 3, the number of forms,
        // means the end. As `from`, 3 is already outside.
        int from, to;
        std::vector<int> order;
    };
    std::vector<reorder_row> const rows{ { 0, 2, { 1, 0, 2 } }, { 0, 3, { 1, 2, 0 } },
                                         { 2, 0, { 2, 0, 1 } }, { 3, 0, { 0, 1, 2 } },
                                         { 0, 4, { 0, 1, 2 } }, { -1, 0, { 0, 1, 2 } },
                                         { 0, -1, { 0, 1, 2 } } };
    for (auto const& r : rows) {
        SCOPED_TRACE(fmt::format("reorder({}, {})", r.from, r.to));
        open();
        auto const abc = three_forms();
        logs.clear();
        list().reorder(r.from, r.to);
        settle();
        std::vector<model::form_id> want;
        for (int p : r.order)
            want.push_back(abc[static_cast<std::size_t>(p)]);
        EXPECT_EQ(ids_of(current().form_order), want);
        // Positions outside the list are ignored without a log entry, unlike the unknown ids given
        // to select() and remove().
        EXPECT_TRUE(logs.texts().empty()) << testing::PrintToString(logs.texts());
    }
}

TEST_F(qml_forms, duplicate_inserts_a_copy_after_the_current_form_and_rows_rename_their_own_form)
{
    auto const abc = three_forms();
    list().select(text_of(abc[1]));
    settle();
    list().duplicate();
    settle();
    auto const order = ids_of(current().form_order);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], abc[0]);
    EXPECT_EQ(order[1], abc[1]);
    EXPECT_EQ(order[3], abc[2]);
    // The copy does not share the name of the form it was made from.
    EXPECT_NE(current().forms.find(order[2])->name, "form 2");
    // The copy becomes the current form, to be edited at once.
    EXPECT_EQ(current().current_form, order[2]);
    EXPECT_TRUE(current_flag(order[2])->value());

    // Row 1 is b, while the copy in row 2 is current. Renaming through this row therefore shows
    // that a row's object edits its own form and not the current one.
    std::unique_ptr<QObject> object{
        list().data(list().index(1, 0), Forms::object_role).value<QObject*>()
    };
    auto* b = qobject_cast<Form*>(object.get());
    ASSERT_TRUE(b);
    QSignalSpy renamed{ b, &Form::nameChanged };
    auto const before = dispatched();
    b->changeName(QStringLiteral("chorus form"));
    settle();
    // One rename is one dispatched change, and the row's object reports it once.
    EXPECT_EQ(dispatched() - before, 1u);
    EXPECT_EQ(current().forms.find(abc[1])->name, "chorus form");
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), QStringLiteral("chorus form"));
}

} // namespace
} // namespace zan::qml
