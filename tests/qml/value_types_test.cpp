/*
 * Checks that the values handed to QML report the same facts as the model values they wrap. The
 * plain tests build a wrapper from a model value and compare its accessors, and for grids also the
 * way back to the model. The fixture test then passes such wrappers into a QML object and reads
 * their properties through a binding, so the C++ accessors and the names QML sees are both
 * covered.
 */
#include "qml/grid_object.hpp"
#include "qml/lenses_object.hpp"
#include "qml/selection_bpm.hpp"
#include "qml/selection_signature.hpp"
#include "qml/signature_object.hpp"
#include "qml/snap_object.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::qml {
namespace {

struct grid_row
{
    const char* name;
    model::grid grid;
    bool dotted;
    bool triplet;
    bool min;
    bool max;
};

TEST(qml_value_types, grid_flags_follow_division_and_tuplet)
{
    // Each grid is a division, then a tuplet ratio. Only 3:2 counts as dotted and only 2:3 as
    // triplet, so 5:4 and 3:0 set neither flag. The tuplet flags ignore the division: -1 with 2:3
    // is still a triplet. The limits are exact matches, 0 for min and 64 for max, so 128 is not
    // max.
    std::vector<grid_row> const rows{
        { "dotted eighths", { 8, { 3, 2 } }, true, false, false, false },
        { "eighth triplets", { 8, { 2, 3 } }, false, true, false, false },
        { "quintuplets", { 8, { 5, 4 } }, false, false, false, false },
        { "half a tuplet", { 8, { 3, 0 } }, false, false, false, false },
        { "no grid", { 0, {} }, false, false, true, false },
        { "one bar", { 1, {} }, false, false, false, false },
        { "finest", { 64, {} }, false, false, false, true },
        { "past the finest", { 128, {} }, false, false, false, false },
        { "negative", { -1, { 2, 3 } }, false, true, false, false },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        Grid const g{ r.grid };
        EXPECT_EQ(g.div(), r.grid.div);
        EXPECT_EQ(g.dotted(), r.dotted);
        EXPECT_EQ(g.triplet(), r.triplet);
        EXPECT_EQ(g.isMinGridResolution(), r.min);
        EXPECT_EQ(g.isMaxGridResolution(), r.max);
        // Back to the model unchanged, not normalised.
        EXPECT_EQ(static_cast<model::grid>(g), r.grid);
        // Writing through the lens must replace the whole default grid, leaving none of its fields
        // behind.
        EXPECT_EQ(casted<Grid>().set(model::grid{}, g), r.grid);
    }
}

TEST(qml_value_types, snaps_name_what_they_hit)
{
    // Any id would do here, since the rows compare only type and time.
    auto const section = model::section_id{ util::uuid{ { 1, 2 } } };
    struct row
    {
        // The first half is the time; the alternative held in the second half decides the type
        // string.
        model::snap_result snap;
        const char* type;
    };
    for (auto const& r :
         { row{ { 2.5, model::snap_region{} }, "region" },
           row{ { -1.0, model::snap_none{} }, "none" },
           row{ { 0.0, model::snap_grid{ section, 3.0 } }, "grid" },
           row{ { 7.25, model::snap_section{ section, model::snap_edge::end } }, "section" } }) {
        SCOPED_TRACE(r.type);
        Snap const s{ r.snap };
        EXPECT_EQ(s.type(), QString{ r.type });
        EXPECT_EQ(s.time(), r.snap.first);
    }
    EXPECT_EQ(Snap{}.type(), "none");
}

TEST(qml_value_types, selection_values_copy_the_query_result)
{
    // The flags are positional, locked before uniform. The signature below has them the other way
    // round, so swapped accessors would fail.
    SelectionBpm const bpm{ model::selection_value<double>{ 93.5, true, false } };
    EXPECT_EQ(bpm.value(), 93.5);
    EXPECT_TRUE(bpm.locked());
    EXPECT_FALSE(bpm.uniform());
    SelectionSignature const sig{ model::selection_value<model::signature>{
      { 7, 8 }, false, true } };
    EXPECT_EQ(sig.value().beatsPerBar(), 7);
    EXPECT_EQ(sig.value().beatUnit(), 8);
    EXPECT_FALSE(sig.locked());
    EXPECT_TRUE(sig.uniform());
    Signature const three_four{ model::signature{ 3, 4 } };
    Signature const again{ model::signature{ 3, 4 } };
    // Differs from three_four in the beat unit alone, so equality cannot rest on the beats per
    // bar.
    Signature const three_eight{ model::signature{ 3, 8 } };
    EXPECT_EQ(three_four, again);
    EXPECT_NE(three_four, three_eight);
}

// GoogleTest does not let TEST and TEST_F cases share a suite name, so the fixture cases get their
// own.
class qml_value_types_in_qml : public test::qml_store
{};

TEST_F(qml_value_types_in_qml, each_reads_as_a_named_value_with_its_properties)
{
    // Required properties make creation fail unless each gets an initial value. The joined text
    // checks every read at once: a property QML cannot find is undefined, which join turns into an
    // empty gap.
    auto object = qml.create(
      QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property var grid
            required property var snap
            required property var bpm
            required property var signature
            property string text: [grid.div, grid.dotted, grid.triplet, grid.isMinGridResolution,
                                   grid.isMaxGridResolution, snap.type, snap.time, bpm.value,
                                   bpm.locked, bpm.uniform, signature.value.beatsPerBar,
                                   signature.value.beatUnit, signature.locked,
                                   signature.uniform].join(" ")
        }
    )"),
      { { "grid", QVariant::fromValue(Grid{ model::grid{ 64, { 3, 2 } } }) },
        { "snap", QVariant::fromValue(Snap{ { 2.5, model::snap_region{} } }) },
        { "bpm", QVariant::fromValue(SelectionBpm{ { 140.0, false, true } }) },
        { "signature", QVariant::fromValue(SelectionSignature{ { { 6, 8 }, true, false } }) } });
    // Must stop the test on failure, as the next check dereferences the object.
    ASSERT_TRUE(object) << qml.errors();
    // JavaScript prints whole numbers without a fraction, so 140.0 reads as 140.
    EXPECT_EQ(object->property("text").toString(),
              "64 true false false true region 2.5 140 false true 6 8 true false");
    // Importing the module registered the names.
    for (auto const* name : { "Signature", "Grid", "Snap", "SelectionBpm", "SelectionSignature" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QMetaType::fromName(name).isValid());
    }
}

} // namespace
} // namespace zan::qml
