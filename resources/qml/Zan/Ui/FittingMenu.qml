import QtQuick
import QtQuick.Controls

// A menu as wide as its widest entry needs, its keys included: the style's
// menu keeps a fixed width and cuts longer entries off.
Menu {
    id: menu
    contentWidth: {
        let widest = 0;
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i);
            if (entry)
                widest = Math.max(widest, entry.implicitWidth);
        }
        return widest;
    }
}
