.pragma library

// The view arithmetic the timeline's controls share. The editor's stored
// view is written (the store keeps it and documents save it); the painted
// views glide to it.

// The narrowest and widest zooms, in pixels per second.
var minPixelsPerS = 1;
var maxPixelsPerS = 2000;

function clamp(v, lo, hi) {
    return Math.min(Math.max(v, lo), hi);
}

// Zooms to `pps` keeping the time `timeS` at `x` pixels from the lanes' left
// edge; a view never starts before the timeline.
function zoomAbout(editor, x, timeS, pps) {
    pps = clamp(pps, minPixelsPerS, maxPixelsPerS);
    editor.pixelsPerS = pps;
    editor.offsetX = Math.max(0, timeS * pps - x);
}
