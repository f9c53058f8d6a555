import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A menu item that shows its action's shortcut at its right, as desktop
// menus do: the style's own item leaves it out.
MenuItem {
    id: root
    // The keys in the desktop's own words ("Ctrl+Shift+S"); empty when the
    // action has none, or a standard key this desktop leaves unbound.
    readonly property string shortcutText: action && action.shortcut !== undefined ? keys.nativeText : ""

    // Only reads the sequence's text: disabled, it never takes the keys
    // from the action.
    Shortcut {
        id: keys
        enabled: false
        sequence: root.action && root.action.shortcut !== undefined ? root.action.shortcut : ""
    }

    contentItem: RowLayout {
        spacing: 24
        Label {
            objectName: "menuItemText"
            // The mnemonic's marker is not drawn.
            text: root.text.replace(/&(.)/g, "$1")
            font: root.font
            color: root.highlighted ? root.palette.highlightedText : root.palette.windowText
            Layout.fillWidth: true
        }
        Label {
            objectName: "menuItemShortcut"
            visible: root.shortcutText !== ""
            text: root.shortcutText
            font: root.font
            color: root.highlighted ? root.palette.highlightedText : root.palette.windowText
            opacity: 0.7
        }
    }
}
