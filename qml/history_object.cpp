/*
 * Presents the undo history as a Qt list model and turns calls from the interface into dispatched
 * actions. Commands do not touch the rows themselves: a changed history comes back through the
 * rows reader, and the watcher updates a cached copy while telling the view what changed. Row
 * count and data read that copy, while the bound properties follow the history directly. Entries
 * are stored oldest first and shown newest first, so rows and entry indices are converted into
 * each other throughout.
 */
#include "qml/history_object.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "util/log.hpp"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace zan::qml {

namespace {

// Turns the current entry's index into its row: with 5 snapshots, index 4 is row 0 and index 1 is
// row 3. No snapshots and index 0 give -1.
int history_position_of(model::history const& h)
{
    return static_cast<int>(h.snapshots.size()) - 1 - static_cast<int>(h.index);
}

} // namespace

History::History(model::history_context context,
                 flux::reader<model::history> history,
                 util::seed_source const& seed)
  : context_{ std::move(context) }
  , history_{ std::move(history) }
  , rows_{ history_.map([](model::history const& h) {
      return history_rows{ h.snapshots, h.index };
  }) }
  , cache_{ history_.get().snapshots }
  , position_{ "position", history_.map(history_position_of), this, &History::positionChanged }
  , count_{ "count",
            history_.map(
              [](model::history const& h) { return static_cast<int>(h.snapshots.size()); }),
            this,
            &History::countChanged }
  , can_undo_{ "canUndo",
               history_.map([](model::history const& h) { return model::can_undo(h); }),
               this,
               &History::canUndoChanged }
  , can_redo_{ "canRedo",
               history_.map([](model::history const& h) { return model::can_redo(h); }),
               this,
               &History::canRedoChanged }
  , shown_index_{ history_.get().index }
{
    gestures_.randomized(seed);
    // The watcher compares against cache_ and shown_index_, so both already hold the starting
    // history when the watch is set up.
    rows_.watch([this](history_rows const& now) { follow(now); });
}

// Rows run newest first. Entries that stay keep their index, so they are
// compared by index (at once where they share storage), and every changed
// entry and every entry gaining or losing the current mark is announced at
// its row in the new list. A shrinking list is a reset: the rows that went
// may be anywhere.
void History::follow(history_rows const& now)
{
    auto const& entries = now.entries;
    auto const n_old = cache_.size();
    auto const n_new = entries.size();
    if (n_new < n_old) {
        beginResetModel();
        cache_ = entries;
        shown_index_ = now.index;
        endResetModel();
        return;
    }
    auto const previous = cache_;
    auto const previous_index = shown_index_;
    if (n_new > n_old) {
        // New entries have the highest indices and so the lowest rows: growing from 3 to 5 inserts
        // rows 0 to 1. cache_ has to change between the begin and end calls, because rowCount
        // reads it.
        beginInsertRows({}, 0, static_cast<int>(n_new - n_old - 1));
        cache_ = entries;
        endInsertRows();
    } else {
        cache_ = entries;
    }
    shown_index_ = now.index;
    if (n_old == 0)
        return;

    std::vector<int> rows;
    auto announce = [&](std::size_t entry) {
        // Entries past the old length were just inserted and need no second signal. When 3 entries
        // become 4 and the mark moves from 2 to 3, only entry 2 is announced, at row 1.
        if (entry >= n_old)
            return;
        auto const row = static_cast<int>(n_new - 1 - entry);
        for (auto r : rows)
            if (r == row)
                return;
        rows.push_back(row);
    };
    if (previous_index != now.index) {
        announce(previous_index);
        announce(now.index);
    }
    if (!(previous == entries.take(n_old))) {
        std::vector<std::size_t> changed;
        auto b = entries.begin();
        std::size_t i = 0;
        // Entries in shared storage are one object: only the copied path
        // to a changed entry is compared by value.
        for (auto a = previous.begin(); a != previous.end(); ++a, ++b, ++i)
            if (&*a != &*b && !(*a == *b))
                changed.push_back(i);
        // Walking down from the highest entry lists the rows in rising order: of 4 entries,
        // changes in 0 and 2 give rows 1 and 3.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            announce(*it);
    }
    // Sent only once cache_ and shown_index_ are both settled, since a view may call data at once.
    // The empty role list means that any role may have changed.
    for (auto row : rows)
        Q_EMIT dataChanged(index(row, 0), index(row, 0), {});
}

// The row must lie in the list, as one outside it would wrap in the unsigned arithmetic; callers
// check first. With 4 entries, row 0 is entry 3.
std::size_t History::entry_of(int row) const
{
    return cache_.size() - 1 - static_cast<std::size_t>(row);
}

int History::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cache_.size());
}

QHash<int, QByteArray> History::roleNames() const
{
    return { { DescriptionRole, "description" },   { BaseNameRole, "baseName" },
             { FilePathRole, "filePath" },         { TimeRole, "time" },
             { IsUndoLinearRole, "isUndoLinear" }, { IsRedoLinearRole, "isRedoLinear" } };
}

QVariant History::data(QModelIndex const& index, int role) const
{
    return guarded("data", QVariant{}, [&]() -> QVariant {
        if (!index.isValid() || index.row() < 0 || index.column() < 0 ||
            static_cast<std::size_t>(index.row()) >= cache_.size())
            return {};
        auto const e = entry_of(index.row());
        auto const& s = cache_[e];
        switch (role) {
            case Qt::DisplayRole:
            case DescriptionRole:
                if (s.records.empty()) {
                    logging::error("step without actions?");
                    return {};
                }
                return QString::fromStdString(model::describe(s));
            case BaseNameRole:
                return QFileInfo{ QString::fromStdString(s.file_path) }.baseName();
            case FilePathRole:
                return QString::fromStdString(s.file_path);
            case TimeRole:
                return QDateTime::fromSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::seconds>(s.time.time_since_epoch())
                    .count());
            case IsUndoLinearRole:
                // A step counts as linear when its target is the entry itself or its direct
                // neighbour: for entry 5, undo to 4 or 5 is linear and undo to 2 is not. Redo
                // accepts 5 or 6.
                return s.undo == e || s.undo + 1 == e;
            case IsRedoLinearRole:
                return s.redo == e || s.redo == e + 1;
            default:
                return {};
        }
    });
}

void History::undo()
{
    guarded("undo", [&] { context_.dispatch(model::history_action{ model::undo_action{} }); });
}

void History::redo()
{
    guarded("redo", [&] { context_.dispatch(model::history_action{ model::redo_action{} }); });
}

// With 4 entries, row 1 becomes -2 + 4, entry 2. Row 4 wraps to the largest 64-bit value and row
// -1 gives 4, one past the last entry.
void History::jump(int pos)
{
    guarded("jump", [&] {
        // n - 1 - pos in 64 bits: rows outside the list give indices the
        // history does not have, which it ignores.
        auto const entry =
          static_cast<std::uint64_t>(~static_cast<std::int64_t>(pos)) + cache_.size();
        context_.dispatch(model::history_action{ model::jump_action{ entry } });
    });
}

void History::preview(int pos)
{
    guarded("preview", [&] {
        if (pos >= 0 && static_cast<std::size_t>(pos) < cache_.size())
            context_.dispatch(model::preview_action{ model::jump_action{ entry_of(pos) } });
        else
            context_.dispatch(model::status_action{ model::update_preview_status_action{} });
    });
}

// Each call draws from gestures_ and so advances the engine.
model::gesture_id History::make_gesture()
{
    return model::gesture_id::generate(gestures_);
}

QString History::makeGesture()
{
    return guarded("makeGesture",
                   [&] { return QString::fromStdString(make_gesture().to_string()); });
}

void History::cancelGesture(QString id)
{
    guarded("cancelGesture", [&] {
        // Parsed before the dispatch, so malformed text throws here and no action is sent.
        auto const gesture = id_from_text<model::gesture_id>(id);
        context_.dispatch(model::history_action{ model::cancel_gesture_action{ gesture } });
    });
}

History::~History() = default;

} // namespace zan::qml
