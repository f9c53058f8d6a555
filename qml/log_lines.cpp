/*
 * Holds a bounded tail of lines as rows, oldest at row 0, dropping overflow from the front before
 * adding at the back so that the row count never passes the cap.
 */
#include "qml/log_lines.hpp"

#include <algorithm>

namespace zan::qml {

LogLines::LogLines(QObject* parent)
  : QAbstractListModel{ parent }
{
}

void LogLines::append(QStringList const& lines)
{
    // Of a batch larger than the cap only its newest lines can stay.
    auto const incoming = std::min<qsizetype>(lines.size(), line_cap);
    // Without this return an empty batch would announce an insertion whose last row precedes its
    // first.
    if (incoming == 0)
        return;
    auto const kept = static_cast<qsizetype>(lines_.size());
    // With 4,990 rows kept and 20 incoming, 10 leave.
    auto const leaving = std::max<qsizetype>(0, kept + incoming - line_cap);
    if (leaving > 0) {
        beginRemoveRows({}, 0, static_cast<int>(leaving - 1));
        lines_.erase(lines_.begin(), lines_.begin() + leaving);
        endRemoveRows();
    }
    // Read after the removal, since the new rows follow the shortened list.
    auto const first = static_cast<int>(lines_.size());
    beginInsertRows({}, first, first + static_cast<int>(incoming) - 1);
    for (auto k = lines.size() - incoming; k < lines.size(); ++k)
        lines_.push_back(lines[k]);
    endInsertRows();
}

int LogLines::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogLines::data(QModelIndex const& index, int role) const
{
    // checkIndex also refuses another model's index and a row out of range, which keeps the
    // subscript below in bounds.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return lines_[static_cast<std::size_t>(index.row())];
}

QHash<int, QByteArray> LogLines::roleNames() const
{
    return { { Qt::DisplayRole, "line" } };
}

} // namespace zan::qml
