/*
 * Checks the colours and icons that SectionGraphView derives from a theme map. A write to
 * setColors only asks for a rebuild, which runs later from the event loop, so the tests count
 * rebuilds and wait for the count to grow before they read the palette. From there they compare
 * the shifted selection colours, the reading of the groups list and the tinted icon pixels with
 * values worked out by hand.
 */
#include "tests/qml/section_graph_view_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::qml {
namespace {

// Adds to the shared view fixture a colour write that returns once the rebuild has run.
class section_graph_colors : public test::graph_view_store
{
  protected:
    void apply(const QVariantMap& colors)
    {
        // The count is taken before the write; taken after it, a rebuild that had already run
        // would be missed and the wait would last until its limit.
        const auto before = view->color_rebuilds();
        view->setColors(colors);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->color_rebuilds() > before; },
                                    zan::test::qt_wait_limit))
          << "waited three minutes for the colours to be rebuilt";
    }
};

// Allows each channel to be off by one, since the colours pass through hue, saturation and
// lightness and are then rounded to eight bits. Alpha has to be exactly 1.
void expect_rgb(const paint::color& c, int r, int g, int b, const std::string& what)
{
    SCOPED_TRACE(what);
    const auto q = c.to_qcolor();
    EXPECT_NEAR(q.red(), r, 1);
    EXPECT_NEAR(q.green(), g, 1);
    EXPECT_NEAR(q.blue(), b, 1);
    EXPECT_EQ(c.a, 1.0f) << "opaque";
}

TEST_F(section_graph_colors, selection_variants_shift_by_the_themes_step_from_fg_to_selected)
{
    // fg equal to selected: the colour itself, but for the hue scaled by
    // 360/359 (pure green gains a little blue) and an opaque alpha.
    apply({ { "graph",
              QVariantMap{ { "fg", QColor::fromHslF(0.0, 0.0, 0.5) },
                           { "selected", QColor::fromHslF(0.0, 0.0, 0.5) },
                           { "shortest", QColor(255, 0, 0) },
                           { "longest", QColor(0, 255, 0) } } },
            { "groups", QVariantList{ QColor(0, 0, 255), QColor(255, 0, 0, 0), "#336699" } } });
    // This reference is kept across the second apply below, whose rebuild updates the same
    // palette, so the later checks read the new colours through it.
    const auto& p = view->palette_colors();
    expect_rgb(p.selected_shortest, 255, 0, 0, "red keeps");
    // Hue 120 becomes about 120.33, and the third of a degree past pure green adds 255 x 0.33 /
    // 60, about 1.4, of blue.
    expect_rgb(p.selected_longest, 0, 255, 1, "green, hue x 360/359");
    ASSERT_EQ(p.groups.size(), 3u);
    ASSERT_EQ(p.selected_groups.size(), 3u);
    expect_rgb(p.selected_groups[1], 255, 0, 0, "a transparent colour turns opaque");
    // Hue 210 becomes about 210.58, which lowers green from 0x66 to 51 + 102 x 0.49, about 101 or
    // 0x65.
    expect_rgb(p.selected_groups[2], 0x33, 0x65, 0x99, "a text colour converts");

    // selected lighter than fg by 0.2: variants come out 0.2 darker.
    apply({ { "graph",
              QVariantMap{ { "fg", QColor::fromHslF(0.0, 0.0, 0.5) },
                           { "selected", QColor::fromHslF(0.0, 0.0, 0.7) } } },
            { "groups",
              QVariantList{ QColor::fromHslF(0.0, 1.0, 0.6), QColor::fromHslF(0.0, 1.0, 0.1) } } });
    // The step is 0.5 - 0.7 = -0.2. At full saturation a lightness of 0.4 gives red 2 x 0.4 x 255
    // = 204.
    expect_rgb(p.selected_groups[0], 204, 0, 0, "lightness 0.6 gives 0.4");
    // 0.1 - 0.2 would fall below zero, so the lightness stops at 0.
    expect_rgb(p.selected_groups[1], 0, 0, 0, "lightness 0.1 gives black");
    EXPECT_NEAR(p.rubber_band_fill.a, 0.3f, 1e-6);
}

TEST_F(section_graph_colors,
       groups_are_read_beside_graph_only_and_writes_within_a_millisecond_rebuild_once)
{
    const auto before = view->color_rebuilds();
    // Both writes happen without returning to the event loop, so the rebuilds they ask for can be
    // merged into one. The groups sit inside "graph" here, where they must not be picked up.
    view->setColors({ { "graph", QVariantMap{ { "groups", QVariantList{ QColor(1, 2, 3) } } } } });
    view->setColors({ { "graph", QVariantMap{ { "groups", QVariantList{ QColor(1, 2, 4) } } } } });
    ASSERT_TRUE(
      QTest::qWaitFor([&] { return view->color_rebuilds() > before; }, zan::test::qt_wait_limit))
      << "waited three minutes for the colours to be rebuilt";
    EXPECT_TRUE(view->palette_colors().groups.empty());
    EXPECT_TRUE(view->palette_colors().selected_groups.empty());
    // A later write's rebuild comes after every one the pair asked for: it
    // proves there was no second.
    apply({ { "graph", QVariantMap{ { "remove", QVariantMap{ { "selected", "#00ff00" } } } } } });
    // One rebuild for the pair and one for the later write; a second one for the pair would make
    // it three.
    EXPECT_EQ(view->color_rebuilds(), before + 2);
}

TEST_F(section_graph_colors, the_remove_icon_is_tinted_by_its_alpha_alone)
{
    apply({ { "graph",
              QVariantMap{ { "remove",
                             QVariantMap{ { "unselected", QColor(255, 0, 0) },
                                          { "selected", "#00ff00" } } } } } });
    const auto& icons = view->icon_images();
    ASSERT_EQ(icons.remove.width(), 1000);
    ASSERT_EQ(icons.remove.height(), 1000);
    // The key names both the source and the tint, so the two tinted forms of one file are told
    // apart.
    EXPECT_EQ(icons.remove.key(), QStringLiteral(":/remove.svg+#ff0000"));
    EXPECT_EQ(icons.remove_selected.key(), QStringLiteral(":/remove.svg+#00ff00"));
    EXPECT_EQ(icons.remove.pixels().pixel(5, 5), 0u) << "the corner is clear";
    EXPECT_EQ(icons.remove.pixels().pixel(500, 500), 0xffff0000u) << "the centre is the tint";
    EXPECT_EQ(icons.remove_selected.pixels().pixel(500, 500), 0xff00ff00u);

    for (const auto& tint : { QColor(255, 255, 255), QColor(12, 200, 99), QColor(0, 0, 0) }) {
        SCOPED_TRACE(tint.name().toStdString());
        // One clear pixel and one with alpha 0x80 and a colour of its own. That colour must leave
        // no trace in the result, only the alpha.
        QImage icon{ 2, 1, QImage::Format_ARGB32_Premultiplied };
        icon.setPixel(0, 0, 0u);
        icon.setPixel(1, 0, 0x80402010u);
        const auto tinted = SectionGraphView::tint_icon(icon, tint).pixels();
        EXPECT_EQ(tinted.pixel(0, 0), 0u);
        // The format is premultiplied, so each tint channel is scaled by the alpha and cut to a
        // whole number: the tint 12, 200, 99 at 128/255 gives 6, 100, 49, or 0x80066431.
        const float x = 128.0f / 255.0f;
        EXPECT_EQ(tinted.pixel(1, 0),
                  0x80000000u | (static_cast<unsigned>(x * tint.red()) << 16) |
                    (static_cast<unsigned>(x * tint.green()) << 8) |
                    static_cast<unsigned>(x * tint.blue()));
    }
}

} // namespace
} // namespace zan::qml
