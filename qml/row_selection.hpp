#pragma once

#include <vector>

namespace zan::qml {

// The rows picked in a list that takes several at once, and the row a
// Shift+click extends from (-1 for none).
struct row_selection
{
    std::vector<int> rows; // ascending, each once
    int anchor = -1;
    friend bool operator==(row_selection const&, row_selection const&) = default;
};

// The most rows a list may have: a click in a longer one is refused.
inline constexpr int max_selectable_rows = 1'000'000;

// A click on `row` of a list of `count` rows, as desktop lists take it:
// alone it picks that row; `toggle` (Ctrl) adds or takes it; `extend`
// (Shift) picks the run from the anchor to it, added to what was picked
// when `toggle` too. Rows of `before` outside the list are dropped. Throws
// `argument_error` for a count outside [0, max_selectable_rows] or a row
// outside the list.
row_selection click_row(row_selection const& before, int row, bool extend, bool toggle, int count);

} // namespace zan::qml
