#pragma once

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
// Quick's own dialog appends what was typed into its name field to that
// folder, even a full path ("/home/a//tmp/b.zancomposer"): the full path
// typed is the file meant. A name typed relative to the folder stays as it is.
QUrl chosen_file(QUrl const& chosen, QUrl const& folder);

// Where a file dialog opens: the folder of the open document while that
// folder exists, else the home folder, never the working folder.
QUrl dialog_folder(QUrl const& document);

} // namespace zan::qml
