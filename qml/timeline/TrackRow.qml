import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zan.Core
import Zan.Ui
import Zan.Timeline

// One track's header, beside its lane: name, arm, mute, solo, premute,
// active lamp, meter, gain fader, panning knob and routing. A fader or knob drag is one gesture: one
// history id per drag. Ctrl reaches the selected tracks, Ctrl+Shift all.
Rectangle {
    id: root
    required property var track
    required property int index
    required property Arrangement arrangement
    required property Editor editor
    required property History history
    required property DropDelegate dropDelegate
    // Where a drop lands on the timeline, in seconds: read at the drop, as a
    // binding would follow the playhead every frame in every row.
    function dropTimeS() { return arrangement ? arrangement.player.playheadS : 0; }

    readonly property Playback playback: editor ? editor.playback : null
    readonly property Selection selection: editor ? editor.selection : null
    readonly property string trackId: track ? track.id : ""
    // What the controls show is read once the row first shows: the rows of a
    // long document below the fold read nothing at start.
    readonly property bool reads: shown && trackId !== ""
    property var muteValue: playback && reads ? playback.mute(trackId) : null
    property var soloValue: playback && reads ? playback.solo(trackId) : null
    property var premuteValue: playback && reads ? playback.premute(trackId) : null
    property var activeValue: playback && reads ? playback.active(trackId) : null
    property var selectedValue: selection && reads ? selection.track(trackId) : null
    property VolumeMeter meter: arrangement && reads ? arrangement.player.meter(trackId) : null
    property string gesture: ""

    objectName: "trackRow" + index
    implicitHeight: content.implicitHeight + 8
    implicitWidth: content.implicitWidth + 8
    color: selectedValue && selectedValue.value ? palette.highlight : palette.window
    border.color: palette.mid

    // Which tracks a control reaches follows the modifiers held with it:
    // the row, the selection or every track.
    function scope(control, modifiers) {
        return CoreUtil.trackScope(control, modifiers);
    }
    function sendGain(position, modifiers) {
        arrangement.changeGain(scope(CoreUtil.TrackGain, modifiers), gesture, trackId, position);
    }
    function sendPanning(value, modifiers) {
        arrangement.changePanning(scope(CoreUtil.TrackPanning, modifiers), gesture, trackId, value);
    }
    function routeOutput(ch, channel) {
        arrangement.changeAudioOutput(scope(CoreUtil.TrackRouting, Platform.keyboardModifiers()), trackId, ch, channel);
    }
    function routeInput(ch, channel) {
        arrangement.changeAudioInput(scope(CoreUtil.TrackRouting, Platform.keyboardModifiers()), trackId, ch, channel);
    }
    function toggleMute() {
        editor.toggleMute(scope(CoreUtil.TrackMute, Platform.keyboardModifiers()), trackId);
    }
    function toggleSolo() {
        editor.toggleSolo(scope(CoreUtil.TrackSolo, Platform.keyboardModifiers()), trackId);
    }
    function togglePremute() {
        editor.togglePremute(scope(CoreUtil.TrackPremute, Platform.keyboardModifiers()), trackId);
    }

    // Audio rows ("audio", the row's id), files ("text/uri-list") and clipboard
    // rows ("clipboard", its position) preview as a gesture while over the
    // row; leaving without a drop cancels it. Alt adds them one after another.
    DropDelegateArea {
        id: dropArea
        objectName: "trackDropArea"
        property string gesture: ""
        property bool landed: false
        anchors.fill: parent
        delegate: root.dropDelegate
        keys: ["audio", "text/uri-list", "clipboard"]
        fileTypes: ["wav", "aif", "aiff", "flac", "ogg", "oga", "opus", "mp3"]
        function send(data) {
            const row = (Platform.keyboardModifiers() & Qt.AltModifier) !== 0;
            if (data.keys.indexOf("audio") >= 0) {
                if (row)
                    root.arrangement.addRegionsRowGesture(gesture, [data.source.id], root.index, root.dropTimeS());
                else
                    root.arrangement.addRegionsGesture(gesture, [data.source.id], root.index, root.dropTimeS());
            } else if (data.keys.indexOf("clipboard") >= 0) {
                root.editor.pasteAtGesture(gesture, data.source.position, root.index, root.dropTimeS());
            } else if (row) {
                root.arrangement.addRegionsAudioRowGesture(gesture, data.urls, root.index, root.dropTimeS());
            } else {
                root.arrangement.addRegionsAudioGesture(gesture, data.urls, root.index, root.dropTimeS());
            }
        }
        onEntered: (pos, data) => {
            gesture = root.history.makeGesture();
            landed = false;
            send(data);
        }
        onDropped: data => {
            landed = true;
            send(data);
        }
        onExited: {
            if (!landed && gesture !== "")
                root.history.cancelGesture(gesture);
            gesture = "";
        }
    }

    // As many lines as the row's height holds: name and switches, then
    // gain, panning and meter, then routing. The header follows the track
    // height of the lane beside it.
    readonly property real room: height - 8
    clip: true
    // Whether the row shows within its column.
    readonly property bool inView: y + height > 0 && (!parent || y < parent.height)
    // A row scrolled past leaves the scene: a large document's hidden rows
    // would otherwise cost every frame their nodes.
    visible: inView
    // The controls are made once the row first shows: a long document's rows
    // below the fold make none at start.
    property bool shown
    Binding on shown {
        when: root.inView
        value: true
        restoreMode: Binding.RestoreNone
    }

    Loader {
        id: content
        anchors.fill: parent
        anchors.margins: 4
        active: root.shown
        sourceComponent: controls
    }

    Component {
        id: controls
        ColumnLayout {
            id: layout
            // The row this line belongs to, read once: ids outside a component are
            // not in its scope as the lint sees it.
            readonly property TrackRow row: root // qmllint disable unqualified
            spacing: 2
            // Whether the routing line fits below the other two (a line of
            // lists is as tall as the name's).
            readonly property bool routingFits: mixLine.visible
                && nameLine.implicitHeight + mixLine.implicitHeight + 2 * layout.spacing
                   + (routeLine.item ? routeLine.implicitHeight : nameLine.implicitHeight) <= layout.row.room
            property bool routingWanted
            Binding on routingWanted {
                when: layout.row.inView && layout.routingFits
                value: true
                restoreMode: Binding.RestoreNone
            }

            RowLayout {
                id: nameLine
                Layout.fillWidth: true
                spacing: 4
                Rectangle {
                    objectName: "activeLamp"
                    readonly property bool lit: layout.row.activeValue ? layout.row.activeValue.value : false
                    width: 8
                    height: 8
                    radius: 4
                    color: lit ? "#40d060" : palette.mid
                    ToolTip.visible: lampHover.hovered
                    ToolTip.text: lit ? qsTr("The track sounds") : qsTr("The track is silent (muted, pre-muted or soloed out)")
                    HoverHandler { id: lampHover }
                }
                EditField {
                    objectName: "trackName"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Track name")
                    value: layout.row.track ? layout.row.track.name : ""
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    onCommitted: name => layout.row.track.changeName(name)
                }
                Button {
                    objectName: "armButton"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Select the track (Ctrl: add or remove it, Shift: extend to it)")
                    text: "●"
                    checkable: false
                    highlighted: layout.row.selectedValue ? layout.row.selectedValue.value : false
                    implicitWidth: 28
                    onClicked: {
                        const m = Platform.keyboardModifiers();
                        if (m & Qt.ControlModifier)
                            layout.row.selection.selectTrackToggle(layout.row.index);
                        else if (m & Qt.ShiftModifier)
                            layout.row.selection.selectTrackExtend(layout.row.index);
                        else
                            layout.row.selection.selectTrack(layout.row.index);
                    }
                }
                Button {
                    objectName: "muteButton"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Mute (Shift: the selected tracks, Alt: all)")
                    text: "M"
                    implicitWidth: 28
                    checkable: false
                    highlighted: layout.row.muteValue ? layout.row.muteValue.value : false
                    onClicked: layout.row.toggleMute()
                }
                Button {
                    objectName: "soloButton"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Solo (Shift: the selected tracks, Alt: all)")
                    text: "S"
                    implicitWidth: 28
                    highlighted: layout.row.soloValue ? layout.row.soloValue.value : false
                    onClicked: layout.row.toggleSolo()
                }
                Button {
                    objectName: "premuteButton"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Pre-mute: start no new region, let sounding ones end (Shift: the selected tracks, Alt: all)")
                    text: "P"
                    implicitWidth: 28
                    highlighted: layout.row.premuteValue ? layout.row.premuteValue.value : false
                    onClicked: layout.row.togglePremute()
                }
                Meter {
                    objectName: "trackMeter"
                    meter: layout.row.meter
                    Layout.preferredHeight: 24
                }
            }
            RowLayout {
                id: mixLine
                Layout.fillWidth: true
                spacing: 4
                visible: nameLine.implicitHeight + layout.spacing + implicitHeight <= layout.row.room
                Fader {
                    objectName: "gainFader"
                    name: qsTr("Track gain")
                    gain: layout.row.track ? layout.row.track.gain : 1
                    Layout.fillWidth: true
                    onStarted: layout.row.gesture = layout.row.history.makeGesture()
                    onChanged: (position, modifiers) => layout.row.sendGain(position, modifiers)
                    onResetRequested: layout.row.track.changeGain(CoreUtil.convertGainToSlider(1))
                }
                Knob {
                    objectName: "panningKnob"
                    value: layout.row.track ? layout.row.track.panning : 0
                    label: "pan"
                    tip: qsTr("Track panning: drag up or down, double-click for the centre")
                    onStarted: layout.row.gesture = layout.row.history.makeGesture()
                    onChanged: (value, modifiers) => layout.row.sendPanning(value, modifiers)
                    onResetRequested: layout.row.track.changePanning(0)
                }
            }
            // Made once the row has shown with room for it, and in pieces between
            // frames: a long document's rows below the fold make no lists at start,
            // and a scroll that reveals rows draws its frames on time.
            Loader {
                id: routeLine
                objectName: "routeLine"
                Layout.fillWidth: true
                visible: layout.routingFits
                active: layout.routingWanted
                asynchronous: true
                sourceComponent: RowLayout {
                    id: routes
                    readonly property TrackRow row: layout.row // qmllint disable unqualified
                    spacing: 4
                    ComboBox {
                        objectName: "outputLeft"
                        model: routes.row.track ? routes.row.track.audioOutputsModel : []
                        currentIndex: routes.row.track ? routes.row.track.audioOutput1 : 0
                        Layout.fillWidth: true
                        Layout.minimumWidth: 48
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Left output")
                        onActivated: index => routes.row.routeOutput(0, index)
                    }
                    ComboBox {
                        objectName: "outputRight"
                        model: routes.row.track ? routes.row.track.audioOutputsModel : []
                        currentIndex: routes.row.track ? routes.row.track.audioOutput2 : 0
                        Layout.fillWidth: true
                        Layout.minimumWidth: 48
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Right output")
                        onActivated: index => routes.row.routeOutput(1, index)
                    }
                    ComboBox {
                        objectName: "inputLeft"
                        model: routes.row.track ? routes.row.track.audioInputsModel : []
                        currentIndex: routes.row.track ? routes.row.track.audioInput1 : 0
                        Layout.fillWidth: true
                        Layout.minimumWidth: 48
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Left input, for recording")
                        onActivated: index => routes.row.routeInput(0, index)
                    }
                    ComboBox {
                        objectName: "inputRight"
                        model: routes.row.track ? routes.row.track.audioInputsModel : []
                        currentIndex: routes.row.track ? routes.row.track.audioInput2 : 0
                        Layout.fillWidth: true
                        Layout.minimumWidth: 48
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Right input, for recording")
                        onActivated: index => routes.row.routeInput(1, index)
                    }
                    Button {
                        objectName: "clearIOButton"
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Default inputs and outputs")
                        text: "IO"
                        enabled: routes.row.track ? !routes.row.track.hasDefaultIO : false
                        implicitWidth: 32
                        onClicked: routes.row.track.clearIO()
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
