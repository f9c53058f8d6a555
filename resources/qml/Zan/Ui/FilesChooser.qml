import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Zan.Core

// A file dialog that takes several files at once: Qt Quick's own (6.4)
// takes one. In its list a click picks a file, Ctrl+click adds or takes
// one, Shift+click picks the run from the row clicked before, and the arrow
// keys, with Shift or not, do the same; Ctrl+A picks every row. A
// double-click opens a folder or takes its one file. The accept button and
// Return take the files picked, or open the one folder picked. `chosen`
// gives the files in the list's order once the dialog has closed.
Dialog {
    id: root

    // Where the dialog opens, each time it opens.
    property url startFolder: CoreUtil.dialogFolder("")
    // The files listed, as patterns in any case, and what they are.
    property var nameFilters: []
    property string filterLabel
    property string acceptLabel: qsTr("Open")
    // The folder shown. Set as the list's folder is, whose change the list
    // tells only once the event loop has run again: read at once, its change
    // would still give the folder shown before.
    property url currentFolder: folderModel.folder
    signal chosen(var files)

    // The rows picked, ascending, and the row Shift extends from.
    property var picked: []
    property int anchor: -1

    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 40 : 640)
    height: Math.min(480, Overlay.overlay ? Overlay.overlay.height - 40 : 480)
    modal: true
    closePolicy: Popup.CloseOnEscape

    function localPath(url) {
        const text = url.toString();
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text;
    }
    function show(folder) {
        folderModel.folder = folder;
        currentFolder = folderModel.folder;
        unpick();
    }
    function unpick() {
        picked = [];
        anchor = -1;
        list.currentIndex = -1;
    }
    // A click on `row`, with the keyboard modifiers held. (Qt 6.4's qmllint
    // takes the keys of the map it gives for properties the map lacks.)
    function click(row, modifiers) {
        const selection = CoreUtil.clickRow(picked, anchor, row, modifiers, list.count);
        picked = selection.rows; // qmllint disable type
        anchor = selection.anchor;
        list.currentIndex = row;
    }
    // The arrow keys: from the current row `by` rows on.
    function step(by, modifiers) {
        if (list.count === 0)
            return;
        const row = Math.max(0, Math.min(list.count - 1, list.currentIndex + by));
        click(row, modifiers & Qt.ShiftModifier);
        list.positionViewAtIndex(row, ListView.Contain);
    }
    function pickAll() {
        if (list.count === 0)
            return;
        anchor = 0;
        click(list.count - 1, Qt.ShiftModifier);
    }
    function urlOf(row) {
        return folderModel.get(row, "fileUrl");
    }
    function take() {
        const files = picked.filter(row => !folderModel.isFolder(row)).map(urlOf);
        if (files.length > 0)
            finish(files);
        else if (picked.length === 1)
            show(urlOf(picked[0]));
    }
    function takeRow(row) {
        if (folderModel.isFolder(row))
            show(urlOf(row));
        else
            finish([urlOf(row)]);
    }
    function finish(files) {
        close();
        chosen(files);
    }

    onAboutToShow: show(startFolder)
    onOpened: list.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Button {
                objectName: "chooserUp"
                text: ".."
                ToolTip.visible: hovered
                ToolTip.text: qsTr("The folder above")
                enabled: String(folderModel.parentFolder) !== ""
                onClicked: root.show(folderModel.parentFolder)
            }
            TextField {
                objectName: "chooserFolder"
                Layout.fillWidth: true
                text: root.localPath(root.currentFolder)
                // A folder typed is shown; other text leaves the list as it is.
                onAccepted: {
                    const folder = CoreUtil.typedFolder(text, root.currentFolder);
                    if (folder.toString() !== "")
                        root.show(folder);
                    list.forceActiveFocus();
                }
            }
        }
        ListView {
            id: list
            objectName: "chooserList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            keyNavigationEnabled: false
            highlightResizeDuration: 0
            model: FolderListModel {
                id: folderModel
                folder: root.startFolder
                showDirsFirst: true
                caseSensitive: false
                nameFilters: root.nameFilters
            }
            // Rows come and go with the folder's files: what was picked
            // by its place is picked no more.
            onCountChanged: root.unpick()
            delegate: ItemDelegate {
                id: entry
                required property int index
                required property string fileName
                required property bool fileIsDir
                objectName: "fileDialogDelegate" + index
                width: ListView.view.width
                text: fileName
                leftPadding: 28
                highlighted: root.picked.includes(index)
                FolderIcon {
                    visible: entry.fileIsDir
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    color: entry.palette.text
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: mouse => root.click(entry.index, mouse.modifiers)
                    onDoubleClicked: root.takeRow(entry.index)
                }
            }
            Keys.onUpPressed: event => root.step(-1, event.modifiers)
            Keys.onDownPressed: event => root.step(1, event.modifiers)
            Keys.onReturnPressed: root.take()
            Keys.onEnterPressed: root.take()
            // Taken before the window's shortcuts, which its menus' entries
            // keep active under a dialog (Up and Down move the selection).
            Keys.onShortcutOverride: event => event.accepted = event.matches(StandardKey.SelectAll)
                                                               || [Qt.Key_Up, Qt.Key_Down, Qt.Key_Return, Qt.Key_Enter].includes(event.key)
            Keys.onPressed: event => {
                if (event.matches(StandardKey.SelectAll)) {
                    root.pickAll();
                    event.accepted = true;
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
        Label {
            objectName: "chooserFilter"
            text: root.filterLabel
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chooserAccept"
            text: root.acceptLabel
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole // qmllint disable type
            enabled: root.picked.length > 0
            onClicked: root.take()
        }
        Button {
            objectName: "chooserCancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }
}
