/*
 * Keeps the copied states in a list with the position of the current one, and describes an item in
 * words. Adding checks for a repeat before it appends, while selecting only moves the position
 * that current_clipboard_item reads.
 */
#include "model/editor/clipboard.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"

#include <fmt/format.h>

#include <utility>

namespace zan::model {

namespace {

// Zero takes no "s", so an empty region selection reads "0 region".
char const* plural(std::size_t count)
{
    return count >= 2 ? "s" : "";
}

clipboard add(clipboard c, clipboard_item item)
{
    auto const n = c.items.size();
    // A repeat of the newest item makes it current again, even if an older one had been selected.
    if (n > 0 && c.items[n - 1] == item) {
        c.position = n - 1;
        return c;
    }
    // The position is limited to the last index before the lookup. A match leaves it where it is.
    if (n > 0 && c.items[std::min<std::uint64_t>(c.position, n - 1)] == item)
        return c;
    c.items = std::move(c.items).push_back(std::move(item));
    // `n` is the size before the append and so the index of the new item.
    c.position = n;
    return c;
}

} // namespace

clipboard update(clipboard c, clipboard_action action)
{
    return std::visit(
      overloaded{
        [&](add_to_clipboard_action& a) { return add(std::move(c), std::move(a.item)); },
        [&](select_clipboard_action const& a) {
            if (a.index < c.items.size())
                c.position = a.index;
            return std::move(c);
        },
      },
      action);
}

std::optional<clipboard_item> current_clipboard_item(clipboard const& c)
{
    // This also covers an empty clipboard, where position 0 is already past the end.
    if (c.position < c.items.size())
        return c.items[c.position];
    return std::nullopt;
}

std::string describe(clipboard_item const& item)
{
    return std::visit(overloaded{
                        [](cursor const&) { return std::string{ "Empty selection" }; },
                        [&](time_selection const& t) {
                            // The times are read from the timeline stored in the item, since the
                            // selection's positions belong to that one and not to the editor's
                            // present timeline.
                            auto [start, end] = time_range(item.timeline.items, item.selection);
                            auto const tracks = t.tracks.size();
                            return fmt::format(
                              "{:.2f}s time on {} track{}", end - start, tracks, plural(tracks));
                        },
                        [](region_selection const& r) {
                            auto const count = r.regions.size();
                            return fmt::format("{} region{}", count, plural(count));
                        },
                      },
                      item.selection);
}

} // namespace zan::model
