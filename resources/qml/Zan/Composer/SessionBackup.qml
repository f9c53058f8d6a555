import QtQuick

// Asks the session for a backup once a change has waited the root's interval
// for one, again while one is due, and never while nothing changed; the
// session runs one save at a time.
Timer {
    property var app: null
    objectName: "sessionBackup"
    interval: app ? app.backupInterval : 30000
    repeat: true
    running: app !== null && app.backupDue
    onTriggered: app.saveSession()
}
