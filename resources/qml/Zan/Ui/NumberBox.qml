import QtQuick
import QtQuick.Controls

// A number typed or stepped into the document. Return keeps the typed number
// and Escape the document's; either ends the edit and gives the keys back to
// the window, so that Space plays and Ctrl+Z undoes the document again.
// Escape goes on to the popup the box may be in, which closes.
SpinBox {
    id: root
    editable: true
    // Escape is the box's own while its field has the focus (the window's
    // Escape shortcut yields to it).
    readonly property bool takesEscape: true

    function release() {
        root.contentItem.focus = false;
        root.focus = false;
    }
    // The field hands Return on once it has taken the number.
    Keys.onReturnPressed: release()
    Keys.onEnterPressed: release()
    Keys.onEscapePressed: event => {
        (root.contentItem as TextInput).text = Qt.binding(() => root.displayText);
        release();
        event.accepted = false;
    }
}
