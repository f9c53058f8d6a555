#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace zan::qml {

// The singleton `CoreUtil`: the gain taper of the faders, a colour's text,
// the tracks a header's control reaches, the file names and folders of the
// file dialogs and the rows a click picks in a list, for QML. No state; one
// instance serves every engine.
class CoreUtil : public QObject
{
    Q_OBJECT

  public:
    explicit CoreUtil(QObject* parent = nullptr);

    // The controls of a track's header, and which tracks one reaches.
    enum TrackControl
    {
        TrackGain = 0,
        TrackPanning = 1,
        TrackRouting = 2,
        TrackMute = 3,
        TrackSolo = 4,
        TrackPremute = 5
    };
    Q_ENUM(TrackControl)
    enum TrackScope
    {
        ScopeTrack = 0,
        ScopeSelection = 1,
        ScopeAll = 2
    };
    Q_ENUM(TrackScope)

    Q_INVOKABLE double convertSliderToGain(double v);
    Q_INVOKABLE double convertSliderToDb(double v);
    Q_INVOKABLE double convertGainToSlider(double v);
    // "#rrggbb" in lower case; alpha is dropped.
    Q_INVOKABLE QString colorName(QColor v);
    // The scope a control used with these keyboard modifiers reaches; the
    // track alone for a control it does not know.
    Q_INVOKABLE int trackScope(int control, int modifiers);
    // See qml/file_names.hpp.
    Q_INVOKABLE QUrl bundleFile(QUrl typed);
    Q_INVOKABLE QUrl renderBase(QUrl typed, QString suffix);
    Q_INVOKABLE QUrl chosenFile(QUrl chosen, QUrl folder);
    Q_INVOKABLE QUrl dialogFolder(QUrl document);
    Q_INVOKABLE QList<QUrl> renderFiles(QUrl base, QString suffix, int versions);
    Q_INVOKABLE QList<QUrl> existingRegionRenders(QUrl base, QString suffix);
    Q_INVOKABLE QList<QUrl> existingFiles(QList<QUrl> files);
    Q_INVOKABLE bool folderChangeSafe(QUrl shown, QUrl wanted);
    Q_INVOKABLE QUrl typedFolder(QString typed, QUrl shown);
    // A click on `row` of a list taking several rows, with the toolkit's
    // modifiers (see qml/row_selection.hpp): { rows, anchor } picked after it.
    Q_INVOKABLE QVariantMap
    clickRow(QVariantList rows, int anchor, int row, int modifiers, int count);
    Q_INVOKABLE QString shownFolder(QString path);
    // The shown item of `window` named `name`, its popups' items included
    // (such as a part of Qt Quick's own file dialog); null when none shows.
    Q_INVOKABLE QObject* shownItem(QObject* window, QString name);
};

} // namespace zan::qml
