/*
 * Shows a source's audio as a waveform and repaints when its look or data changes. A new source
 * signals sourceChanged, which runs bind_source_ to drop the old source's connections and follow
 * the new one's data and cache version. Those changes only ask for a frame; paint then reads the
 * source's data again and draws it.
 */
#include "qml/views/waveform.hpp"

#include "qml/views/paint_waveform.hpp"

namespace zan::qml {

Waveform::Waveform(QQuickItem* parent)
  : paint::quick_item<Waveform>{ parent }
{
    setPixelAlign(PixelAlignFull);
    setPixelAlignText(PixelAlignHalf);
    version_.watch([this] { update(); });
    // The setter stores the source before it signals, so bind_source_ already finds the new one in
    // source_.
    connect(this, &Waveform::sourceChanged, this, &Waveform::bind_source_);
}

void Waveform::setSource(WaveformSource* source)
{
    set_property(source_, source, &Waveform::sourceChanged);
}

void Waveform::setColor(QColor color)
{
    set_property(color_, color, &Waveform::colorChanged);
}

// Unlike colour and source, these three used to wait for an unrelated
// repaint to show; every write that changes the look repaints now.
void Waveform::setOutline(bool outline)
{
    set_property(outline_, outline, &Waveform::outlineChanged);
}

void Waveform::setStartTimeS(double time)
{
    set_property(start_time_s_, time, &Waveform::startTimeSChanged);
}

void Waveform::setDurationS(double time)
{
    set_property(duration_s_, time, &Waveform::durationSChanged);
}

void Waveform::bind_source_()
{
    // By now source_ has moved on, so the previous source is reached through bound_; left
    // connected, it would go on asking for frames.
    if (bound_)
        disconnect(bound_, nullptr, this, nullptr);
    if (source_) {
        connect(source_, &WaveformSource::dataChanged, this, [this] { update(); });
        // A source that goes leaves nothing to draw.
        connect(source_, &QObject::destroyed, this, [this] { update(); });
        version_ = flux::reader<std::uint64_t>{ source_->cache.version };
    } else {
        version_ = flux::reader<std::uint64_t>{};
    }
    bound_ = source_;
    update();
}

void Waveform::paint(paint::painter& p) const
{
    if (!source_)
        return;
    const auto data = source_->data();
    if (data.left.samples.empty())
        return;
    const auto colour = paint::color::from_qcolor(color_);
    paint_waveform_params params;
    params.start_s = start_time_s_;
    params.length_s = duration_s_;
    params.stroke = true;
    params.stroke_color = colour;
    // An outline is the stroke alone; otherwise stroke and fill share one colour.
    params.fill = !outline_;
    params.fill_color = colour;
    params.clip_start = true;
    params.clip_end = true;
    params.gain = 1.0;
    // With both lengths 0 there is no fade, and the fade starts below have no effect.
    params.fade_in_length_s = 0.0;
    params.fade_out_length_s = 0.0;
    params.fade_in_start_s = 0.0;
    params.fade_out_start_s = duration_s_;
    params.zoom = 1.0;
    paint_waveform(p, source_->cache, data, QSizeF{ width(), height() }, params);
}

} // namespace zan::qml
