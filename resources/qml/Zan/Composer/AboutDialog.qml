import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Version, publishing site and the document format versions.
Dialog {
    id: root
    required property ComposerApp app
    objectName: "aboutDialog"
    title: qsTr("About")
    modal: true
    standardButtons: Dialog.Close
    function versionText(v) { return v.major + "." + v.minor + "." + v.patch; }
    ColumnLayout {
        Label {
            objectName: "aboutVersion"
            text: qsTr("Version %1").arg(root.app ? root.app.version : "")
        }
        Label {
            objectName: "aboutSite"
            text: root.app ? "<a href=\"" + root.app.zantorSite + "\">" + root.app.zantorSite + "</a>" : ""
            textFormat: Text.StyledText
            onLinkActivated: link => Qt.openUrlExternally(link)
        }
        Label {
            objectName: "aboutFormat"
            text: root.app ? qsTr("Document format %1 (writes %2)").arg(root.versionText(root.app.fileFormatVersion))
                                 .arg(root.versionText(root.app.defaultFileFormatVersion)) : ""
        }
    }
}
