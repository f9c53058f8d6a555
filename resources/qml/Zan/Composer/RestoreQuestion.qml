import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core

// Asked at start when runs ended without closing and their backups hold work
// their files do not; start-up finds them in the background, so the question
// opens once they are known. A backup its file has outgrown is never offered.
// Each run's work stays offered, at every start, until it is restored or
// discarded.
Dialog {
    id: root
    required property ComposerApp app
    readonly property var offers: app ? app.restoreOffers : []
    objectName: "restoreQuestion"
    title: offers.length > 1 ? qsTr("Restore unsaved work?") : qsTr("Restore the last session?")
    modal: true
    closePolicy: Popup.CloseOnEscape

    function documentName(path) {
        return path === "" ? qsTr("A new document") : path.substring(path.lastIndexOf("/") + 1);
    }

    ColumnLayout {
        spacing: 8
        Label {
            objectName: "restoreText"
            Layout.maximumWidth: 480
            wrapMode: Text.Wrap
            text: root.offers.length > 1
                  ? qsTr("%1 sessions ended without closing. Their backups hold changes newer than their saved files. Restore one of them?").arg(root.offers.length)
                  : qsTr("The last session ended without closing. Its backup holds changes newer than the saved file. Restore them?")
        }
        Repeater {
            model: root.offers
            delegate: RowLayout {
                id: offer
                required property var modelData
                required property int index
                spacing: 8
                // The name whole, and its folder below it: two offers of one
                // name tell apart.
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 320
                    Label {
                        objectName: "restoreOffer" + offer.index
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.documentName(offer.modelData.document) + " \u2014 "
                              + Qt.formatDateTime(offer.modelData.time, Locale.ShortFormat)
                    }
                    Label {
                        objectName: "restoreOfferFolder" + offer.index
                        visible: text !== ""
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        opacity: 0.7
                        text: CoreUtil.shownFolder(offer.modelData.document)
                        ToolTip.visible: hovered.hovered && truncated
                        ToolTip.text: offer.modelData.document
                        HoverHandler { id: hovered }
                    }
                }
                Button {
                    objectName: "restoreButton" + offer.index
                    text: qsTr("Restore")
                    onClicked: {
                        root.app.restoreSession(offer.modelData.id);
                        root.close();
                    }
                }
                Button {
                    objectName: "discardButton" + offer.index
                    text: qsTr("Discard")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Never offer this work again")
                    onClicked: root.app.dismissSession(offer.modelData.id)
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "notNowButton"
            text: qsTr("Not now")
            // Qt 6.4 does not describe the dialogs' button enums to qmllint.
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }

    Component.onCompleted: if (app && app.restoreOffered) open()
    Connections {
        target: root.app
        function onRestoreOfferedChanged() {
            if (root.app.restoreOffered)
                root.open();
            else
                root.close();
        }
    }
}
