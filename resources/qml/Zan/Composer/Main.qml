import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Zan.Core
import Zan.Ui
import Zan.Graph
import Zan.Timeline

// The composer window: the root builds and steps the whole system; this
// file places its objects and the shared parts, and routes menus, shortcuts
// and dialogs to them.
ApplicationWindow {
    id: window
    objectName: "composerWindow"
    width: 1280
    height: 800
    visible: true
    title: (app.baseName !== "" ? app.baseName : qsTr("Untitled")) + (app.dirty ? " *" : "")
           + (app.preview ? " " + qsTr("(preview)") : "") + " — Zan"

    readonly property Arrangement arrangement: app.arrangement
    readonly property Editor editor: app.editor
    readonly property History history: app.history
    readonly property Player player: app.arrangement.player
    // The root for a dialog made by a holder: there the dialog's own `app`
    // property hides the root's id.
    readonly property ComposerApp composerApp: app
    // Set once the session is saved: the next close goes through.
    property bool quitting: false

    // A side panel, at `position` in its stack, is made when its tab first
    // shows, then kept: a start builds the one panel in view, not all nine.
    component SidePanel: Loader {
        id: panel
        required property int position
        property bool made
        Binding on made {
            when: panel.parent !== null && (panel.parent as StackLayout).currentIndex === panel.position
            value: true
            restoreMode: Binding.RestoreNone
        }
        active: made
    }

    ComposerApp {
        id: app
        objectName: "composerApp"
        onDocumentLoaded: autoplay()
    }

    WindowTitlebarRemover {
        id: titlebar
        objectName: "titlebarRemover"
        window: window
        visible: false
    }

    Connections {
        target: app.settings
        function onThemeChanged(theme) { window.applyTheme(); }
    }
    Component.onCompleted: {
        applyTheme();
    }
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

    // Close, New, Open and the recent files go through the flow: it ends a
    // recording and waits for its take and for a restore under way, asks
    // before cancelling running work (closing only) and before dropping
    // unsaved changes, and says what follows; closing quits once the
    // session is saved.
    DocumentFlow {
        id: flow
        objectName: "documentFlow"
        app: app
        onAskCancelWork: cancelWorkDialog.open()
        onAskSave: unsavedDialog.open()
        onAskName: {
            saveAsDialog.forFlow = true;
            saveAsDialog.open();
        }
        onChooseDocument: openDialog.open()
        onCloseReady: {
            window.quitting = true;
            Qt.quit();
        }
    }
    onClosing: close => {
        if (quitting)
            return;
        close.accepted = false;
        flow.closeWindow();
    }

    // Keys that work on every desktop: the standard ones for Save as and
    // Redo are unbound outside some of them.
    Shortcut {
        objectName: "redoAltShortcut"
        sequence: "Ctrl+Y"
        enabled: window.history.canRedo
        onActivated: window.history.redo()
    }
    // Space plays and stops, whatever has the focus, except text being typed.
    PlayStopKey {
        objectName: "playStopKey"
        window: window
        onActivated: window.player.playing ? window.player.stop() : window.player.play(false)
    }

    menuBar: MenuBar {
        objectName: "menuBar"
        LazyMenu {
            objectName: "fileMenu"
            title: qsTr("&File")
            Action { objectName: "newAction"; text: qsTr("&New"); shortcut: StandardKey.New; onTriggered: flow.newDocument() }
            Action { objectName: "openAction"; text: qsTr("&Open…"); shortcut: StandardKey.Open; onTriggered: flow.open() }
            FittingMenu {
                id: recentMenu
                objectName: "recentMenu"
                title: qsTr("Recent files")
                Instantiator {
                    model: app.recentFiles
                    // The name, and its folder after it: two files of one
                    // name tell apart.
                    delegate: MenuItem {
                        id: recentEntry
                        required property string modelData
                        objectName: "recentFile"
                        text: app.filename(modelData)
                        enabled: app.pathExists(modelData)
                        onTriggered: flow.openRecent(modelData)
                        contentItem: RowLayout {
                            spacing: 24
                            Label {
                                text: recentEntry.text
                                font: recentEntry.font
                                color: recentEntry.highlighted ? recentEntry.palette.highlightedText : recentEntry.palette.windowText
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "recentFileFolder"
                                text: CoreUtil.shownFolder(recentEntry.modelData)
                                font: recentEntry.font
                                color: recentEntry.highlighted ? recentEntry.palette.highlightedText : recentEntry.palette.windowText
                                opacity: 0.7
                                elide: Text.ElideMiddle
                                Layout.maximumWidth: 360
                            }
                        }
                    }
                    onObjectAdded: (index, object) => recentMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => recentMenu.removeItem(object)
                }
            }
            MenuSeparator {}
            Action { objectName: "saveAction"; text: qsTr("&Save"); shortcut: StandardKey.Save; onTriggered: String(app.filePath) === "" ? saveAsDialog.open() : app.save(app.filePath) }
            Action { objectName: "saveAsAction"; text: qsTr("Save &as…"); shortcut: "Ctrl+Shift+S"; onTriggered: saveAsDialog.open() }
            Action { objectName: "collectAction"; text: qsTr("Save and collect audio…"); onTriggered: collectDialog.open() }
            Action { objectName: "restoreAction"; text: qsTr("Restore session"); enabled: app.restorable; onTriggered: app.restoreSession() }
            MenuSeparator {}
            Action { objectName: "exportAction"; text: qsTr("Export bundle…"); onTriggered: exportDialog.open() }
            Action { objectName: "renderAction"; text: qsTr("Render…"); onTriggered: renderDialog.open() }
            Action { objectName: "cancelWorkAction"; text: qsTr("Cancel background work"); onTriggered: app.cancelAllWork() }
            MenuSeparator {}
            Action { objectName: "settingsAction"; text: qsTr("Settings…"); shortcut: StandardKey.Preferences; onTriggered: settingsDialog.open() }
            Action { objectName: "aboutAction"; text: qsTr("About"); onTriggered: aboutDialog.open() }
            Action { objectName: "quitAction"; text: qsTr("&Quit"); shortcut: "Ctrl+Q"; onTriggered: window.close() }
        }
        // Keys written out: a standard key with several bindings cannot be
        // listed in the menu, and some desktops leave Redo unbound.
        LazyMenu {
            objectName: "editMenu"
            title: qsTr("&Edit")
            Action { objectName: "undoAction"; text: qsTr("Undo"); shortcut: "Ctrl+Z"; enabled: window.history.canUndo; onTriggered: window.history.undo() }
            Action { objectName: "redoAction"; text: qsTr("Redo"); shortcut: "Ctrl+Shift+Z"; enabled: window.history.canRedo; onTriggered: window.history.redo() }
            MenuSeparator {}
            Action { objectName: "copyAction"; text: qsTr("Copy"); shortcut: "Ctrl+C"; onTriggered: window.arrangement.copy() }
            Action { objectName: "cutAction"; text: qsTr("Cut"); shortcut: "Ctrl+X"; onTriggered: window.arrangement.cut() }
            Action { objectName: "pasteAction"; text: qsTr("Paste"); shortcut: "Ctrl+V"; onTriggered: window.arrangement.paste() }
            Action { objectName: "pasteAtPlayheadAction"; text: qsTr("Paste at playhead"); shortcut: "Ctrl+Shift+V"; onTriggered: window.arrangement.pasteGesture(window.history.makeGesture(), Math.max(0, window.editor.selection.trackRanges.length > 0 ? window.editor.selection.trackRanges[0] : 0), window.player.playheadS) }
            Action { objectName: "duplicateAction"; text: qsTr("Duplicate"); shortcut: "Ctrl+D"; onTriggered: window.arrangement.duplicate() }
            Action { objectName: "multiDuplicateAction"; text: qsTr("Duplicate 4 times"); onTriggered: window.arrangement.multiDuplicateGesture(window.history.makeGesture(), 4, null) }
            Action { objectName: "fillSectionAction"; text: qsTr("Duplicate to fill section"); onTriggered: window.arrangement.duplicateToFillSectionGesture(window.history.makeGesture(), null) }
            Action { objectName: "fillTimelineAction"; text: qsTr("Duplicate to fill timeline"); onTriggered: window.arrangement.duplicateToFillTimelineGesture(window.history.makeGesture(), null, true) }
            Action { objectName: "deleteAction"; text: qsTr("Delete"); shortcut: "Delete"; onTriggered: window.arrangement.deleteSelection() }
            MenuSeparator {}
            Action { objectName: "gridFinerAction"; text: qsTr("Grid finer"); shortcut: "Ctrl+]"; onTriggered: window.editor.grid = window.editor.increaseGridResolution(window.editor.grid) }
            Action { objectName: "gridCoarserAction"; text: qsTr("Grid coarser"); shortcut: "Ctrl+["; onTriggered: window.editor.grid = window.editor.decreaseGridResolution(window.editor.grid) }
            ShortcutMenuItem { action: escapeAction }
            MenuSeparator {}
            LazyMenu {
                objectName: "selectMenu"
                title: qsTr("Select")
                Action { objectName: "selectTrackRegions"; text: qsTr("All regions on track"); onTriggered: window.arrangement.selectAllRegionsOnCurrentTrack() }
                Action { objectName: "selectTrackTimelineRegions"; text: qsTr("All regions on track in timeline"); onTriggered: window.arrangement.selectAllRegionsOnCurrentTrackFromCurrentTimeline() }
                Action { objectName: "selectSectionRegions"; text: qsTr("All regions in section"); onTriggered: window.arrangement.selectAllRegionsInCurrentSection() }
                Action { objectName: "selectTimelineRegions"; text: qsTr("All regions on timeline"); onTriggered: window.arrangement.selectAllRegionsOnCurrentTimeline() }
                Action { objectName: "selectToStart"; text: qsTr("To timeline start"); onTriggered: window.arrangement.selectToTimelineStart() }
                Action { objectName: "selectToEnd"; text: qsTr("To timeline end"); onTriggered: window.arrangement.selectToTimelineEnd() }
                Action { objectName: "moveUp"; text: qsTr("Move up"); shortcut: "Up"; onTriggered: window.arrangement.selectionMoveUp() }
                Action { objectName: "moveDown"; text: qsTr("Move down"); shortcut: "Down"; onTriggered: window.arrangement.selectionMoveDown() }
                Action { objectName: "movePrevious"; text: qsTr("Move previous"); shortcut: "Left"; onTriggered: window.arrangement.selectionMovePrevious() }
                Action { objectName: "moveNext"; text: qsTr("Move next"); shortcut: "Right"; onTriggered: window.arrangement.selectionMoveNext() }
                Action { objectName: "extendUp"; text: qsTr("Extend up"); shortcut: "Shift+Up"; onTriggered: window.arrangement.selectionExtendUp() }
                Action { objectName: "extendDown"; text: qsTr("Extend down"); shortcut: "Shift+Down"; onTriggered: window.arrangement.selectionExtendDown() }
                Action { objectName: "extendPrevious"; text: qsTr("Extend previous"); shortcut: "Shift+Left"; onTriggered: window.arrangement.selectionExtendPrevious() }
                Action { objectName: "extendNext"; text: qsTr("Extend next"); shortcut: "Shift+Right"; onTriggered: window.arrangement.selectionExtendNext() }
            }
            LazyMenu {
                objectName: "regionsMenu"
                title: qsTr("Regions")
                Action { objectName: "splitRegions"; text: qsTr("Split"); shortcut: "Ctrl+E"; enabled: timelineViews.lanesArea.canSplit; onTriggered: timelineViews.lanesArea.splitRegions() }
                Action { objectName: "muteRegions"; text: qsTr("Toggle mute"); onTriggered: window.arrangement.toggleRegionMuteSelection() }
                Action { objectName: "trimStart"; text: qsTr("Trim start to selection"); onTriggered: window.arrangement.trimRegionStartToSelection() }
                Action { objectName: "trimEnd"; text: qsTr("Trim end to selection"); onTriggered: window.arrangement.trimRegionEndToSelection() }
                Action { objectName: "trim"; text: qsTr("Trim to selection"); onTriggered: window.arrangement.trimRegionToSelection() }
                Action { objectName: "group"; text: qsTr("Group"); shortcut: "Ctrl+G"; onTriggered: window.arrangement.groupSelection() }
                Action { objectName: "regroup"; text: qsTr("Regroup"); onTriggered: window.arrangement.regroupSelection() }
                Action { objectName: "slideLeft"; text: qsTr("Slide audio left"); onTriggered: window.arrangement.slideRegionAudio(Arrangement.SlideDirectionLeft, Arrangement.SlideUnitGridLength) }
                Action { objectName: "slideRight"; text: qsTr("Slide audio right"); onTriggered: window.arrangement.slideRegionAudio(Arrangement.SlideDirectionRight, Arrangement.SlideUnitGridLength) }
                Action { objectName: "splitBySections"; text: qsTr("Split by sections"); onTriggered: window.arrangement.splitRegionsBySections() }
                Action { objectName: "splitByOnsets"; text: qsTr("Split by onsets"); onTriggered: window.arrangement.splitRegionsByOnsetsGesture(window.history.makeGesture(), 0.5, null) }
            }
            LazyMenu {
                objectName: "sectionsMenu"
                title: qsTr("Sections and tracks")
                Action { objectName: "splitSection"; text: qsTr("Split section"); onTriggered: window.arrangement.splitSection() }
                Action { objectName: "joinSections"; text: qsTr("Join sections"); onTriggered: window.arrangement.joinSections() }
                Action { objectName: "sectionFromSelection"; text: qsTr("Section from selection"); onTriggered: window.arrangement.createSectionFromSelection() }
                Action { objectName: "fitSections"; text: qsTr("Fit sections to contents"); onTriggered: window.arrangement.fitSectionsToContents() }
                Action { objectName: "removeSections"; text: qsTr("Remove selected sections from timeline"); onTriggered: window.arrangement.removeSelectedSections() }
                Action { objectName: "connectTimeline"; text: qsTr("Connect current timeline"); onTriggered: window.arrangement.connectCurrentTimeline() }
                Action { objectName: "connectSelection"; text: qsTr("Connect selection"); onTriggered: window.arrangement.connectSelection() }
                Action { objectName: "duplicateTracks"; text: qsTr("Duplicate selected tracks"); onTriggered: window.arrangement.duplicateSelectedTracks() }
                Action { objectName: "moveTracksUp"; text: qsTr("Move track selection to top"); onTriggered: window.arrangement.moveTrackSelection(0) }
                Action { objectName: "clearIOSelection"; text: qsTr("Default routing for selected tracks"); onTriggered: window.arrangement.clearIOSelection() }
                Action { objectName: "clearIOAll"; text: qsTr("Default routing for all tracks"); onTriggered: window.arrangement.clearIOAll() }
            }
        }
    }

    header: ToolBar {
        id: toolBar
        objectName: "toolBar"
        // Each region of the window clips, though nothing in it draws beyond
        // its edges: at every frame in which an item changed (every frame
        // while playing), Qt delivers hover again from the root down, and it
        // passes over a clipping item the pointer is outside of where it
        // would visit each of its controls.
        clip: true
        ColumnLayout {
            width: parent.width
            // The groups wrap onto a further line where the window is too
            // narrow for all of them side by side. The document's fields go
            // behind a button where they would take a line of their own.
            Flow {
                id: topBar
                objectName: "topBarGroups"
                Layout.fillWidth: true
                spacing: 12
                readonly property bool documentInline:
                    transport.implicitWidth + masterControls.implicitWidth + documentFields.implicitWidth + 2 * spacing <= width
                    || documentFields.implicitWidth + playbackOptions.implicitWidth + spacing <= width
                TransportBar {
                    id: transport
                    objectName: "transport"
                    player: window.player
                    editor: window.editor
                }
                MasterControls {
                    id: masterControls
                    objectName: "masterControls"
                    arrangement: window.arrangement
                }
                Button {
                    objectName: "documentButton"
                    visible: !topBar.documentInline
                    text: qsTr("Document…")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("The document's tempo, time signature, artist and title")
                    onClicked: documentPopup.open()
                    Popup {
                        id: documentPopup
                        objectName: "documentPopup"
                        // Modal: a click beside it closes it and does nothing else.
                        modal: true
                        dim: false
                        // Keys reach a popup only while it holds the focus:
                        // without it Escape went nowhere and left it open.
                        focus: true
                        y: parent.height
                        // The popup takes its one child's implicit size.
                        Item {
                            id: documentPopupContent
                            implicitWidth: documentFields.implicitWidth
                            implicitHeight: documentFields.implicitHeight
                        }
                    }
                }
                Item {
                    id: documentSlot
                    visible: topBar.documentInline
                    width: documentFields.implicitWidth
                    height: documentFields.implicitHeight
                }
                PlaybackOptions {
                    id: playbackOptions
                    objectName: "playbackOptions"
                    playback: window.editor.playback
                    experimental: app.settings.experimentalPlaybackFeatures
                }
            }
            // One set of fields, in the bar or in the button's popup.
            DocumentFields {
                id: documentFields
                objectName: "documentFields"
                parent: topBar.documentInline ? documentSlot : documentPopupContent
                arrangement: window.arrangement
            }
        }
    }

    SplitView {
        id: split
        objectName: "sideSplit"
        anchors.fill: parent
        orientation: Qt.Horizontal
        // A dragged edge is kept for the next start.
        onResizingChanged: {
            if (!resizing && !side.collapsed)
                app.settings.changeSidePanelWidth(Math.round(side.width));
        }
        // A grip on a bar of its own, lit under the pointer, so that the edge
        // reads as one to drag.
        handle: Rectangle {
            objectName: "sidePanelHandle"
            implicitWidth: 8
            color: SplitHandle.pressed ? palette.highlight
                   : SplitHandle.hovered ? palette.midlight : palette.mid
            Column {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: 3
                    Rectangle {
                        width: 3
                        height: 3
                        radius: 1.5
                        color: palette.windowText
                        opacity: 0.6
                    }
                }
            }
        }

        ColumnLayout {
            SplitView.fillWidth: true
            SplitView.minimumWidth: 500
            // Passed over by the hover delivered at each frame (the header says why).
            clip: true
            // Shown in the Edit menu, but made here: an action of a closed
            // menu takes its keys over an open popup, which Escape must close.
            Action {
                id: escapeAction
                objectName: "escapeAction"
                text: qsTr("Cancel selection")
                shortcut: "Escape"
                // While a popup (a menu, a dialog, the document's fields)
                // holds the keys, Escape is its own to close it: a shortcut of
                // the window would take the key first.
                // So does a field being typed in, which Escape puts back.
                enabled: {
                    for (let item = window.activeFocusItem; item; item = item.parent)
                        if (item === window.Overlay.overlay || item.takesEscape === true)
                            return false;
                    return true;
                }
                onTriggered: {
                    window.editor.selection.cancel();
                    window.editor.clearSnapPoint();
                }
            }
            EditorBar {
                objectName: "editorBar"
                Layout.fillWidth: true
                editor: window.editor
            }
            TabBar {
                id: centreTabs
                objectName: "centreTabs"
                // The style lays the tabs out in a list that would resize an unseen
                // highlight to the current tab at 400 px a second, drawing frames that
                // show nothing, at the start and at each change of width.
                Binding { target: centreTabs.contentItem; property: "highlightResizeDuration"; value: 0 }
                Layout.fillWidth: true
                TabButton { objectName: "tracksTab"; text: qsTr("Tracks") }
                TabButton { objectName: "timelineTab"; text: qsTr("Timeline") }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                StackLayout {
                    id: centre
                    objectName: "centre"
                    anchors.fill: parent
                    currentIndex: centreTabs.currentIndex
                    TimelineViews {
                        id: timelineViews
                        objectName: "timelineViews"
                        arrangement: window.arrangement
                        editor: window.editor
                        history: window.history
                        dropDelegate: app.dropDelegate
                        themeName: app.settings.theme === "light" ? "light" : "dark"
                    }
                    TimelineList {
                        objectName: "timelineList"
                        arrangement: window.arrangement
                    }
                }
                // Over the top of the arrangement, where it hides none of the
                // bars' controls nor the side panels' tabs.
                Notice {
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    messenger: app.messenger
                    player: window.player
                }
            }
        }

        // The panels beside the lanes: as wide as last dragged, but never
        // so wide that the lanes get less than half of the window; folded
        // to a strip by its button.
        ColumnLayout {
            id: side
            objectName: "sidePanel"
            property bool collapsed: false
            readonly property real foldedWidth: unfold.implicitWidth
            readonly property real widest: Math.max(160, window.width / 2 - timelineViews.besideLanes - 8)
            SplitView.minimumWidth: collapsed ? foldedWidth : Math.min(160, widest)
            SplitView.maximumWidth: collapsed ? foldedWidth : widest
            SplitView.preferredWidth: collapsed ? foldedWidth : app.settings.sidePanelWidth
            // Passed over by the hover delivered at each frame (the header says why).
            clip: true
            spacing: 0
            ToolButton {
                id: unfold
                objectName: "unfoldSidePanel"
                visible: side.collapsed
                text: "‹"
                onClicked: {
                    side.collapsed = false;
                    // A drag while folded set the strip's width.
                    side.SplitView.preferredWidth = app.settings.sidePanelWidth;
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show the side panel")
            }
            Item {
                visible: side.collapsed
                Layout.fillHeight: true
            }
            // Neither the row nor the panels may widen the column past the
            // width it is given: the fold button would go out of sight.
            RowLayout {
                visible: !side.collapsed
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 0
                PanelTabs {
                    id: sideTabs
                    objectName: "sideTabs"
                    Layout.fillWidth: true
                    tabs: [
                        { objectName: "sectionsTab", text: qsTr("Sections") },
                        { objectName: "formsTab", text: qsTr("Forms"), tip: qsTr("Forms: the section graph and its probabilities") },
                        { objectName: "historyTab", text: qsTr("History") },
                        { objectName: "clipboardTab", text: qsTr("Clipboard") },
                        { objectName: "audioTab", text: qsTr("Audio"), tip: qsTr("The document's audio files") },
                        { objectName: "devicesTab", text: qsTr("Master"), tip: qsTr("The master equaliser and limiter") },
                        { objectName: "messagesTab", text: qsTr("Messages") + (app.messenger.count > 0 ? " (" + app.messenger.count + ")" : ""),
                          tip: app.messenger.errors > 0 ? qsTr("%n error(s)", "", app.messenger.errors) : undefined },
                        { objectName: "logTab", text: qsTr("Log") },
                        { objectName: "filesTab", text: qsTr("Files"), tip: qsTr("Audio files beside the document") }
                    ]
                }
                ToolButton {
                    objectName: "foldSidePanel"
                    text: "›"
                    onClicked: side.collapsed = true
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Hide the side panel")
                }
            }
            StackLayout {
                objectName: "side"
                visible: !side.collapsed
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.fillHeight: true
                currentIndex: sideTabs.currentIndex
                SectionsPanel { objectName: "sectionsPanel"; arrangement: window.arrangement; selection: window.editor.selection; dropDelegate: app.dropDelegate }
                SidePanel {
                    position: 1
                    sourceComponent: Component {
                        FormsPanel { objectName: "formsPanel"; arrangement: window.arrangement; editor: window.editor }
                    }
                }
                SidePanel {
                    position: 2
                    sourceComponent: Component {
                        HistoryPanel { objectName: "historyPanel"; history: window.history }
                    }
                }
                SidePanel {
                    position: 3
                    sourceComponent: Component {
                        ClipboardPanel { objectName: "clipboardPanel"; clipboard: window.editor.clipboard; dropDelegate: app.dropDelegate }
                    }
                }
                SidePanel {
                    position: 4
                    sourceComponent: Component {
                        AudioFilesPanel { objectName: "audioFilesPanel"; audioFiles: window.arrangement.audioFiles; dropDelegate: app.dropDelegate; dialogFolder: CoreUtil.dialogFolder(app.filePath) }
                    }
                }
                SidePanel {
                    position: 5
                    sourceComponent: Component {
                        MasterPanel { objectName: "devicesPanel"; arrangement: window.arrangement }
                    }
                }
                SidePanel {
                    position: 6
                    sourceComponent: Component {
                        MessagesPanel { objectName: "messagesPanel"; messenger: app.messenger }
                    }
                }
                SidePanel {
                    position: 7
                    sourceComponent: Component {
                        LogPanel { objectName: "logPanel"; log: app.log }
                    }
                }
                SidePanel {
                    position: 8
                    sourceComponent: Component {
                        FilesPanel { objectName: "filesPanel"; folder: app.fileUrl(app.fileFolder); dropDelegate: app.dropDelegate }
                    }
                }
            }
        }
    }

    footer: ColumnLayout {
        objectName: "footer"
        // Passed over by the hover delivered at each frame (the header says why).
        clip: true
        ProgressRows {
            objectName: "progressRows"
            Layout.fillWidth: true
            messenger: app.messenger
            audioFiles: window.arrangement.audioFiles
            audioLoadProgress: window.arrangement.audioLoadProgress
        }
        // The selection's summary beside the status, where it takes no line
        // of its own.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            StatusRow {
                objectName: "statusRow"
                Layout.fillWidth: true
                log: app.log
            }
            SelectionSummary {
                objectName: "selectionSummary"
                selection: window.editor.selection
            }
        }
    }

    // Each dialog is made the first time it opens, then kept (LazyDialog):
    // a start makes none of them. The file dialogs open in the document's
    // folder.
    LazyDialog {
        id: openDialog
        FileChooser {
            objectName: "openDialog"
            startFolder: CoreUtil.dialogFolder(app.filePath)
            title: qsTr("Open")
            acceptLabel: qsTr("Open")
            nameFilters: [qsTr("Documents and bundles (*.zancomposer *.zip)"), qsTr("All files (*)")]
            onChosen: file => app.load(file)
        }
    }
    LazyDialog {
        id: saveAsDialog
        // Opened by the flow to name the document: the choice goes back there.
        property bool forFlow: false
        FileChooser {
            objectName: "saveAsDialog"
            startFolder: CoreUtil.dialogFolder(app.filePath)
            title: qsTr("Save as")
            acceptLabel: qsTr("Save")
            fileMode: FileDialog.SaveFile
            defaultSuffix: "zancomposer"
            nameFilters: [qsTr("Documents (*.zancomposer)")]
            onChosen: file => {
                if (saveAsDialog.forFlow) {
                    saveAsDialog.forFlow = false;
                    flow.nameChosen(file);
                } else {
                    app.save(file);
                }
            }
            onRejected: {
                if (saveAsDialog.forFlow) {
                    saveAsDialog.forFlow = false;
                    flow.noName();
                }
            }
        }
    }
    LazyDialog {
        id: collectDialog
        FileChooser {
            objectName: "collectDialog"
            startFolder: CoreUtil.dialogFolder(app.filePath)
            title: qsTr("Save and collect audio")
            acceptLabel: qsTr("Save")
            fileMode: FileDialog.SaveFile
            defaultSuffix: "zancomposer"
            onChosen: file => app.saveAndCollectAudio(file)
        }
    }
    LazyDialog {
        id: exportDialog
        ExportDialog { app: window.composerApp; anchors.centerIn: parent }
    }
    LazyDialog {
        id: renderDialog
        RenderDialog { app: window.composerApp; canRenderSelection: window.editor.selection.canRenderSelection; anchors.centerIn: parent }
    }
    LazyDialog {
        id: aboutDialog
        AboutDialog { app: window.composerApp; anchors.centerIn: parent }
    }
    // Opens by itself once a backup with work to restore is found, at start
    // or later: made then.
    LazyDialog {
        id: restoreQuestion
        needed: app.restoreOffered
        RestoreQuestion { app: window.composerApp; anchors.centerIn: parent }
    }
    LazyDialog {
        id: settingsDialog
        SettingsDialog { settings: app.settings; canRefreshDevices: true; onRefreshDevicesClicked: app.refreshDevices(); anchors.centerIn: parent }
    }

    LazyDialog {
        id: cancelWorkDialog
        MessageDialog {
            objectName: "cancelWorkDialog"
            title: qsTr("Quit")
            text: qsTr("Background work is running. Cancel it and quit?")
            // Qt 6.4 does not describe the dialogs' button enums to qmllint.
            buttons: MessageDialog.Yes | MessageDialog.No // qmllint disable type
            onAccepted: flow.cancelWork()
            onRejected: flow.keepWork()
        }
    }
    LazyDialog {
        id: unsavedDialog
        MessageDialog {
            objectName: "unsavedDialog"
            title: qsTr("Unsaved changes")
            text: qsTr("The document has unsaved changes.")
            buttons: MessageDialog.Save | MessageDialog.Discard | MessageDialog.Cancel // qmllint disable type
            onButtonClicked: (button, role) => answered(button)
            function answered(button) {
                if (button === MessageDialog.Save) // qmllint disable type
                    flow.saveChanges();
                else if (button === MessageDialog.Discard)
                    flow.discardChanges();
                else
                    flow.keepChanges();
            }
        }
    }
}
