#pragma once

#include "lib/flux/reader.hpp"
#include "qml/views/quick_item.hpp"
#include "qml/waveform_source.hpp"

#include <QColor>
#include <QPointer>

#include <cstdint>

namespace zan::qml {

// The audio of one source drawn as its mirrored peak outline, across the
// whole item, in one colour: filled, or only its outline.
class Waveform : public paint::quick_item<Waveform>
{
    Q_OBJECT
    Q_PROPERTY(zan::qml::WaveformSource* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool outline READ outline WRITE setOutline NOTIFY outlineChanged)
    Q_PROPERTY(double startTimeS READ startTimeS WRITE setStartTimeS NOTIFY startTimeSChanged)
    Q_PROPERTY(double durationS READ durationS WRITE setDurationS NOTIFY durationSChanged)

  public:
    explicit Waveform(QQuickItem* parent = nullptr);

    WaveformSource* source() const { return source_; }
    void setSource(WaveformSource* source);
    QColor color() const { return color_; }
    void setColor(QColor color);
    bool outline() const { return outline_; }
    void setOutline(bool outline);
    double startTimeS() const { return start_time_s_; }
    void setStartTimeS(double time);
    // Negative: up to the end of the audio.
    double durationS() const { return duration_s_; }
    void setDurationS(double time);

    // GUI thread, once per frame.
    void paint(paint::painter& p) const;

  Q_SIGNALS:
    void sourceChanged(zan::qml::WaveformSource* source);
    void colorChanged(QColor color);
    void outlineChanged(bool outline);
    void startTimeSChanged(double time);
    void durationSChanged(double time);
    // Part of the item's interface for QML; never emitted.
    void renderChanged(bool render);

  private:
    void bind_source_();

    QPointer<WaveformSource> source_;
    // The source whose signals reach this item, so that a new one replaces
    // exactly its connections.
    QPointer<WaveformSource> bound_;
    QColor color_{ 0xff, 0x00, 0x00 };
    bool outline_ = false;
    double start_time_s_ = 0.0;
    double duration_s_ = -1.0;
    // The bound source's cache: a finished peak job repaints with the exact
    // bins.
    flux::reader<std::uint64_t> version_;
};

} // namespace zan::qml
