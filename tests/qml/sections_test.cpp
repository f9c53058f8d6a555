/*
 * Tests the list model of the arrangement's sections and the per-section objects it hands to the
 * interface. Each test runs on a freshly opened arrangement, looks an object up by id text, calls
 * a change on it and then settle(); only after that do the document, the object's properties and
 * the spied signals show the result. The difference between two dispatched() readings counts the
 * actions a call sent.
 */
#include "qml/sections.hpp"
#include "qml/views/painted_name.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zan::qml {
namespace {

using test::sec;
using test::text_of;

class qml_sections : public test::arrangement_store
{
  protected:
    void SetUp() override
    {
        // The result of arr() is dropped: calling it here means it has run before a test takes its
        // first count or reads the logs.
        open();
        arr();
    }
    Sections& list() { return *arr().sections(); }
    // The list keeps the objects it gives.
    Section* found(model::section_id id) { return list().find(text_of(id)); }
};

TEST_F(qml_sections, rows_follow_the_section_order)
{
    ASSERT_EQ(list().rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list().data(list().index(row, 0), Sections::id_role).toString(),
                  text_of(sec(static_cast<std::uint64_t>(row + 1))));
    auto* row = qobject_cast<Section*>(
      list().data(list().index(1, 0), Sections::object_role).value<QObject*>());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name(), QStringLiteral("section 2"));
}

TEST_F(qml_sections, find_gives_the_row_s_object_that_follows_its_section)
{
    auto* a = found(sec(2));
    ASSERT_TRUE(a);
    EXPECT_EQ(found(sec(2)), a);
    EXPECT_EQ(list().data(list().index(1, 0), Sections::object_role).value<QObject*>(), a);
    EXPECT_EQ(a->id(), text_of(sec(2)));
    // The hyphenated uuid form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a->id().size(), 36);
    EXPECT_EQ(a->name(), QStringLiteral("section 2"));
    EXPECT_EQ(a->type(), QStringLiteral("section"));
    // QML could otherwise take over a parentless object returned from an invokable and delete it
    // while the list still holds it.
    EXPECT_EQ(QJSEngine::objectOwnership(a), QJSEngine::CppOwnership);

    QSignalSpy renamed{ a, &Section::nameChanged };
    auto const before = dispatched();
    a->changeName(QStringLiteral("verse"));
    EXPECT_EQ(renamed.count(), 0) << "only at the store's step";
    settle();
    EXPECT_EQ(dispatched() - before, 1u);
    EXPECT_EQ(current().sections.find(sec(2))->name, "verse");
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), QStringLiteral("verse"));
    EXPECT_EQ(a->name(), QStringLiteral("verse"));

    EXPECT_FALSE(found(sec(9))) << "never in the arrangement";
    EXPECT_TRUE(logs.texts().empty());
    for (auto const* text : { "", "no id", "5ec0" }) {
        logs.clear();
        EXPECT_EQ(list().find(QString::fromLatin1(text)), nullptr);
        // Comparing the whole vector also fails on a second line, so each bad text logs exactly
        // once.
        EXPECT_EQ(logs.texts(), std::vector<std::string>{ "error on find: invalid uuid" }) << text;
    }
}

// A Text or name field lays out the whole of its text: a name of megabytes
// reaches the interface cut to what a row can show, and stays whole in the
// document.
TEST_F(qml_sections, a_name_of_any_length_reaches_the_interface_cut_to_a_row)
{
    auto a = found(sec(2));
    ASSERT_TRUE(a);
    a->changeName(QString(1 << 20, QChar{ 0xe9 }));
    settle();
    // U+00E9 takes two bytes in UTF-8, so 2^20 characters are stored as 2 * 2^20 = 2097152 bytes.
    EXPECT_EQ(current().sections.find(sec(2))->name.size(), std::size_t{ 2 } << 20);
    EXPECT_EQ(a->name(), QString(shown_name_chars, QChar{ 0xe9 }));
}

TEST_F(qml_sections, the_length_is_in_beats_whatever_the_tempo)
{
    auto s1 = found(sec(1));
    EXPECT_EQ(s1->durationS(), 16.0);
    edit(model::change_bpm_action{ 60.0, {} });
    // Proves that the tempo edit arrived; without it, an unchanged length could also come from a
    // dropped edit.
    EXPECT_EQ(current().bpm, 60.0);
    EXPECT_EQ(s1->durationS(), 16.0);

    QSignalSpy length{ s1, &Section::durationSChanged };
    edit(model::section_edit{ sec(1), model::change_section_duration_action{ 8.0 } });
    ASSERT_EQ(length.count(), 1);
    EXPECT_EQ(length.at(0).at(0).toDouble(), 8.0);
}

TEST_F(qml_sections, remove_dispatches_once_and_the_object_keeps_its_last_values)
{
    auto s3 = found(sec(3));
    logs.clear();
    auto before = dispatched();
    list().remove(QString{});
    list().remove(QStringLiteral("no id"));
    settle();
    EXPECT_EQ(
      logs.texts(),
      (std::vector<std::string>{ "can not remove section: ", "can not remove section: no id" }));
    EXPECT_EQ(dispatched(), before);

    list().remove(text_of(sec(3)));
    settle();
    EXPECT_EQ(dispatched() - before, 1u);
    EXPECT_FALSE(current().sections.find(sec(3)));
    EXPECT_EQ(list().rowCount(), 2);
    // The pointer was taken before the removal and is read after it, so the object must outlive
    // its row.
    EXPECT_EQ(s3->id(), text_of(sec(3)));
    EXPECT_EQ(s3->name(), QStringLiteral("section 3"));
    EXPECT_EQ(s3->durationS(), 4.0);

    // A copy, so the sections before the late rename can be compared with those after it.
    auto const kept = current();
    s3->changeName(QStringLiteral("ghost"));
    settle();
    EXPECT_EQ(current().sections, kept.sections);
    EXPECT_EQ(s3->name(), QStringLiteral("section 3"));
}

} // namespace
} // namespace zan::qml
