import QtQuick
import QtQuick.Controls

// A field that edits one text of the document. Return sends what was typed
// and Escape puts the document's text back; either ends the edit and gives
// the keys back to the window, so that Space plays and Ctrl+Z undoes the
// document again. Escape goes on to the popup the field may be in, which
// closes. Leaving the field otherwise sends what was typed. A text is sent
// once: the document's value comes back a step later, and leaving the field
// in between must not send it a second time.
TextField {
    id: root
    // The document's text, shown whenever none is being typed.
    property string value
    // Compares as numbers: "120" is the tempo "120.00" shows.
    property bool numeric: false
    // Escape is the field's own while it has the focus (the window's Escape
    // shortcut yields to it).
    readonly property bool takesEscape: true
    signal committed(string text)

    property string sent
    function differs(a, b) { return root.numeric ? Number(a) !== Number(b) : a !== b }
    function send() {
        if (!root.differs(root.text, root.value) || (root.sent !== "" && !root.differs(root.text, root.sent)))
            return;
        root.sent = root.text;
        root.committed(root.text);
    }
    function finish() {
        root.send();
        root.focus = false;
    }

    text: value
    onValueChanged: sent = ""
    onEditingFinished: send()
    Keys.onReturnPressed: finish()
    Keys.onEnterPressed: finish()
    Keys.onEscapePressed: event => {
        root.text = Qt.binding(() => root.value);
        root.focus = false;
        event.accepted = false;
    }
}
