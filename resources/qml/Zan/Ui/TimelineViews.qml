import QtQuick
import Zan.Core

// The painted timeline: the header blocks over the beat numbers, then one
// pair of lanes per track (resting regions under selected and hovered ones)
// over the beat grid. Colours follow the window's palette.
Item {
    id: root
    property var arrangement: null
    property var editor: null
    property var dropDelegate: null
    property string themeName: "dark"
    // The font files of every text the views draw (local file URLs).
    property url fontPath: Fonts.regular
    property url boldFontPath: Fonts.bold
    // Half an em: the views size their text, bands and rows from it.
    property real gridPixelSize: 8
    readonly property real em: 2 * gridPixelSize
    readonly property real rowHeight: editor ? Math.max(1, Math.round(editor.trackHeightG * em)) : em
    readonly property var tracks: arrangement ? arrangement.tracks : null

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

    implicitHeight: header.height + beatHeader.height + laneRepeater.count * rowHeight
    clip: true

    DropDelegateArea {
        id: headerDrop
        objectName: "timelineHeaderDrop"
        width: parent.width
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
        width: parent.width
        height: 1.5 * root.em
        model: root.editor
        fontPath: root.fontPath
        fontPixelSize: root.gridPixelSize * 1.25
        textColor: palette.text
        barColor: palette.text
        beatColor: palette.mid
    }
    Item {
        objectName: "timelineLanes"
        anchors.top: beatHeader.bottom
        anchors.bottom: parent.bottom
        width: parent.width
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
                id: lanes
                required property int index
                required property var object
                objectName: "lanes" + index
                y: index * root.rowHeight - (root.editor ? root.editor.offsetY : 0)
                width: parent.width
                height: root.rowHeight
                TimelineLane {
                    objectName: "restingLane"
                    anchors.fill: parent
                    area: laneArea
                    trackId: lanes.object ? lanes.object.id : ""
                    paintSelected: false
                }
                TimelineLane {
                    objectName: "selectedLane"
                    anchors.fill: parent
                    area: laneArea
                    trackId: lanes.object ? lanes.object.id : ""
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
    }
}
