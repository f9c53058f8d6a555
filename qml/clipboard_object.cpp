/*
 * Presents the store's clipboard items as a Qt list in reverse order and sends row choices back as
 * actions. Store changes arrive through the watch on the items, which updates a cached copy while
 * telling Qt what moved; the model overrides read that copy only, so rows and notifications agree.
 * Selecting and previewing dispatch actions and never touch the cache themselves.
 */
#include "qml/clipboard_object.hpp"

#include "model/edit/clipboard_edits.hpp"
#include "qml/boundary.hpp"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <utility>

namespace zan::qml {

Clipboard::Clipboard(context_t context, flux::reader<model::clipboard> clipboard)
  : QAbstractListModel{ nullptr }
  , context_{ std::move(context) }
  , items_{ clipboard[&model::clipboard::items] }
  , cached_{ items_.get() }
  , position_{ "position",
               clipboard.map([](model::clipboard const& c) {
                   // Signed arithmetic lets an empty clipboard give a row below zero: no items and
                   // position 0 yield -1. With three items, stored position 2 is row 0.
                   return static_cast<int>(static_cast<std::int64_t>(c.items.size()) - 1 -
                                           static_cast<std::int64_t>(c.position));
               }),
               this,
               &Clipboard::positionChanged }
{
    items_.watch([this](items_t const& next) { follow(next); });
}

std::optional<model::clipboard_item> Clipboard::item_at_row(items_t const& items, std::int64_t row)
{
    auto const n = static_cast<std::int64_t>(items.size());
    if (row < 0 || row >= n)
        return std::nullopt;
    return items[static_cast<std::size_t>(n - 1 - row)];
}

void Clipboard::select(int pos)
{
    // Rows run newest first; the reducer ignores an index past the end, and
    // a negative row becomes one.
    guarded("select", [&] {
        // ~pos equals -pos - 1, so the sum is size - 1 - pos modulo 2^64. With three items, row 0
        // gives index 2, row -1 gives 3, and row 5 wraps to a huge index.
        auto const index =
          static_cast<std::uint64_t>(~static_cast<std::int64_t>(pos)) + cached_.size();
        context_.dispatch(model::select_clipboard_action{ index });
    });
}

void Clipboard::preview(int pos)
{
    guarded("preview", [&] {
        auto item = item_at_row(cached_, pos);
        if (!item) {
            context_.dispatch(model::update_preview_status_action{});
            return;
        }
        model::history_action paste =
          model::history_record{ model::edit_action{ model::edit_clipboard_action{
            model::paste_action{ persist::box{ std::move(*item) } } } } };
        context_.dispatch(model::preview_action{ std::move(paste) });
    });
}

int Clipboard::rowCount(QModelIndex const&) const
{
    return static_cast<int>(cached_.size());
}

QVariant Clipboard::data(QModelIndex const& index, int role) const
{
    return guarded("data", QVariant{}, [&]() -> QVariant {
        if (!index.isValid() || index.row() < 0 || index.column() < 0)
            return {};
        auto const item = item_at_row(cached_, index.row());
        if (!item)
            return {};
        if (role == description_role || role == 0)
            return QString::fromStdString(model::describe(*item));
        if (role == time_role) {
            auto const seconds =
              std::chrono::duration_cast<std::chrono::seconds>(item->copied_at.time_since_epoch());
            return QDateTime::fromSecsSinceEpoch(seconds.count());
        }
        return {};
    });
}

QHash<int, QByteArray> Clipboard::roleNames() const
{
    return { { description_role, "description" }, { time_role, "time" } };
}

void Clipboard::follow(items_t const& next)
{
    auto const before = cached_.size();
    auto const after = next.size();
    // Sizes alone decide which notification is sent.
    if (after == before) {
        cached_ = next;
        // The newest item is the one an edit can replace in place.
        if (after > 0)
            Q_EMIT dataChanged(index(0, 0), index(0, 0));
    } else if (after > before) {
        // Growth counts as new rows on top: from two items to five inserts rows 0 to 2. The cache
        // must change between begin and end, because rowCount reads it.
        beginInsertRows({}, 0, static_cast<int>(after - before - 1));
        cached_ = next;
        endInsertRows();
    } else {
        beginResetModel();
        cached_ = next;
        endResetModel();
    }
}

Clipboard::~Clipboard() = default;

} // namespace zan::qml
