import QtQuick
import QtQuick.Controls
import Zan.Core
import Zan.Ui
import Zan.Timeline

// The timeline: the header blocks over the beat numbers, then one row per
// track, its header (name, switches, gain, routing) beside its pair of
// painted lanes (resting regions under selected and hovered ones) over the
// beat grid; scroll bars under and beside the lanes, and the playhead across
// ruler and lanes. Headers scroll up and down with the lanes; the section
// strip and ruler sideways with them. Colours follow the window's palette.
//
// Every painted view draws the editor's animated view, and hit-tests in it;
// the editor glides it to the stored view on every change (a scroll, a zoom,
// the store's keep-in-view scrolling, a load), so what is drawn is what a
// click lands on. Scrolling and zooming are the editor's actions on the
// stored view, which the store keeps and documents save. What is placed
// here (rows, the playhead) is placed by the editor's view.
Item {
    id: root
    required property Arrangement arrangement
    required property Editor editor
    required property History history
    required property DropDelegate dropDelegate
    property string themeName: "dark"
    // The font files of every text the views draw (local file URLs).
    property url fontPath: Fonts.regular
    property url boldFontPath: Fonts.bold
    // The em of the interface zoom, the one the editor measures the lanes
    // in: the views size their text, bands and rows from it (and from half
    // of it).
    readonly property real em: editor ? editor.viewEm : 16
    readonly property real gridPixelSize: em / 2
    // The track headers' column, left of the lanes: its controls keep their
    // size at every zoom, and so does it.
    property real headerWidth: 304
    // What the view's width holds beside the lanes: the headers and the
    // vertical scroll bar.
    readonly property real besideLanes: headerWidth + vbar.width
    // One lane row in the painted view, and in the stored one, which
    // scrolling clamps against.
    readonly property real rowHeight: editor ? editor.shownView.rowHeight : em
    readonly property real storedRowHeight: editor ? editor.storedView.rowHeight : em
    readonly property Tracks tracks: arrangement ? arrangement.tracks : null
    readonly property Player player: arrangement ? arrangement.player : null
    readonly property color playheadColor: "#e8453c"
    // The lanes' input, for the commands that act where the pointer is.
    readonly property alias lanesArea: laneArea

    // The lanes' place, which the editor's view is measured in.
    Binding { target: root.editor; when: root.editor !== null; property: "viewBottomRoom"; value: root.addTrackRoom }
    // The editor keeps the selection inside the lanes themselves.
    Binding { target: root.editor; when: root.editor !== null; property: "viewportWidth"; value: lanes.width }
    Binding { target: root.editor; when: root.editor !== null; property: "viewportHeight"; value: lanes.height }

    // The areas' painted items take fonts and colours up at their next frame:
    // ask for one, so that a new file or theme shows at once (the palette
    // follows the theme a moment later, hence the deferred call).
    onFontPathChanged: repaintTexts()
    onBoldFontPathChanged: repaintTexts()
    // Qt 6.4 describes Qt.callLater to qmllint as a property, not a method.
    onThemeNameChanged: Qt.callLater(repaintTexts) // qmllint disable type
    function repaintTexts() {
        headerArea.update();
        laneArea.update();
    }

    // Below the last row: the Add track button under the headers.
    readonly property real addTrackRoom: addTrack.implicitHeight + 8

    // Audio dropped on a lane lands on its track at the drop time, snapped
    // to the grid, as one undo entry; files one after the other. Below the
    // last track nothing lands.
    function dropAudio(x, y, audioIds, urls) {
        const track = editor ? editor.shownView.rowAt(y) : -1;
        if (track < 0 || !arrangement || !history)
            return;
        const timeS = editor.dropTimeS(x);
        const gesture = history.makeGesture();
        if (audioIds)
            arrangement.addRegionsRowGesture(gesture, audioIds, track, timeS);
        else
            arrangement.addRegionsAudioRowGesture(gesture, urls, track, timeS);
    }

    // While playing, the view follows the playhead as the editor's follow
    // mode says.
    Connections {
        target: root.player
        function onPlayheadSChanged() { root.follow(); }
        function onPlayingChanged() { root.follow(); }
    }
    function follow() {
        if (editor)
            editor.followPlayhead(player.playheadS, player.playing);
    }

    implicitHeight: header.height + beatHeader.height + laneRepeater.count * rowHeight + hbar.height
    clip: true

    // Above the headers, beside the section strip and the ruler.
    Item {
        id: corner
        objectName: "trackHeadersCorner"
        width: root.headerWidth
        height: lanes.y
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: removeTracks.verticalCenter
            text: qsTr("Tracks")
            font.bold: true
        }
        Button {
            id: removeTracks
            objectName: "removeTracksButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            text: qsTr("Delete selected")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Delete the selected tracks")
            enabled: root.arrangement !== null
            onClicked: root.arrangement.deleteSelectedTracks()
        }
    }
    DropDelegateArea {
        id: headerDrop
        objectName: "timelineHeaderDrop"
        x: lanes.x
        width: lanes.width
        height: 4 * root.em
        delegate: root.dropDelegate
        keys: ["section"]
    }
    TimelineHeader {
        id: header
        objectName: "timelineHeader"
        anchors.fill: headerDrop
        area: headerArea
    }
    TimelineHeaderArea {
        id: headerArea
        objectName: "timelineHeaderArea"
        anchors.fill: headerDrop
        model: root.arrangement ? root.arrangement.timeline : null
        editor: root.editor
        dropArea: headerDrop
        fontPath: root.fontPath
        boldFontPath: root.boldFontPath
        fontPixelSize: root.gridPixelSize * 1.5
        gridPixelSize: root.gridPixelSize
        timeFontPixelSize: root.gridPixelSize * 1.25
        restingBgColor: palette.button
        restingFgColor: palette.buttonText
        restingBorderColor: palette.mid
        hoveredBgColor: palette.midlight
        hoveredFgColor: palette.buttonText
        hoveredBorderColor: palette.dark
        selectedBgColor: palette.highlight
        selectedFgColor: palette.highlightedText
        selectedBorderColor: palette.dark
        selectedHoveredBgColor: Qt.lighter(palette.highlight, 1.2)
        selectedHoveredFgColor: palette.highlightedText
        selectedHoveredBorderColor: palette.dark
        highlightColor: palette.highlight
        accentColor: palette.link
    }
    BeatGridHeader {
        id: beatHeader
        objectName: "beatGridHeader"
        anchors.top: headerDrop.bottom
        x: lanes.x
        width: lanes.width
        height: 1.5 * root.em
        model: root.editor
        fontPath: root.fontPath
        fontPixelSize: root.gridPixelSize * 1.25
        textColor: palette.text
        barColor: palette.text
        beatColor: palette.mid
    }
    // Each track's header at its lane's height and place: the column scrolls
    // with the lanes' painted view, and Add track follows the last row.
    Item {
        id: headers
        objectName: "trackHeaders"
        anchors.top: beatHeader.bottom
        anchors.bottom: hbar.top
        anchors.left: parent.left
        width: root.headerWidth
        clip: true
        Repeater {
            id: headerRepeater
            objectName: "trackHeaderRepeater"
            model: root.tracks
            delegate: TrackRow {
                required property var object
                // Ids outside a delegate are not in its scope as the lint
                // sees it: the views are read through one property.
                readonly property TimelineViews views: root // qmllint disable unqualified
                track: object
                y: views.editor ? views.editor.shownView.rowY(index) : 0
                width: views.headerWidth
                height: views.rowHeight
                arrangement: views.arrangement
                editor: views.editor
                history: views.history
                dropDelegate: views.dropDelegate
            }
        }
        Button {
            id: addTrack
            objectName: "addTrackButton"
            x: 4
            y: (root.editor ? root.editor.shownView.rowY(headerRepeater.count) : 0) + 4
            text: qsTr("Add track")
            enabled: root.tracks !== null
            onClicked: root.tracks.add()
        }
    }
    Item {
        id: lanes
        objectName: "timelineLanes"
        anchors.top: beatHeader.bottom
        anchors.bottom: hbar.top
        anchors.left: headers.right
        anchors.right: vbar.left
        clip: true
        BeatGrid {
            objectName: "beatGrid"
            anchors.fill: parent
            model: root.editor
            barColor: palette.mid
            beatColor: palette.midlight
            tickColor: palette.alternateBase
        }
        Repeater {
            id: laneRepeater
            objectName: "laneRepeater"
            model: root.tracks
            delegate: Item {
                id: lane
                required property int index
                required property var object
                readonly property TimelineViews views: root // qmllint disable unqualified
                readonly property TimelineLaneArea area: laneArea // qmllint disable unqualified
                objectName: "lanes" + index
                y: views.editor ? views.editor.shownView.rowY(index) : 0
                visible: y + height > 0 && y < parent.height
                width: parent.width
                height: views.rowHeight
                TimelineLane {
                    objectName: "restingLane"
                    anchors.fill: parent
                    area: lane.area
                    trackId: lane.object ? lane.object.id : ""
                    paintSelected: false
                }
                TimelineLane {
                    objectName: "selectedLane"
                    anchors.fill: parent
                    area: lane.area
                    trackId: lane.object ? lane.object.id : ""
                    paintSelected: true
                }
            }
        }
        TimelineLaneArea {
            id: laneArea
            objectName: "timelineLaneArea"
            anchors.fill: parent
            model: root.arrangement
            editor: root.editor
            themeName: root.themeName
            fontPath: root.fontPath
            boldFontPath: root.boldFontPath
            fontPixelSize: root.gridPixelSize * 1.25
            gridPixelSize: root.gridPixelSize
            timeSelectionColor: Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.35)
            regionBgColor: palette.base
            regionHighlightColor: palette.highlight
            regionRecordColor: "#c0392b"
            regionSelectedColor: palette.highlight
            // Tinted and see-through: the light palette's text and link
            // colours are pure black and pure blue.
            regionWaveformColor: Qt.tint(palette.text, Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.4))
            regionProbabilityColor: Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.45)
            regionGainColor: Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.45)
            regionMarkerColor: palette.highlightedText
            regionSnapColor: palette.link
        }
        // Rows of the audio files panel and files of the files panel.
        DropDelegateArea {
            id: laneDrop
            objectName: "laneDrop"
            property point at
            anchors.fill: parent
            delegate: root.dropDelegate
            keys: ["audio", "text/uri-list"]
            fileTypes: ["wav", "aif", "aiff", "flac", "ogg", "oga", "opus", "mp3"]
            onEntered: (pos, data) => at = pos
            onPositionChanged: (pos, data) => at = pos
            onDropped: data => {
                if (data.keys.indexOf("audio") >= 0)
                    root.dropAudio(at.x, at.y, data.source ? [data.source.id] : [], null);
                else
                    root.dropAudio(at.x, at.y, null, data.urls);
            }
        }
        // Files from the desktop.
        DropArea {
            objectName: "laneDesktopDrop"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: drop => {
                root.dropAudio(drop.x, drop.y, null, drop.urls);
                drop.acceptProposedAction();
            }
        }
    }
    // The playhead, over the ruler and the lanes, while playing.
    Rectangle {
        objectName: "playheadLine"
        readonly property real at: root.player && root.editor ? root.editor.shownView.xAt(root.player.playheadS) : -1
        visible: root.player !== null && root.player.playing && at >= 0 && at < lanes.width
        x: lanes.x + Math.round(at) - 1
        y: beatHeader.y
        width: 2
        height: beatHeader.height + lanes.height
        color: root.playheadColor
    }
    ScrollBar {
        id: hbar
        objectName: "timelineHScroll"
        orientation: Qt.Horizontal
        policy: ScrollBar.AlwaysOn
        anchors.left: lanes.left
        anchors.right: vbar.left
        anchors.bottom: parent.bottom
        readonly property real contentWidth: root.editor ? root.editor.storedView.contentWidth : 1
        size: lanes.width / contentWidth
        position: root.editor ? root.editor.offsetX / contentWidth : 0
        onPositionChanged: if (active && root.editor) root.editor.scrollTo(position * contentWidth, root.editor.offsetY)
    }
    ScrollBar {
        id: vbar
        objectName: "timelineVScroll"
        orientation: Qt.Vertical
        policy: ScrollBar.AlwaysOn
        anchors.top: beatHeader.bottom
        anchors.right: parent.right
        anchors.bottom: hbar.top
        readonly property real contentHeight: root.editor ? root.editor.storedView.contentHeight : 1
        size: lanes.height / contentHeight
        position: root.editor ? root.editor.offsetY / contentHeight : 0
        onPositionChanged: if (active && root.editor) root.editor.scrollTo(root.editor.offsetX, position * contentHeight)
    }
    // Wheel turns only; presses and hovers reach the views beneath.
    MouseArea {
        objectName: "timelineWheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        // Zooms about the pointer's place in the lanes.
        onWheel: wheel => {
            if (root.editor)
                root.editor.wheel(wheel.x - lanes.x, wheel.angleDelta.x, wheel.angleDelta.y, wheel.modifiers);
        }
    }
}
