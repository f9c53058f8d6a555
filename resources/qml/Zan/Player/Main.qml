import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Zan.Core
import Zan.Ui

// The player window: open a document or bundle, play it, draw a new
// sequence, the master level and meter, running jobs, messages, settings
// and the log.
ApplicationWindow {
    id: window
    objectName: "playerWindow"
    width: 900
    height: 600
    visible: true
    title: (app.baseName !== "" ? app.baseName : qsTr("Nothing open")) + " — Zan Player"

    readonly property var player: app.arrangement.player

    PlayerApp {
        id: app
        objectName: "playerApp"
        onDocumentLoaded: autoplay()
    }

    Connections {
        target: app.settings
        function onThemeChanged(theme) { window.applyTheme(); }
    }
    Component.onCompleted: applyTheme()
    function applyTheme() {
        if (app.settings.theme === "light")
            Platform.useLightTheme();
        else
            Platform.useDarkTheme();
    }

    header: ToolBar {
        objectName: "toolBar"
        RowLayout {
            width: parent.width
            Button {
                objectName: "openButton"
                text: qsTr("Open…")
                onClicked: openDialog.open()
            }
            TransportBar {
                objectName: "transport"
                player: window.player
                canRecord: false
            }
            Button {
                objectName: "regenerateButton"
                text: qsTr("Regenerate")
                onClicked: app.regenerateAndRandomizeTimeline()
            }
            Label {
                objectName: "durationLabel"
                text: qsTr("%1 s").arg(app.durationS.toFixed(1))
            }
            MasterControls {
                objectName: "masterControls"
                arrangement: app.arrangement
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "settingsButton"
                text: qsTr("Settings…")
                onClicked: settingsDialog.open()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "titleLabel"
            text: app.arrangement.trackTitle !== "" ? app.arrangement.trackTitle + " — " + app.arrangement.artistName
                                                    : app.baseName
            font.pixelSize: 20
        }
        TabBar {
            id: tabs
            objectName: "playerTabs"
            Layout.fillWidth: true
            TabButton { objectName: "timelineTab"; text: qsTr("Sequence") }
            TabButton { objectName: "messagesTab"; text: qsTr("Messages") }
            TabButton { objectName: "logTab"; text: qsTr("Log") }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            TimelineList { objectName: "timelineList"; arrangement: app.arrangement }
            MessagesPanel { objectName: "messagesPanel"; messenger: app.messenger }
            LogPanel { objectName: "logPanel"; log: app.log }
        }
    }

    footer: ColumnLayout {
        ProgressRows {
            objectName: "progressRows"
            Layout.fillWidth: true
            messenger: app.messenger
            audioLoadProgress: app.arrangement.audioLoadProgress
        }
        StatusRow {
            objectName: "statusRow"
            Layout.fillWidth: true
            log: app.log
        }
    }

    FileDialog {
        id: openDialog
        objectName: "openDialog"
        currentFolder: CoreUtil.dialogFolder(app.filePath)
        nameFilters: [qsTr("Documents and bundles (*.zancomposer *.zip)"), qsTr("All files (*)")]
        // Tests call this as the dialog would.
        function fileChosen(url) { app.load(url); }
        onAccepted: fileChosen(selectedFile)
    }
    SettingsDialog {
        id: settingsDialog
        settings: app.settings
        refreshDevices: app.refreshDevices
        anchors.centerIn: parent
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }
}
