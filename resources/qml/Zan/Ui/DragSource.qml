import QtQuick
import Zan.Core

// Runs a drag through the window's drop delegate: begin on the first move,
// then moves, the drop at release and the end. The delegate takes global
// positions: a window away from the screen's corner must still hit its areas.
MouseArea {
    id: root
    required property DropDelegate dropDelegate
    property var keys: []
    property var urls: []
    property var source: null
    property bool dragging: false

    objectName: "dragSource"
    preventStealing: true
    propagateComposedEvents: true
    onPositionChanged: mouse => {
        if (!dropDelegate || !pressed)
            return;
        const p = mapToGlobal(mouse.x, mouse.y);
        if (!dragging)
            dragging = dropDelegate.dragBegin(p, keys, urls, source);
        else
            dropDelegate.dragMove(p);
    }
    onReleased: mouse => {
        if (!dragging)
            return;
        dropDelegate.drop(mapToGlobal(mouse.x, mouse.y));
        dropDelegate.dragEnd();
        dragging = false;
    }
    onCanceled: {
        if (dragging)
            dropDelegate.dragEnd();
        dragging = false;
    }
}
