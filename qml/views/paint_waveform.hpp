#pragma once

#include "audio/buffer.hpp"
#include "audio/recording_buffer.hpp"
#include "lib/paint/color.hpp"
#include "lib/paint/painter.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QSizeF>

namespace zan::qml {

struct paint_waveform_params
{
    // The window, in seconds from the beginning of the buffer; a negative
    // length reaches the end.
    double start_s = 0.0;
    double length_s = -1.0;
    paint::color fill_color;
    bool fill = true;
    paint::color stroke_color;
    bool stroke = false;
    // Whether the shape starts and ends exactly at the rectangle's edges;
    // otherwise it runs a bin and more past them, for a caller that clips.
    bool clip_start = false;
    bool clip_end = false;
    double gain = 1.0;
    // Lengths of 0 or less: no fade.
    double fade_in_length_s = 0.0;
    double fade_out_length_s = 0.0;
    double fade_in_start_s = 0.0;
    double fade_out_start_s = 0.0;
    // Below 1 counts as 1.
    double zoom = 1.0;
};

// GUI thread: draws the window of the buffer into (0, 0, size) of the
// painter's current coordinates as one closed path, the left channel's peaks
// above the middle line and the right channel's mirrored below it, then
// strokes and fills it as asked. The bin size follows the samples per pixel.
// A window shorter than one frame, a rectangle without area and values that
// are not finite draw nothing and leave the cache alone.
void paint_waveform(paint::painter& p,
                    waveform_cache& cache,
                    const audio::stereo_buffer& buffer,
                    QSizeF size,
                    const paint_waveform_params& params);

// The same for a recording that is still growing: its bins come from the
// cache's recording table under the id.
void paint_waveform(paint::painter& p,
                    waveform_cache& cache,
                    const audio::recording_stereo_buffer& buffer,
                    QSizeF size,
                    const paint_waveform_params& params,
                    model::audio_file_id id);

} // namespace zan::qml
