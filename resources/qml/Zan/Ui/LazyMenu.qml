import QtQuick
import QtQuick.Controls

// A menu whose items are made when it first opens: nobody sees them before,
// and a start then makes none. Its entries (actions, separators and menus)
// are made at once, so the actions' shortcuts work before the menu ever
// opened. A menu among the entries is made with this one: a closed submenu
// without items would not open when its entry is clicked.
FittingMenu {
    id: menu
    delegate: ShortcutMenuItem {}
    default property list<QtObject> entries
    property bool made: false

    onAboutToShow: make()
    // A submenu not yet added finds the window through this menu's place:
    // without one its actions' shortcuts would go nowhere.
    onParentChanged: lendPlace()
    Component.onCompleted: lendPlace()

    function lendPlace() {
        if (made)
            return;
        for (let i = 0; i < entries.length; ++i)
            if (entries[i] instanceof Menu)
                entries[i].parent = menu.parent;
    }
    function make() {
        if (made)
            return;
        made = true;
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i];
            if (entry instanceof Action) {
                addAction(entry);
            } else if (entry instanceof Menu) {
                if (typeof entry.make === "function")
                    entry.make();
                addMenu(entry);
            } else {
                addItem(entry);
            }
        }
        // Laid out before the menu shows, so that its first frame and size
        // hold every entry.
        contentItem.forceLayout();
    }
}
