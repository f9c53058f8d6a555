/*
 * Works out a list's next selection from the previous one and a click, touching no state besides
 * its arguments and result.
 */
#include "qml/row_selection.hpp"

#include "qml/boundary.hpp"

#include <algorithm>
#include <iterator>

namespace zan::qml {

row_selection click_row(row_selection const& before, int row, bool extend, bool toggle, int count)
{
    if (count < 0 || count > max_selectable_rows)
        refuse_argument("count", count);
    if (row < 0 || row >= count)
        refuse_argument("row", row);
    std::vector<int> kept;
    if (toggle) {
        std::copy_if(before.rows.begin(), before.rows.end(), std::back_inserter(kept), [&](int r) {
            return r >= 0 && r < count;
        });
        // The binary search, std::unique and std::set_union below all need sorted input.
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    }
    // Without `toggle`, `kept` is empty here, so a plain click always inserts its row.
    if (!extend) {
        auto const at = std::lower_bound(kept.begin(), kept.end(), row);
        if (at != kept.end() && *at == row)
            kept.erase(at);
        else
            kept.insert(at, row);
        return { std::move(kept), row };
    }
    // With anchor 5 and row 2 the run is 2 to 5, and 5 stays the anchor.
    auto const anchor = before.anchor >= 0 && before.anchor < count ? before.anchor : row;
    std::vector<int> run;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
        run.push_back(r);
    std::vector<int> rows;
    std::set_union(kept.begin(), kept.end(), run.begin(), run.end(), std::back_inserter(rows));
    return { std::move(rows), anchor };
}

} // namespace zan::qml
