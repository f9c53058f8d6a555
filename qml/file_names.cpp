#include "qml/file_names.hpp"

#include <QDir>
#include <QFileInfo>

namespace zan::qml {

namespace {

// As the commands tell it: a name that is only a suffix (".zip", what a save
// dialog left empty gives) names no file; a hidden file with a name of its
// own (".draft.zip") does.
bool names_file(QString const& path)
{
    auto const name = QFileInfo{ path }.fileName();
    return !name.isEmpty() && !(name.startsWith(u'.') && name.indexOf(u'.', 1) < 0);
}

// The local path of a URL that names a file, else nothing (a folder too).
QString typed_file(QUrl const& typed)
{
    if (!typed.isLocalFile())
        return {};
    auto path = typed.toLocalFile();
    return names_file(path) && !QFileInfo{ path }.isDir() ? path : QString{};
}

} // namespace

QUrl bundle_file(QUrl const& typed)
{
    auto const path = typed_file(typed);
    auto const zip = QStringLiteral(".zip");
    if (path.isEmpty() || path.endsWith(zip, Qt::CaseInsensitive))
        return typed;
    return QUrl::fromLocalFile(path + zip);
}

QUrl render_base(QUrl const& typed, QString const& suffix)
{
    auto const path = typed_file(typed);
    if (path.isEmpty() || suffix.isEmpty() || !path.endsWith(suffix, Qt::CaseInsensitive))
        return typed;
    // What is left must still name a file.
    auto base = path.chopped(suffix.size());
    return names_file(base) ? QUrl::fromLocalFile(base) : typed;
}

QUrl chosen_file(QUrl const& chosen, QUrl const& folder)
{
    // Its choice is a URL with no scheme once a name was typed.
    auto const bare = chosen.scheme().isEmpty() && chosen.path().startsWith(u'/');
    if ((!chosen.isLocalFile() && !bare) || !folder.isLocalFile())
        return chosen;
    auto const path = bare ? chosen.path(QUrl::FullyDecoded) : chosen.toLocalFile();
    // What was typed follows the folder and one slash; a full path begins
    // with one more.
    auto base = folder.toLocalFile();
    while (base.endsWith(u'/'))
        base.chop(1);
    auto const full = base + QStringLiteral("//");
    return path.startsWith(full) ? QUrl::fromLocalFile(path.mid(base.size() + 1)) : chosen;
}

QUrl dialog_folder(QUrl const& document)
{
    if (document.isLocalFile()) {
        auto const folder = QFileInfo{ document.toLocalFile() }.absoluteDir();
        if (folder.exists())
            return QUrl::fromLocalFile(folder.absolutePath());
    }
    return QUrl::fromLocalFile(QDir::homePath());
}

} // namespace zan::qml
