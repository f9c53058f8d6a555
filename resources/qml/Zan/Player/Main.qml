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

    readonly property Player player: app.arrangement.player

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
    // The shared tooltip is in no window until it shows, and a palette
    // change reaches only what is in one: it takes the window's.
    Binding {
        target: toolBar.ToolTip.toolTip
        property: "palette"
        value: window.palette
    }
    function applyTheme() {
        if (app.settings.theme === "light")
            Platform.useLightTheme();
        else
            Platform.useDarkTheme();
    }

    // The drawn sequence is over once the playhead passes its end (with the
    // last overhang); the core plays on in silence, so the window says so.
    // While the sequence grows as it plays, its end stays ahead.
    readonly property bool ended: player.playing && app.durationS > 0 && player.playheadS >= app.durationS
    function playNewVersion() {
        app.regenerateAndRandomizeTimeline();
        window.player.play(true);
    }

    // Two rows, so that everything fits the smallest window: the document
    // with its commands, then the transport and the master level. (Fixed:
    // a minimum that follows the texts' widths would resize the window as
    // they change.)
    minimumWidth: 600
    minimumHeight: 420

    header: ToolBar {
        id: toolBar
        objectName: "toolBar"
        ColumnLayout {
            width: parent.width
            spacing: 2
            RowLayout {
                id: documentRow
                Layout.fillWidth: true
                Button {
                    objectName: "openButton"
                    text: qsTr("Open…")
                    onClicked: openDialog.open()
                }
                Button {
                    objectName: "regenerateButton"
                    text: qsTr("Regenerate")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Draw a new version of the piece")
                    onClicked: app.regenerateAndRandomizeTimeline()
                }
                Label {
                    objectName: "durationLabel"
                    // A piece that does not end is drawn only so far ahead.
                    text: app.lengthKnown || app.durationS === 0 ? qsTr("Length %1 s").arg(app.durationS.toFixed(1))
                                                                 : qsTr("Length over %1 s").arg(Math.floor(app.durationS))
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "settingsButton"
                    text: qsTr("Settings…")
                    onClicked: settingsDialog.open()
                }
            }
            // The master level wraps below the transport where the window
            // is too narrow for both.
            Flow {
                objectName: "transportRow"
                Layout.fillWidth: true
                spacing: 16
                TransportBar {
                    id: transport
                    objectName: "transport"
                    player: window.player
                    canRecord: false
                }
                MasterControls {
                    objectName: "masterControls"
                    arrangement: app.arrangement
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "titleLabel"
            text: app.pieceTitle
            font.pixelSize: 20
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Frame {
            objectName: "endedBanner"
            visible: window.ended
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                Label {
                    objectName: "endedText"
                    text: qsTr("The piece has ended: what plays now is silence.")
                    font.bold: true
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "endedStopButton"
                    text: qsTr("Stop")
                    onClicked: window.player.stop()
                }
                Button {
                    objectName: "playNewVersionButton"
                    text: qsTr("Play a new version")
                    highlighted: true
                    onClicked: window.playNewVersion()
                }
            }
        }
        TabBar {
            id: tabs
            objectName: "playerTabs"
            // The style lays the tabs out in a list that would resize an unseen
            // highlight to the current tab at 400 px a second, drawing frames that
            // show nothing, at the start and at each change of width.
            Binding { target: tabs.contentItem; property: "highlightResizeDuration"; value: 0 }
            Layout.fillWidth: true
            TabButton { objectName: "timelineTab"; text: qsTr("Sequence") }
            TabButton {
                objectName: "messagesTab"
                text: qsTr("Messages") + (app.messenger.count > 0 ? " (" + app.messenger.count + ")" : "")
            }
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

    Notice {
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        messenger: app.messenger
        player: window.player
    }

    footer: ColumnLayout {
        ProgressRows {
            objectName: "progressRows"
            Layout.fillWidth: true
            messenger: app.messenger
            audioFiles: app.arrangement.audioFiles
            audioLoadProgress: app.arrangement.audioLoadProgress
        }
        StatusRow {
            objectName: "statusRow"
            Layout.fillWidth: true
            log: app.log
        }
    }

    // Made the first time each opens, then kept: a start makes neither.
    LazyDialog {
        id: openDialog
        FileChooser {
            objectName: "openDialog"
            title: qsTr("Open")
            acceptLabel: qsTr("Open")
            startFolder: CoreUtil.dialogFolder(app.filePath)
            nameFilters: [qsTr("Documents and bundles (*.zancomposer *.zip)"), qsTr("All files (*)")]
            onChosen: file => app.load(file)
        }
    }
    LazyDialog {
        id: settingsDialog
        SettingsDialog {
            settings: app.settings
            canRefreshDevices: true
            onRefreshDevicesClicked: app.refreshDevices()
            anchors.centerIn: parent
        }
    }
    PlayStopKey {
        objectName: "playStopKey"
        window: window
        onActivated: window.player.playing ? window.player.stop() : window.player.play(false)
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }
}
