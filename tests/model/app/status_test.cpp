/*
 * Exercises the reducer of the status value by calling update directly and using its result as the
 * next status. The tests thread one value through several actions, so a field disturbed by a later
 * action is noticed as well as one that was not set.
 */
#include "model/app/status.hpp"

#include "model/arrangement/initial_arrangement.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

TEST(status, starts_without_preview_not_playing_with_default_viewport_and_scrolling)
{
    status s;
    EXPECT_FALSE(s.preview.has_value());
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.viewport_width, 1024.0);
    EXPECT_EQ(s.viewport_height, 768.0);
    EXPECT_FALSE(s.disable_keep_selection_in_view);
}

// Zero and negative sizes are stored as given; the reducer does not clamp them.
TEST(status, each_action_sets_only_its_own_field_unchecked)
{
    status s;
    s = update(s, update_viewport_height_status_action{ 500.0 });
    s = update(s, update_viewport_width_status_action{ 0.0 });
    EXPECT_EQ(s.viewport_width, 0.0);
    EXPECT_EQ(s.viewport_height, 500.0);
    s = update(s, update_viewport_height_status_action{ -3.5 });
    EXPECT_EQ(s.viewport_height, -3.5);
    EXPECT_EQ(s.viewport_width, 0.0);

    // Comparing the whole value with a copy that has one field changed shows that nothing else
    // moved.
    auto expected = s;
    expected.playing = true;
    s = update(s, update_playing_status_action{ true });
    EXPECT_EQ(s, expected);
    // Repeating an action gives an equal value.
    EXPECT_EQ(update(s, update_playing_status_action{ true }), s);

    expected.disable_keep_selection_in_view = true;
    s = update(s, update_disable_keep_selection_in_view_status_action{ true });
    EXPECT_EQ(s, expected);
}

TEST(status, preview_is_set_and_cleared)
{
    auto a = initial_arrangement(util::random_engine{ 9u });
    auto e = reset_editor(editor{}, a);
    status none;
    // An action without a pair clears the preview, which on a status that has none changes
    // nothing.
    EXPECT_EQ(update(none, update_preview_status_action{}), none);

    auto shown = update(none, update_preview_status_action{ std::pair{ a, e } });
    ASSERT_TRUE(shown.preview.has_value());
    EXPECT_EQ(shown.preview->first, a);
    EXPECT_EQ(shown.preview->second, e);
    EXPECT_NE(shown, none);
    // Clearing gives back a value equal to the one before the preview, with nothing of it left
    // behind.
    EXPECT_EQ(update(shown, update_preview_status_action{}), none);
}

} // namespace
} // namespace zan::model
