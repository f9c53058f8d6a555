#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>

namespace zan::qml {

// The newest lines of the log as rows of a list, for a view that lays out
// only the rows it shows: a batch of lines arrives as one insertion, and the
// oldest rows past the cap leave as one removal. GUI thread only.
class LogLines : public QAbstractListModel
{
    Q_OBJECT

  public:
    static constexpr int line_cap = 5000;

    explicit LogLines(QObject* parent = nullptr);

    // Lines without their line ends.
    void append(QStringList const& lines);

    int rowCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    std::deque<QString> lines_;
};

} // namespace zan::qml
