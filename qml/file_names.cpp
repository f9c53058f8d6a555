#include "qml/file_names.hpp"

#include "model/app/render.hpp"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdint>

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

// The path a URL with no scheme was made from: the dialog parses the typed
// name as a URL, so a '?' or '#' in it starts a query or a fragment.
QString typed_path(QUrl const& bare)
{
    auto path = bare.path(QUrl::FullyDecoded);
    if (bare.hasQuery())
        path += u'?' + bare.query(QUrl::FullyDecoded);
    if (bare.hasFragment())
        path += u'#' + bare.fragment(QUrl::FullyDecoded);
    return path;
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
    // Its choice is a URL with no scheme once a name was typed: made a local
    // file here, or no suffix rule would take it for one.
    auto const bare = chosen.scheme().isEmpty() && chosen.path().startsWith(u'/');
    if (!chosen.isLocalFile() && !bare)
        return chosen;
    auto const path = bare ? typed_path(chosen) : chosen.toLocalFile();
    if (!folder.isLocalFile())
        return QUrl::fromLocalFile(path);
    // What was typed follows the folder as the dialog holds it (a folder
    // typed into it may end in a slash) and one slash; a full path begins
    // with one more.
    auto const shown = folder.toLocalFile();
    auto const given = shown + u'/';
    if (!path.startsWith(given))
        return QUrl::fromLocalFile(path);
    auto const typed = path.mid(given.size());
    if (typed.startsWith(u'/'))
        return QUrl::fromLocalFile(typed);
    auto base = shown;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromLocalFile(base + u'/' + typed);
}

QList<QUrl> render_files(QUrl const& base, QString const& suffix, int versions)
{
    if (!base.isLocalFile() || versions < 1)
        return {};
    auto const path = base.toLocalFile().toStdString();
    auto const extension = suffix.toStdString();
    QList<QUrl> files;
    for (int i = 0; i < versions; ++i)
        files.push_back(QUrl::fromLocalFile(QString::fromStdString(model::get_rendered_file_path(
          path, extension, static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(versions)))));
    return files;
}

QList<QUrl> existing_files(QList<QUrl> const& files)
{
    QList<QUrl> found;
    for (auto const& file : files)
        if (file.isLocalFile() && QFileInfo::exists(file.toLocalFile()) &&
            !QFileInfo{ file.toLocalFile() }.isDir())
            found.push_back(file);
    return found;
}

QList<QUrl> existing_region_renders(QUrl const& base, QString const& suffix)
{
    if (!base.isLocalFile())
        return {};
    QFileInfo const info{ base.toLocalFile() };
    QRegularExpression const numbered{ QStringLiteral("^%1_\\d+%2$")
                                         .arg(QRegularExpression::escape(info.fileName()),
                                              QRegularExpression::escape(suffix)) };
    QList<QUrl> found;
    for (auto const& entry :
         info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (numbered.match(entry.fileName()).hasMatch())
            found.push_back(QUrl::fromLocalFile(entry.absoluteFilePath()));
    return found;
}

bool folder_change_safe(QUrl const& shown, QUrl const& wanted)
{
    if (shown == wanted || !shown.isLocalFile() || !wanted.isLocalFile())
        return true;
    auto const from = shown.toLocalFile();
    auto const to = wanted.toLocalFile();
    auto const at = from.indexOf(to);
    return at < 0 || !from.mid(at + to.size()).split(u'/', Qt::SkipEmptyParts).isEmpty();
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

QUrl typed_folder(QString const& typed, QUrl const& shown)
{
    auto path = typed.trimmed();
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (QDir::isRelativePath(path)) {
        if (!shown.isLocalFile())
            return {};
        path = QDir{ shown.toLocalFile() }.filePath(path);
    }
    QFileInfo const info{ QDir::cleanPath(path) };
    return info.isDir() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl{};
}

QString shown_folder(QString const& path, QString const& home)
{
    if (path.isEmpty())
        return {};
    auto const folder = QFileInfo{ QDir::cleanPath(path) }.path();
    auto const root = QDir::cleanPath(home);
    if (root.isEmpty() || root == QStringLiteral("/"))
        return folder;
    if (folder == root)
        return QStringLiteral("~");
    if (folder.startsWith(root + u'/'))
        return u'~' + folder.mid(root.size());
    return folder;
}

} // namespace zan::qml
