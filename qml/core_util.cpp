/*
 * Gives QML a set of helpers that keep no state between calls: track value conversions, file and
 * folder rules, row picking and a search for a shown item. Each runs inside guarded under its own
 * name, some with a fallback value for a call that fails. QML passes plain ints and variants, so
 * trackScope and clickRow check and convert these before calling the typed functions behind them.
 */
#include "qml/core_util.hpp"

#include "model/arrangement/track_action.hpp"
#include "model/editor/track_scope.hpp"
#include "qml/boundary.hpp"
#include "qml/file_names.hpp"
#include "qml/row_selection.hpp"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

namespace zan::qml {

// trackScope casts between these enums by number, so the last enumerators are compared: one
// inserted earlier on one side only shifts the end and stops the build.
static_assert(static_cast<int>(model::track_control::premute) == CoreUtil::TrackPremute);
static_assert(static_cast<int>(model::track_scope::all) == CoreUtil::ScopeAll);

CoreUtil::CoreUtil(QObject* parent)
  : QObject{ parent }
{
}

double CoreUtil::convertSliderToGain(double v)
{
    return guarded("convertSliderToGain", 0.0, [&] { return model::track_slider_to_gain(v); });
}

double CoreUtil::convertSliderToDb(double v)
{
    return guarded("convertSliderToDb", 0.0, [&] { return model::track_slider_to_db(v); });
}

double CoreUtil::convertGainToSlider(double v)
{
    return guarded("convertGainToSlider", 0.0, [&] { return model::track_gain_to_slider(v); });
}

QString CoreUtil::colorName(QColor v)
{
    // HexRgb leaves alpha out: red at half opacity gives #ff0000, the same as opaque red.
    return guarded("colorName", [&] { return v.name(QColor::HexRgb); });
}

int CoreUtil::trackScope(int control, int modifiers)
{
    return guarded("trackScope", int{ ScopeTrack }, [&] {
        // The cast below relies on this range, both ends included; one past TrackPremute is
        // refused.
        if (control < TrackGain || control > TrackPremute)
            refuse_argument("control", control);
        auto const held = model::key_modifiers{ (modifiers & Qt::ShiftModifier) != 0,
                                                (modifiers & Qt::ControlModifier) != 0,
                                                (modifiers & Qt::AltModifier) != 0 };
        return static_cast<int>(model::scope_of(static_cast<model::track_control>(control), held));
    });
}

QUrl CoreUtil::bundleFile(QUrl typed)
{
    return guarded("bundleFile", [&] { return bundle_file(typed); });
}

QUrl CoreUtil::renderBase(QUrl typed, QString suffix)
{
    return guarded("renderBase", [&] { return render_base(typed, suffix); });
}

QUrl CoreUtil::chosenFile(QUrl chosen, QUrl folder)
{
    return guarded("chosenFile", [&] { return chosen_file(chosen, folder); });
}

QUrl CoreUtil::dialogFolder(QUrl document)
{
    return guarded("dialogFolder", [&] { return dialog_folder(document); });
}

QList<QUrl> CoreUtil::renderFiles(QUrl base, QString suffix, int versions)
{
    return guarded("renderFiles", [&] { return render_files(base, suffix, versions); });
}

QList<QUrl> CoreUtil::existingRegionRenders(QUrl base, QString suffix)
{
    return guarded("existingRegionRenders", [&] { return existing_region_renders(base, suffix); });
}

QList<QUrl> CoreUtil::existingFiles(QList<QUrl> files)
{
    return guarded("existingFiles", [&] { return existing_files(files); });
}

bool CoreUtil::folderChangeSafe(QUrl shown, QUrl wanted)
{
    // The fallback is true, so a check that fails to run does not hold back the folder change.
    return guarded("folderChangeSafe", true, [&] { return folder_change_safe(shown, wanted); });
}

QUrl CoreUtil::typedFolder(QString typed, QUrl shown)
{
    return guarded("typedFolder", [&] { return typed_folder(typed, shown); });
}

QVariantMap CoreUtil::clickRow(QVariantList rows, int anchor, int row, int modifiers, int count)
{
    return guarded("clickRow", [&] {
        row_selection before{ {}, anchor };
        for (auto const& r : rows) {
            auto ok = false;
            auto const n = r.toInt(&ok);
            // toInt gives 0 for text such as "abc"; without this test it would count as row 0
            // being picked.
            if (!ok)
                refuse_argument("picked row", r.toString());
            before.rows.push_back(n);
        }
        auto const after = click_row(before,
                                     row,
                                     (modifiers & Qt::ShiftModifier) != 0,
                                     (modifiers & Qt::ControlModifier) != 0,
                                     count);
        QVariantList picked;
        picked.reserve(static_cast<qsizetype>(after.rows.size()));
        for (auto const r : after.rows)
            picked.push_back(r);
        // Nothing is remembered here, so the caller has to hand both rows and anchor back in with
        // the next click.
        return QVariantMap{ { QStringLiteral("rows"), picked },
                            { QStringLiteral("anchor"), after.anchor } };
    });
}

QString CoreUtil::shownFolder(QString path)
{
    return guarded("shownFolder", [&] { return shown_folder(path, QDir::homePath()); });
}

namespace {

QQuickItem* shown_item_in(QQuickItem* item, QString const& name)
{
    // A hidden item ends the search of its whole subtree, so a matching name below it is not
    // found.
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first, in childItems order: if two shown items share a name, the one in the earlier
    // branch wins, however deep it lies.
    for (auto* child : item->childItems())
        if (auto* found = shown_item_in(child, name))
            return found;
    return nullptr;
}

} // namespace

QObject* CoreUtil::shownItem(QObject* window, QString name)
{
    return guarded("shownItem", [&]() -> QObject* {
        // A null window or an object of another type makes the cast null, and the result is then
        // nullptr.
        auto* quick = qobject_cast<QQuickWindow*>(window);
        return quick ? shown_item_in(quick->contentItem(), name) : nullptr;
    });
}

} // namespace zan::qml
