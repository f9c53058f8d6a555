import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Zan.Core

// The file dialog of every file command. Its folder is set from
// `startFolder` as it opens, never bound to it: a load moves the document
// under a dialog just accepted, and Qt Quick's own dialog dies on some moves
// (see CoreUtil.folderChangeSafe). A save dialog opens with its name field
// focused and its text selected, so that a name typed at once replaces it,
// and Return there accepts as the accept button does. `chosen` gives the file
// meant (CoreUtil.chosenFile); in save mode, when any file `writes` names for
// it exists, only once the person has agreed to replace it.
FileDialog {
    id: root

    // Where the dialog opens.
    property url startFolder: CoreUtil.dialogFolder("")
    // The files a choice would write.
    property var writes: file => [file]
    signal chosen(url file)

    // The choice the replace question is about.
    property url asked
    // Set while the dialog comes back after "No", to the folder it showed.
    property bool returning: false
    property url shownFolder
    // The name field whose Return is taken.
    property var nameField: null

    function showFolder(folder) {
        if (!CoreUtil.folderChangeSafe(currentFolder, folder))
            currentFolder = "file:///";
        currentFolder = folder;
    }
    // Once the dialog shows, after it has given the keys to its list.
    function takeNameField() {
        const field = CoreUtil.shownItem(root.parentWindow, "fileNameTextField");
        if (!field)
            return;
        if (nameField !== field) {
            nameField = field;
            // Qt's own dialog takes the typed name only once the editing
            // ends, and until then keeps its accept button disabled: a
            // name typed is taken as the button is pressed, and Return
            // accepts once the editing it ends has taken the name.
            const button = acceptButton();
            field.textChanged.connect(() => {
                if (button)
                    button.enabled = field.text.length > 0;
            });
            if (button)
                button.pressedChanged.connect(() => {
                    if (button.pressed && field.text.length > 0)
                        field.editingFinished();
                });
            field.accepted.connect(() => Qt.callLater(root.acceptTyped));
        }
        field.forceActiveFocus();
        field.selectAll();
    }
    // The accept button, in the button box beside the name field.
    function acceptButton() {
        for (let item = nameField.parent; item; item = item.parent)
            for (let i = 0; i < item.children.length; ++i)
                if (typeof item.children[i].standardButton === "function")
                    return item.children[i].standardButton(Dialog.Open);
        return null;
    }
    function acceptTyped() {
        const button = visible && nameField ? acceptButton() : null;
        if (button && button.enabled)
            button.clicked();
    }

    Component.onCompleted: currentFolder = startFolder
    onVisibleChanged: {
        if (!visible)
            return;
        // Qt's own dialog opens again in a folder of its choosing.
        showFolder(returning ? shownFolder : startFolder);
        returning = false;
        if (fileMode === FileDialog.SaveFile)
            // Qt 6.4 describes Qt.callLater to qmllint as a property, not a method.
            Qt.callLater(takeNameField); // qmllint disable type
    }
    onAccepted: {
        const file = CoreUtil.chosenFile(selectedFile, currentFolder);
        if (fileMode === FileDialog.SaveFile) {
            const existing = CoreUtil.existingFiles(writes(file));
            if (existing.length > 0) {
                asked = file;
                shownFolder = currentFolder;
                question.ask(existing);
                return;
            }
        }
        chosen(file);
    }

    property MessageDialog question: MessageDialog {
        objectName: root.objectName + "Replace"
        parentWindow: root.parentWindow
        title: qsTr("Replace")
        // Qt 6.4 does not describe the dialogs' button enums to qmllint.
        buttons: MessageDialog.Yes | MessageDialog.No // qmllint disable type
        // A button's answer comes before the dialog's own end.
        property bool answered: false
        function ask(existing) {
            const name = decodeURIComponent(existing[0].toString().replace(/^.*\//, ""));
            text = existing.length === 1 ? qsTr("“%1” already exists.").arg(name)
                                         : qsTr("“%1” and %2 more files already exist.").arg(name).arg(existing.length - 1);
            informativeText = existing.length === 1 ? qsTr("Replace it?") : qsTr("Replace them?");
            answered = false;
            open();
        }
        onButtonClicked: (button, role) => {
            answered = true;
            if (button === MessageDialog.Yes)
                root.chosen(root.asked);
            else
                root.comeBack();
        }
        onRejected: if (!answered) root.comeBack()
    }
    // Back to the dialog, to choose another name.
    function comeBack() {
        returning = true;
        open();
    }
}
