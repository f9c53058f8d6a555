#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/vector.hpp"
#include "model/app/contexts.hpp"
#include "model/app/history.hpp"
#include "model/arrangement/ids.hpp"
#include "util/random_engine.hpp"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVariant>

namespace zan::qml {

// What the history list follows of the history: the entries and the current
// one, without the live editor, which changes far more often.
struct history_rows
{
    persist::vector<model::snapshot> entries;
    std::size_t index = 0;
    friend bool operator==(history_rows const&, history_rows const&) = default;
};

// The composer's undo history as a list, newest entry in row 0, with the
// history's commands and the gesture ids continuous edits are merged under.
// It shows the entries as last announced to the view, so rows, counts and
// signals always agree. GUI thread only.
class History : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)

  public:
    enum Roles
    {
        DescriptionRole = Qt::UserRole + 1,
        BaseNameRole,
        FilePathRole,
        TimeRole,
        IsUndoLinearRole,
        IsRedoLinearRole,
    };

    // The engine behind the gesture ids is seeded once, from `seed`.
    History(model::history_context context,
            flux::reader<model::history> history,
            util::seed_source const& seed = util::random_seed);
    ~History() override;

    int position() const { return position_.get(); }
    int count() const { return count_.get(); }
    bool canUndo() const { return can_undo_.get(); }
    bool canRedo() const { return can_redo_.get(); }

    int rowCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // Rows outside the list leave the history as it is.
    Q_INVOKABLE void jump(int pos);
    // Shows the document at that row without going there; any other row
    // ends the preview.
    Q_INVOKABLE void preview(int pos);
    Q_INVOKABLE QString makeGesture();
    Q_INVOKABLE void cancelGesture(QString id);

    model::gesture_id make_gesture();

  Q_SIGNALS:
    void positionChanged(int position);
    void countChanged(int count);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);

  private:
    void follow(history_rows const& now);
    std::size_t entry_of(int row) const;

    model::history_context context_;
    flux::reader<model::history> history_;
    flux::reader<history_rows> rows_;
    persist::vector<model::snapshot> cache_;
    util::random_engine gestures_;
    flux::bound_property<int> position_;
    flux::bound_property<int> count_;
    flux::bound_property<bool> can_undo_;
    flux::bound_property<bool> can_redo_;
    // The current entry as last announced, an index into the cache; none
    // while the cache is empty.
    std::size_t shown_index_ = 0;
};

} // namespace zan::qml
