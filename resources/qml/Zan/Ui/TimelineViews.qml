import QtQuick
import QtQuick.Controls
import Zan.Core
import "timeline_view.js" as View

// The timeline: the header blocks over the beat numbers, then one row per
// track, its header (name, switches, gain, routing) beside its pair of
// painted lanes (resting regions under selected and hovered ones) over the
// beat grid; scroll bars under and beside the lanes, and the playhead across
// ruler and lanes. Headers scroll up and down with the lanes; the section
// strip and ruler sideways with them. Colours follow the window's palette.
//
// Every painted view draws the editor's animated view, and hit-tests in it.
// Here it glides to the stored view on every change (a scroll, a zoom, the
// store's keep-in-view scrolling, a load), so what is drawn is what a click
// lands on. Scrolling and zooming write the stored view, which the store
// keeps and documents save.
Item {
    id: root
    property var arrangement: null
    property var editor: null
    property var history: null
    property var dropDelegate: null
    property string themeName: "dark"
    // The font files of every text the views draw (local file URLs).
    property url fontPath: Fonts.regular
    property url boldFontPath: Fonts.bold
    // Half an em: the views size their text, bands and rows from it.
    property real gridPixelSize: 8
    readonly property real em: 2 * gridPixelSize
    // The track headers' column, left of the lanes.
    property real headerWidth: 19 * em
    // One lane row as the lane area classifies it: the track height in em,
    // rounded to whole pixels, in the painted view.
    readonly property real rowHeight: editor ? Math.max(1, Math.round(editor.animatedTrackHeightG * 0.5 * em)) : em
    // The same in the stored view, which scrolling clamps against.
    readonly property real storedRowHeight: editor ? Math.max(1, Math.round(editor.trackHeightG * 0.5 * em)) : em
    readonly property var tracks: arrangement ? arrangement.tracks : null
    readonly property var player: arrangement ? arrangement.player : null
    readonly property real durationS: arrangement ? arrangement.timeline.durationWithOverhangS : 0
    readonly property color playheadColor: "#e8453c"
    // How long the painted view takes to reach the stored one.
    property int glideMs: 120

    // The painted view, gliding after the stored one.
    property real shownOffsetX: editor ? editor.offsetX : 0
    property real shownOffsetY: editor ? editor.offsetY : 0
    property real shownPixelsPerS: editor ? editor.pixelsPerS : 1
    property real shownTrackHeightG: editor ? editor.trackHeightG : 1
    // One easing for all four, so a zoom keeps the point it zooms about.
    Behavior on shownOffsetX { NumberAnimation { duration: root.glideMs; easing.type: Easing.OutCubic } }
    Behavior on shownOffsetY { NumberAnimation { duration: root.glideMs; easing.type: Easing.OutCubic } }
    Behavior on shownPixelsPerS { NumberAnimation { duration: root.glideMs; easing.type: Easing.OutCubic } }
    Behavior on shownTrackHeightG { NumberAnimation { duration: root.glideMs; easing.type: Easing.OutCubic } }
    Binding { target: root.editor; when: root.editor !== null; property: "animatedOffsetX"; value: root.shownOffsetX }
    Binding { target: root.editor; when: root.editor !== null; property: "animatedOffsetY"; value: root.shownOffsetY }
    Binding { target: root.editor; when: root.editor !== null; property: "animatedPixelsPerS"; value: root.shownPixelsPerS }
    Binding { target: root.editor; when: root.editor !== null; property: "animatedTrackHeightG"; value: root.shownTrackHeightG }
    // The editor keeps the selection inside the lanes themselves.
    Binding { target: root.editor; when: root.editor !== null; property: "viewportWidth"; value: lanes.width }
    Binding { target: root.editor; when: root.editor !== null; property: "viewportHeight"; value: lanes.height }

    // The areas' painted items take fonts and colours up at their next frame:
    // ask for one, so that a new file or theme shows at once (the palette
    // follows the theme a moment later, hence the deferred call).
    onFontPathChanged: repaintTexts()
    onBoldFontPathChanged: repaintTexts()
    onThemeNameChanged: Qt.callLater(repaintTexts)
    function repaintTexts() {
        headerArea.update();
        laneArea.update();
    }

    // Scrolling, in the stored view: never before the timeline's start or
    // its first track, nor further than the scroll bars reach.
    readonly property real contentWidth: Math.max(1, lanes.width, durationS * (editor ? editor.pixelsPerS : 1) + lanes.width / 2)
    readonly property real contentHeight: Math.max(1, lanes.height, laneRepeater.count * storedRowHeight + addTrackRoom)
    // Below the last row: the Add track button under the headers.
    readonly property real addTrackRoom: addTrack.implicitHeight + 8
    function scrollTo(x, y) {
        if (!editor)
            return;
        x = View.clamp(x, 0, contentWidth - lanes.width);
        y = View.clamp(y, 0, contentHeight - lanes.height);
        if (x !== editor.offsetX)
            editor.offsetX = x;
        if (y !== editor.offsetY)
            editor.offsetY = y;
    }
    // A notch (120 units) scrolls four em; shift turns it sideways, control
    // zooms about the pointer.
    function wheel(x, angle, modifiers) {
        if (!editor)
            return;
        if (modifiers & Qt.ControlModifier) {
            const notches = (angle.y !== 0 ? angle.y : angle.x) / 120;
            const timeS = (x + editor.animatedOffsetX) / editor.animatedPixelsPerS;
            View.zoomAbout(editor, x, timeS, editor.pixelsPerS * Math.pow(2, notches / 4));
            return;
        }
        let dx = angle.x;
        let dy = angle.y;
        if ((modifiers & Qt.ShiftModifier) && dx === 0) {
            dx = dy;
            dy = 0;
        }
        const step = 4 * em / 120;
        scrollTo(editor.offsetX - dx * step, editor.offsetY - dy * step);
    }

    // Audio dropped on a lane lands on its track at the drop time, snapped
    // to the grid, as one undo entry; files one after the other. Below the
    // last track nothing lands.
    function trackAt(y) {
        const index = Math.floor((y + (editor ? editor.animatedOffsetY : 0)) / rowHeight);
        return index >= 0 && index < laneRepeater.count ? index : -1;
    }
    function dropAudio(x, y, audioIds, urls) {
        const track = trackAt(y);
        if (track < 0 || !editor || !arrangement || !history)
            return;
        const timeS = editor.snapGridS(Math.max(0, (x + editor.animatedOffsetX) / editor.animatedPixelsPerS), false);
        const gesture = history.makeGesture();
        if (audioIds)
            arrangement.addRegionsRowGesture(gesture, audioIds, track, timeS);
        else
            arrangement.addRegionsAudioRowGesture(gesture, urls, track, timeS);
    }

    // While playing, "head" pages the view along with the playhead and
    // "zoom" fits the view to the section playing.
    property int followedItem: -1
    Connections {
        target: root.player
        function onPlayheadSChanged() { root.follow(); }
        function onPlayingChanged() { root.followedItem = -1; root.follow(); }
    }
    function follow() {
        if (!editor || !player || !player.playing || lanes.width <= 0)
            return;
        const t = player.playheadS;
        if (editor.follow === "head") {
            const x = t * editor.pixelsPerS - editor.offsetX;
            if (x < 0 || x > lanes.width * 0.9)
                scrollTo(t * editor.pixelsPerS - lanes.width * 0.1, editor.offsetY);
        } else if (editor.follow === "zoom") {
            const timeline = arrangement.timeline;
            const index = timeline.indexAt(t);
            if (index === followedItem || index >= timeline.count)
                return;
            followedItem = index;
            const item = timeline.item(index);
            const length = item.endTimeS - item.startTimeS;
            if (length > 0)
                View.zoomAbout(editor, 0, item.startTimeS, lanes.width / length);
        }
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
                track: object
                y: index * root.rowHeight - (root.editor ? root.editor.animatedOffsetY : 0)
                width: headers.width
                height: root.rowHeight
                arrangement: root.arrangement
                editor: root.editor
                history: root.history
                dropDelegate: root.dropDelegate
            }
        }
        Button {
            id: addTrack
            objectName: "addTrackButton"
            x: 4
            y: headerRepeater.count * root.rowHeight - (root.editor ? root.editor.animatedOffsetY : 0) + 4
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
                objectName: "lanes" + index
                y: index * root.rowHeight - (root.editor ? root.editor.animatedOffsetY : 0)
                visible: y + height > 0 && y < lanes.height
                width: parent.width
                height: root.rowHeight
                TimelineLane {
                    objectName: "restingLane"
                    anchors.fill: parent
                    area: laneArea
                    trackId: lane.object ? lane.object.id : ""
                    paintSelected: false
                }
                TimelineLane {
                    objectName: "selectedLane"
                    anchors.fill: parent
                    area: laneArea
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
        readonly property real at: root.player && root.editor
                                   ? root.player.playheadS * root.editor.animatedPixelsPerS - root.editor.animatedOffsetX : -1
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
        size: lanes.width / root.contentWidth
        position: root.editor ? root.editor.offsetX / root.contentWidth : 0
        onPositionChanged: if (active && root.editor) root.scrollTo(position * root.contentWidth, root.editor.offsetY)
    }
    ScrollBar {
        id: vbar
        objectName: "timelineVScroll"
        orientation: Qt.Vertical
        policy: ScrollBar.AlwaysOn
        anchors.top: beatHeader.bottom
        anchors.right: parent.right
        anchors.bottom: hbar.top
        size: lanes.height / root.contentHeight
        position: root.editor ? root.editor.offsetY / root.contentHeight : 0
        onPositionChanged: if (active && root.editor) root.scrollTo(root.editor.offsetX, position * root.contentHeight)
    }
    // Wheel turns only; presses and hovers reach the views beneath.
    MouseArea {
        objectName: "timelineWheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        // Zooms about the pointer's place in the lanes.
        onWheel: wheel => root.wheel(wheel.x - lanes.x, wheel.angleDelta, wheel.modifiers)
    }
}
