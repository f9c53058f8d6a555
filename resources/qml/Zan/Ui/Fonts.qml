pragma Singleton
import QtQml

// The font files the painted views draw their texts with, as local file URLs
// beside this module. In the source tree the folder links to Debian's
// fonts-dejavu-core; the bundle's copy of the interface holds the files
// themselves. The build stops when the package is missing; a file gone at run
// time only leaves the texts undrawn.
QtObject {
    readonly property url regular: Qt.resolvedUrl("fonts/DejaVuSans.ttf")
    readonly property url bold: Qt.resolvedUrl("fonts/DejaVuSans-Bold.ttf")
}
