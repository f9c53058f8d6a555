#pragma once

#include "lib/flux/cursor.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/track_set.hpp"
#include "qml/bool_value.hpp"
#include "qml/const_bool_value.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// Whether a track sounds as far as mute and solo go: never when muted, else
// when nothing is soloed or it is.
bool track_is_active(model::track_set const& mute,
                     model::track_set const& solo,
                     model::track_id const& id);

// The composer's playback parameters as properties, and per track switches
// as objects of their own. Each write goes through the cursor, which shows
// it at once; the store applies only the field or tracks it changed. GUI
// thread only.
class Playback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double startTimeS READ startTimeS WRITE setStartTimeS NOTIFY startTimeSChanged)
    Q_PROPERTY(double loopStartTimeS READ loopStartTimeS WRITE setLoopStartTimeS NOTIFY
                 loopStartTimeSChanged)
    Q_PROPERTY(
      double loopDurationS READ loopDurationS WRITE setLoopDurationS NOTIFY loopDurationSChanged)
    Q_PROPERTY(bool loopEnabled READ loopEnabled WRITE setLoopEnabled NOTIFY loopEnabledChanged)
    Q_PROPERTY(bool selectionLoopEnabled READ selectionLoopEnabled WRITE setSelectionLoopEnabled
                 NOTIFY selectionLoopEnabledChanged)
    Q_PROPERTY(bool dynamic READ dynamic WRITE setDynamic NOTIFY dynamicChanged)
    Q_PROPERTY(bool certainty READ certainty WRITE setCertainty NOTIFY certaintyChanged)
    Q_PROPERTY(bool repeatOnEnd READ repeatOnEnd WRITE setRepeatOnEnd NOTIFY repeatOnEndChanged)
    Q_PROPERTY(bool randomForm READ randomForm WRITE setRandomForm NOTIFY randomFormChanged)

  public:
    explicit Playback(flux::cursor<model::playback_params> params);
    ~Playback() override;

    double startTimeS() const { return start_time_s_.get(); }
    double loopStartTimeS() const { return loop_start_time_s_.get(); }
    double loopDurationS() const { return loop_duration_s_.get(); }
    bool loopEnabled() const { return loop_enabled_.get(); }
    bool selectionLoopEnabled() const { return selection_loop_enabled_.get(); }
    bool dynamic() const { return dynamic_.get(); }
    bool certainty() const { return certainty_.get(); }
    bool repeatOnEnd() const { return repeat_on_end_.get(); }
    bool randomForm() const { return random_form_.get(); }

    // A start time that is no number is refused; a negative one is kept.
    void setStartTimeS(double v) { start_time_s_.set(v); }
    // Negative or NaN loop times become 0; an infinite one is refused.
    void setLoopStartTimeS(double v) { loop_start_time_s_.set(v); }
    void setLoopDurationS(double v) { loop_duration_s_.set(v); }
    void setLoopEnabled(bool v) { loop_enabled_.set(v); }
    void setSelectionLoopEnabled(bool v) { selection_loop_enabled_.set(v); }
    void setDynamic(bool v) { dynamic_.set(v); }
    void setCertainty(bool v) { certainty_.set(v); }
    void setRepeatOnEnd(bool v) { repeat_on_end_.set(v); }
    void setRandomForm(bool v) { random_form_.set(v); }

    // New wrappers, owned by the caller; null for a malformed id.
    Q_INVOKABLE zan::qml::BoolValue* mute(QString id);
    Q_INVOKABLE zan::qml::BoolValue* solo(QString id);
    Q_INVOKABLE zan::qml::ConstBoolValue* active(QString id);
    Q_INVOKABLE zan::qml::BoolValue* premute(QString id);

  Q_SIGNALS:
    void startTimeSChanged(double startTimeS);
    void loopStartTimeSChanged(double loopStartTimeS);
    void loopDurationSChanged(double loopDurationS);
    void loopEnabledChanged(bool loopEnabled);
    void selectionLoopEnabledChanged(bool selectionLoopEnabled);
    void dynamicChanged(bool dynamic);
    void certaintyChanged(bool certainty);
    void repeatOnEndChanged(bool repeatOnEnd);
    void randomFormChanged(bool randomForm);

  private:
    flux::cursor<model::track_set> mute_;
    flux::cursor<model::track_set> solo_;
    flux::cursor<model::track_set> premute_;

    flux::bound_property<double> start_time_s_;
    flux::bound_property<double> loop_start_time_s_;
    flux::bound_property<double> loop_duration_s_;
    flux::bound_property<bool> loop_enabled_;
    flux::bound_property<bool> selection_loop_enabled_;
    flux::bound_property<bool> dynamic_;
    flux::bound_property<bool> certainty_;
    flux::bound_property<bool> repeat_on_end_;
    flux::bound_property<bool> random_form_;
};

} // namespace zan::qml
