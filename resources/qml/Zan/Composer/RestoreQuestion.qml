import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asked at start when the previous run ended without closing and its backup
// holds work its file does not. A backup its file has outgrown is never
// offered: the question says the backup is the newer.
Dialog {
    id: root
    property var app: null
    objectName: "restoreQuestion"
    title: qsTr("Restore the last session?")
    modal: true
    closePolicy: Popup.CloseOnEscape
    ColumnLayout {
        Label {
            objectName: "restoreText"
            Layout.maximumWidth: 420
            wrapMode: Text.Wrap
            text: qsTr("The last session ended without closing. Its backup holds changes newer than the saved file. Restore them?")
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "restoreButton"
            text: qsTr("Restore")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "notNowButton"
            text: qsTr("Not now")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAccepted: if (root.app) root.app.restoreSession()
}
