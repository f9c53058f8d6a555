/*
 * Draws one region of a timeline lane as a stack of layers: ground, waveform, edit-mode bar or
 * drag handles, fade markers, group badge, outline and seam. paint_region rounds the edges to
 * whole pixels, sets the global alpha and calls the helpers in painting order, so a later layer
 * covers an earlier one. The waveform is cut to the visible part of the lane, split into coloured
 * pieces and drawn piece by piece, with positions turned into seconds of the audio. The helpers
 * share the frame and the painter, whose alpha and antialias settings carry over from one layer to
 * the next.
 */
#include "qml/timeline/region_painter.hpp"

#include "model/arrangement/region_action.hpp"
#include "qml/views/paint_waveform.hpp"
#include "util/conversions.hpp"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cmath>
#include <variant>

namespace zan::qml {
namespace {

using itype = lane_input::interaction_type;

// Halves away from zero, as every painted row rounds.
double region_round(double v)
{
    return std::round(v);
}

// Linear blend of the four channels, alpha included: t = 0 gives x, t = 1 gives y. t is not
// clamped, so callers keep it within 0..1.
paint::color region_mix(const paint::color& x, const paint::color& y, float t)
{
    return paint::color::from_rgba_f(
      x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t);
}

// The colour of a group; group 0, or no group colours at all, take the
// waveform colour. A negative number from an old file still picks an entry.
paint::color region_group_color(const region_paint_frame& f, std::int32_t group)
{
    if (group == 0 || f.group_colors.empty())
        return f.waveform;
    const auto n = static_cast<std::int64_t>(f.group_colors.size());
    // C++ gives a remainder the sign of the dividend, hence the second step: with 5 colours, group
    // -1 gives -1, then 4, while group 7 gives 2. The 64-bit signed type matters too, as an
    // unsigned size would turn -1 into a huge number first.
    const auto i = ((static_cast<std::int64_t>(group) % n) + n) % n;
    return f.group_colors[static_cast<std::size_t>(i)];
}

// Borrowed pointers to the samples of a region. region_audio sets exactly one of them, and
// paint_region_piece relies on that when it picks an overload.
struct waveform_audio
{
    const audio::stereo_buffer* loaded = nullptr;
    const audio::recording_stereo_buffer* recording = nullptr;
};

const audio::stereo_buffer& silent_placeholder()
{
    // Built on first use and kept, so the pointer that region_audio hands out stays valid after
    // the call.
    static const audio::stereo_buffer silence = [] {
        const float zero[] = { 0.0f };
        const persist::array<float> channel{ std::begin(zero), std::end(zero) };
        return audio::stereo_buffer{ { channel, 44100 }, { channel, 44100 } };
    }();
    return silence;
}

waveform_audio region_audio(const region_paint_frame& f, const model::region& r)
{
    waveform_audio a;
    if (f.audio) {
        a.loaded = model::find_audio(*f.audio, r.audio_id);
        // Loaded audio wins; a recording is looked up only when there is none.
        if (!a.loaded)
            a.recording = model::find_recording_audio(*f.audio, r.audio_id);
    }
    // Covers both a frame without a cache and an id found in neither place, so that one pointer is
    // set in either case.
    if (!a.loaded && !a.recording)
        a.loaded = &silent_placeholder();
    return a;
}

// A stretch of the waveform in lane pixels, with the one colour used for its stroke and fill.
struct region_piece
{
    double from;
    double to;
    paint::color color;
};

// One stretch of the waveform, in the region's own time from its left edge.
void paint_region_piece(paint::painter& p,
                        region_paint_frame& f,
                        const model::region& r,
                        const waveform_audio& audio,
                        double xs,
                        double x_start,
                        double x_end,
                        const region_piece& piece,
                        bool outline_only,
                        bool clip_start,
                        bool clip_end)
{
    // Without a peak cache the waveform is left out, while the region's other layers are still
    // painted.
    if (!f.peaks)
        return;
    const double w = piece.to - piece.from;
    // The waveform is drawn from x = 0 over the piece's width, so the origin moves to the piece
    // and the clip keeps it from running into its neighbours. restore() undoes both before the
    // next piece.
    p.save();
    p.translate(piece.from, 0.0);
    p.set_clip_rect(0.0, 0.0, w, f.height);
    paint_waveform_params params;
    // The piece's distance from the region's left edge, as time, plus where the region starts in
    // its audio. At 100 pixels per second, a piece 50 pixels in with a buffer_start of 2 s starts
    // at 2.5 s.
    params.start_s = f.transform.duration_of(piece.from - xs) + r.buffer_start;
    params.length_s = f.transform.duration_of(w);
    params.stroke = true;
    params.stroke_color = piece.color;
    params.fill = !outline_only;
    params.fill_color = piece.color;
    params.clip_start = clip_start;
    params.clip_end = clip_end;
    params.gain = r.gain;
    params.fade_in_length_s = r.fade_in_duration;
    params.fade_out_length_s = r.fade_out_duration;
    params.fade_in_start_s = r.buffer_start;
    // Measured over the whole region and not the piece, so the fade stays in place however the
    // waveform is split. With a buffer_start of 2 s, a length of 4 s and a fade of 1 s it starts
    // at 5 s. The unrounded edges keep pixel rounding out of the length.
    params.fade_out_start_s =
      r.buffer_start + f.transform.duration_of(x_end - x_start) - r.fade_out_duration;
    params.zoom = f.waveform_zoom;
    const QSizeF size{ w, f.height };
    if (audio.loaded)
        paint_waveform(p, *f.peaks, *audio.loaded, size, params);
    else
        paint_waveform(p, *f.peaks, *audio.recording, size, params, r.audio_id);
    p.restore();
}

// The waveform split where the time selection begins and ends.
std::vector<region_piece> region_pieces(const region_paint_frame& f,
                                        double l,
                                        double r,
                                        const paint::color& c,
                                        const paint::color& ch,
                                        region_flags flags)
{
    const double s = f.selection_start;
    const double e = f.selection_end;
    const auto& ts = f.time_selection;
    // A recording region keeps its own colour even where the time selection crosses it.
    if (flags.recording)
        return { { l, r, f.record } };
    // The selection lies strictly inside: 40..60 on a stretch of 0..100 gives 0..40, 40..60 and
    // 60..100. When it touches an edge, a later case takes it, which avoids an empty piece at that
    // side.
    if (s > l && r > e)
        return { { l, s, c }, { s, e, ts }, { e, r, c } };
    if (s <= l && e >= r)
        return { { l, r, ts } };
    if (s <= l && l < e && e < r)
        return { { l, e, ts }, { e, r, c } };
    if (l < s && s < r && e >= r)
        return { { l, s, c }, { s, r, ts } };
    // No overlap. The default selection of -1..-1 also ends here, since l is at least 0. The
    // lighter colour of a selected region appears only in this case; next to a time selection the
    // plain colour is used.
    return { { l, r, flags.selected ? ch : c } };
}

// Writes the value near the bottom left. The x is held at the lane's left edge, so a region that
// starts at -200 still shows its label, at x = 4 with an em of 16. The font is a copy, which
// leaves the frame's own size alone.
void paint_region_label(paint::painter& p,
                        const region_paint_frame& f,
                        const QString& label,
                        double xs,
                        bool hovered)
{
    auto font = f.bold;
    font.set_pixel_size(f.font_pixel_size);
    p.set_font(font);
    p.set_fill_style(f.highlight.with_alpha_f(hovered ? 1.0f : 0.6f));
    p.fill_text(label, std::max(xs, 0.0) + 0.25 * f.em, f.height - 1.5 * f.em);
}

void paint_region_handles(paint::painter& p, const region_paint_frame& f, double xs, double xe)
{
    const double h = std::ceil(0.5 * f.em);
    const double hw = std::min(h, xe - xs);
    const double hh = std::min(h, f.height);
    // A press outranks the hover, so during a drag the handle being dragged stays lit even when
    // the pointer passes over another one.
    const itype active = f.press_type != itype::none ? f.press_type : f.hover_type;
    const auto colour = [&](itype type) { return active == type ? f.highlight : f.marker; };
    // The fades' handles are the upper corners cut off, leaning as their
    // ramps do; the trims' are squares in the lower corners.
    const struct
    {
        itype type;
        double corner_x;
        double inner_x;
    } fades[] = {
        { itype::drag_region_fade_in, xs, xs + hw },
        { itype::drag_region_fade_out, xe, xe - hw },
    };
    for (const auto& fade : fades) {
        p.set_fill_style(colour(fade.type));
        p.begin_path();
        p.move_to(fade.corner_x, 0.0);
        p.line_to(fade.inner_x, 0.0);
        p.line_to(fade.corner_x, hh);
        p.close_path();
        p.fill();
    }
    p.set_fill_style(colour(itype::drag_region_left_edge));
    p.fill_rect(xs, f.height - hh, hw, hh);
    p.set_fill_style(colour(itype::drag_region_right_edge));
    p.fill_rect(xe - hw, f.height - hh, hw, hh);
}

// Draws each fade as an open chevron whose tip sits on the region's edge at half height and whose
// arms reach as far in as the fade is long. Needs antialiasing for the slanted lines and switches
// it off again before returning.
void paint_region_fades(paint::painter& p,
                        const region_paint_frame& f,
                        const model::region& r,
                        double xs,
                        double xe,
                        region_flags flags)
{
    const double w = xe - xs;
    const double h = f.height;
    const auto marker_color = [&](itype drag) {
        // In a selected region the press decides which marker lights up; in one that is merely
        // hovered, the hover does.
        const bool active = (flags.selected && f.press_type == drag) ||
                            (flags.hovered && !flags.selected && f.hover_type == drag);
        return active ? f.highlight : f.marker;
    };
    p.set_antialias(1.0);
    p.set_line_width(1.0);
    // A fade can be longer than the region is wide; the clip keeps its arms inside.
    p.set_clip_rect(xs, 0.0, w, h);
    // A fade of zero length would collapse into a vertical line on the edge, so it is skipped.
    if (r.fade_in_duration != 0.0) {
        const double fi = f.transform.width_of(r.fade_in_duration);
        p.begin_path();
        p.move_to(xs + fi, 0.0);
        p.line_to(xs, h / 2.0);
        p.line_to(xs + fi, h);
        p.set_stroke_style(marker_color(itype::drag_region_fade_in));
        p.stroke();
    }
    if (r.fade_out_duration != 0.0) {
        const double fo = f.transform.width_of(r.fade_out_duration);
        p.begin_path();
        p.move_to(xe - fo, h);
        p.line_to(xe, h / 2.0);
        p.line_to(xe - fo, 0.0);
        p.set_stroke_style(marker_color(itype::drag_region_fade_out));
        p.stroke();
    }
    p.set_antialias(0.0);
    p.reset_clipping();
}

void paint_region_badge(paint::painter& p,
                        region_paint_frame& f,
                        const model::region& r,
                        double xs,
                        double xe,
                        const paint::color& c,
                        bool hovered)
{
    const double s = 0.25 * f.em;
    const double h = f.height;
    const auto colour = c.with_alpha_f(hovered ? 1.0f : 0.7f);
    p.set_fill_style(colour);
    // The strip along the bottom comes first; the dot and the number box are placed above it or
    // over its right end.
    p.fill_rect(xs, h - s, xe - xs, s);
    if (!hovered) {
        if (r.group.use_pre_v7_semantics) {
            p.begin_path();
            // With an em of 16, s is 4: the dot spans 14 to 6 pixels above the bottom and the
            // strip takes the last 4, which leaves a gap of 2. Under hover the dot keeps the same
            // gap, but to the number box.
            p.circle(xe - 1.5 * s, h - 2.5 * s, s);
            p.fill();
        }
        return;
    }
    auto font = f.regular;
    font.set_pixel_size(0.8 * f.font_pixel_size);
    p.set_font(font);
    const auto number = QString::number(r.group.value);
    // The box is sized from the text, so the font must be set before this call.
    const auto text = p.text_bounding_box(number, 0.0, 0.0);
    const double box_w = text.width() + 2.0 * s;
    const double box_h = text.height() + 2.0 * s;
    const double left = xe - box_w;
    const double top = h - box_h;
    p.fill_rect(left, top, box_w, box_h);
    if (r.group.use_pre_v7_semantics) {
        p.begin_path();
        p.circle(xe - 1.5 * s, top - 1.5 * s, s);
        p.fill();
    }
    p.set_fill_style(f.white);
    p.fill_text(number, left + s, top + s);
}

} // namespace

std::vector<paint::color> region_group_colors(const QVariantList& names)
{
    std::vector<paint::color> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (const auto& name : names) {
        const QColor c =
          name.typeId() == QMetaType::QColor ? name.value<QColor>() : QColor{ name.toString() };
        // A name that gives no valid colour still takes up its place in the list, since the index
        // is the group number and dropping one would shift the colours after it.
        out.push_back(paint::color::from_qcolor(c));
    }
    return out;
}

void paint_region(paint::painter& p,
                  region_paint_frame& f,
                  const model::region& r,
                  double x_start,
                  double x_end,
                  region_flags flags)
{
    // Both edges are rounded on their own and the width follows from them, so two regions that
    // meet at 100.4 both use 100 and leave no gap or overlap.
    const double xs = region_round(x_start);
    const double xe = region_round(x_end);
    const double w = xe - xs;
    const double h = f.height;

    // 1. The rectangle.
    p.set_antialias(0.0);
    // Linked regions are drawn at half strength, and this alpha holds for every layer but the
    // waveform.
    const double a = r.linked_region_id.is_nil() ? 1.0 : 0.5;
    p.set_global_alpha(a);
    p.set_fill_style(flags.selected || flags.snap_target ? f.selected : f.background);
    p.fill_rect(xs, 0.0, w, h);

    // 2. The waveform.
    const auto c = region_group_color(f, r.group.value);
    // A narrow region can round to nothing: 10.1..10.4 becomes 10..10.
    if (w > 0.0) {
        const auto audio = region_audio(f, r);
        const double prob = r.probability / 100.0;
        // The waveform fades as the region becomes less likely to play, slowly at first and then
        // faster: for an unlinked region 100 % gives 1.0, 50 % gives 0.2 + 0.8 * 0.75 = 0.8, and 0
        // % still leaves 0.2. In probability mode the bar shows the value, so the waveform keeps
        // the region's alpha.
        const double wave_alpha = f.edit_mode == model::region_edit_mode::probability
                                    ? a
                                    : 0.2 * a + 0.8 * (1.0 - (1.0 - prob) * (1.0 - prob));
        const auto ch = region_mix(c, f.highlight, 0.5f);
        const bool outline_only = r.mute || (f.choices_current && !flags.chosen);
        // Trimmed to the lane: a region at -50..300 on a lane 200 wide gives 0..200, and one
        // wholly out of view gives no pieces.
        const double left = std::max(xs, 0.0);
        const double right = std::min(xe, f.width);
        if (right - left > 0.0) {
            p.set_global_alpha(wave_alpha);
            const auto pieces = region_pieces(f, left, right, c, ch, flags);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                // False only for the first piece of a region that starts left of the lane, where
                // the piece begins at the lane's edge and not at the region's own. clip_end
                // mirrors this on the right.
                const bool clip_start = i > 0 || xs >= 0.0;
                const bool clip_end = i + 1 < pieces.size() || xe <= f.width;
                paint_region_piece(p,
                                   f,
                                   r,
                                   audio,
                                   xs,
                                   x_start,
                                   x_end,
                                   pieces[i],
                                   outline_only,
                                   clip_start,
                                   clip_end);
            }
        }
        // Back to the region's alpha, or the layers above would fade with the waveform.
        p.set_global_alpha(a);
    }

    // 3. The edit mode's bar and label, or the handles.
    const bool label_room = x_end - x_start > 1.5 * f.em;
    if (f.edit_mode == model::region_edit_mode::gain) {
        // The bar grows from the bottom: a slider value of 0.25 on a height of 80 fills the lowest
        // 20 pixels.
        const double g = model::region_gain_to_slider(r.gain) * h;
        p.set_fill_style(f.gain);
        p.fill_rect(xs, h - g, w, g);
        if (label_room)
            paint_region_label(
              p, f, QString::number(util::to_db(r.gain), 'f', 1), xs, flags.hovered);
    } else if (f.edit_mode == model::region_edit_mode::probability) {
        const double g = r.probability * h / 100.0;
        p.set_fill_style(f.probability);
        p.fill_rect(xs, h - g, w, g);
        // Truncated before formatting, because the format rounds: 99.9 reads 99 and not 100.
        if (label_room)
            paint_region_label(
              p, f, QString::number(std::trunc(r.probability), 'f', 0), xs, flags.hovered);
    } else if (flags.hovered && w >= 3.0 * f.em) {
        // At 3 em there is room between the handles: with an em of 16, two handles of 8 pixels
        // leave at least 32.
        paint_region_handles(p, f, xs, xe);
    }

    // 4. Fade markers.
    if (flags.hovered || flags.selected)
        paint_region_fades(p, f, r, xs, xe, flags);

    // 5. The group badge.
    if (f.edit_mode == model::region_edit_mode::probability &&
        (r.group.value != 0 || flags.hovered))
        paint_region_badge(p, f, r, xs, xe, c, flags.hovered);

    // 6. The outline.
    p.set_antialias(0.0);
    p.set_line_width(1.0);
    // At the lane's left edge the outline moves in by one pixel to stay visible. The width shrinks
    // by the same amount, so the right side stays put. The exact comparison works because xs is
    // rounded.
    const double d = xs == 0.0 ? 1.0 : 0.0;
    // The hover outline needs the pattern, so the last branch below, reached only when neither
    // other flag is set, can dereference dots.
    const bool outlined = flags.snap_target || flags.selected || (flags.hovered && f.dots);
    if (flags.snap_target)
        p.set_stroke_style(f.snap);
    else if (flags.selected)
        p.set_stroke_style(f.highlight);
    else if (outlined)
        p.set_stroke_style(*f.dots);
    if (outlined)
        p.stroke_rect(xs + d, 0.0, w - d, h - 1.0);

    // 7. The seam, in the waveform's colour, which stands out on the
    // region's ground in every theme; last, so that the outline of a
    // selected half, in the selection's ground colour, does not hide it.
    if (flags.seam && w > 0.0) {
        // One pixel wide and still under the region's alpha, so the seam of a linked region is
        // fainter too.
        p.set_fill_style(f.waveform);
        p.fill_rect(xs, 0.0, 1.0, h);
    }
}

} // namespace zan::qml
