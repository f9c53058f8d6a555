#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The names the save dialogs make of what a person typed, and where the file
// dialogs open. A URL naming no file (empty, a folder, or a name that is only
// a suffix) comes back as it came, for the command it goes to to refuse.
namespace zan::qml {

// The bundle an export writes: the typed name with ".zip" added unless it
// ends so already (in any case), so that the Open dialog's filter shows it.
QUrl bundle_file(QUrl const& typed);

// The base a render adds its version number and the format's suffix to: the
// typed name without its suffix when that is the format's own, in any case
// ("x.wav" and "x.WAV" rendered as ".wav" give "x", written as "x.wav");
// any other name as typed ("x.flac" rendered as ".wav" stays "x.flac" and is
// written as "x.flac.wav": the file is a WAV file and says so, and no file of
// the typed format is overwritten).
QUrl render_base(QUrl const& typed, QString const& suffix);

// The file a file dialog's choice names, given the folder it shows. Qt
// Quick's own dialog appends a slash and what was typed into its name field
// to that folder, even a full path ("/home/a//tmp/b.zancomposer"): the full
// path typed is the file meant. A name typed relative to the folder is
// joined to it with one slash (a folder typed into the dialog keeps its
// closing one), and a doubled slash typed within it stays. Once a name was
// typed the dialog gives a path with no scheme: it comes back a local file,
// as a name chosen in the list does.
QUrl chosen_file(QUrl const& chosen, QUrl const& folder);

// The files a render of `versions` versions to `base` writes (see
// render_base), each with the format's suffix.
QList<QUrl> render_files(QUrl const& base, QString const& suffix, int versions);
// The files a render of the selected regions to `base` may write that exist
// already: base_<number><suffix>, for any number.
QList<QUrl> existing_region_renders(QUrl const& base, QString const& suffix);
// Those of `files` that exist, folders aside (writing there is refused).
QList<QUrl> existing_files(QList<QUrl> const& files);

// Whether Qt Quick's own file dialog (6.4) survives being moved from the
// folder it shows to `wanted`. It looks for the new folder's path within the
// old one and takes the first name after it: where only slashes follow
// ("/a/b/" to "/a/b", as a folder typed into it gives) it reads past the
// end of an empty list and the process dies.
bool folder_change_safe(QUrl const& shown, QUrl const& wanted);

// Where a file dialog opens: the folder of the open document while that
// folder exists, else the home folder, never the working folder.
QUrl dialog_folder(QUrl const& document);

// The folder a path typed into a dialog's folder field names: a full path,
// one under the home folder after "~", or one relative to the folder
// `shown`; clean of "." and "..". Empty unless that folder exists.
QUrl typed_folder(QString const& typed, QUrl const& shown);

// The folder holding the file at `path` as a list shows it beside the file's
// name, so that files of one name in two folders tell apart: the home folder
// and what lies below it written from "~". Empty for an empty path.
QString shown_folder(QString const& path, QString const& home);

} // namespace zan::qml
