#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/vector.hpp"
#include "model/app/contexts.hpp"
#include "model/editor/clipboard.hpp"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QVariant>

#include <cstddef>
#include <optional>

namespace zan::qml {

// The editor's clipboard as a list, the newest item in row 0, and the row of
// the current item. Rows come and go only through the copy and cut edits; a
// change of the current item alone moves `position` and leaves the rows.
// GUI thread only.
class Clipboard : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int position READ position NOTIFY positionChanged)

  public:
    using context_t = model::history_context;
    using items_t = persist::vector<model::clipboard_item>;

    static constexpr int description_role = Qt::UserRole + 1;
    static constexpr int time_role = Qt::UserRole + 2;

    Clipboard(context_t context, flux::reader<model::clipboard> clipboard);
    ~Clipboard() override;

    int position() const { return position_.get(); }

    // Makes the item of that row current; a row outside the list changes
    // nothing.
    Q_INVOKABLE void select(int pos);
    // Shows the document as pasting the item of that row at the cursor would
    // leave it; any row outside the list ends the preview.
    Q_INVOKABLE void preview(int pos);

    int rowCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The item of a list row in `items` (row 0 the newest), none outside it.
    static std::optional<model::clipboard_item> item_at_row(items_t const& items, std::int64_t row);

  Q_SIGNALS:
    void positionChanged(int position);

  private:
    void follow(items_t const& next);

    context_t context_;
    flux::reader<items_t> items_;
    items_t cached_;
    flux::bound_property<int> position_;
};

} // namespace zan::qml
