import QtQuick

// Holds a dialog that is made the first time it opens, then kept: nobody sees
// one before, and a start then makes none. Kept, it holds what was chosen or
// typed in it from one opening to the next, as one made at start did. The
// dialog is made in the item this holder is in, so that it centres on and
// belongs to the window as one declared there does.
Item {
    id: holder
    // The dialog, declared inside the holder.
    default property Component dialog
    // Made at once while true: for a dialog that opens by itself.
    property bool needed: false
    // The dialog once made, null before.
    property var made: null

    visible: false

    onNeededChanged: if (needed) make()
    Component.onCompleted: if (needed) make()

    function make() {
        if (!made)
            made = dialog.createObject(holder.parent);
        return made;
    }
    function open() {
        make().open();
    }
    function close() {
        if (made)
            made.close();
    }
}
