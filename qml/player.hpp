#pragma once

#include "audio/engine.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "playback/arrangement_player.hpp"
#include "qml/volume_meter.hpp"

#include <QObject>
#include <QString>

#include <cstddef>
#include <string>

namespace zan::qml {

// The playback parameters the live player plays by: the store's, with
// `expand` following `dynamic`, so the timeline grows during playback exactly
// when playback is dynamic.
flux::reader<model::playback_params> player_playback_params(
  flux::reader<model::playback_params> const& params);

// What the transport shows of the timeline at item index `index`, which may
// equal the item count once the walker has passed the last item.
QString section_id_at(model::timeline_state const& timeline, std::size_t index);
int position_at(model::timeline_state const& timeline, std::size_t index);
double bpm_at(model::timeline_state const& timeline, std::size_t index, double arrangement_bpm);

// The transport of one arrangement: owns the live playback graph, forwards
// the interface's commands to it and shows its state. The owners reach the
// graph itself through `player` (the remote control drives the same one).
class Player : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double playheadS READ playheadS NOTIFY playheadSChanged)
    Q_PROPERTY(QString sectionId READ sectionId NOTIFY sectionIdChanged)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(double bpm READ bpm NOTIFY bpmChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(zan::qml::VolumeMeter* masterMeter READ masterMeter CONSTANT)

  public:
    // The composer expands the drawn timeline during playback exactly when
    // dynamic playback is on; the player, whose dynamic playback is always
    // off, expands it as its playback parameters say.
    enum class expansion
    {
        follows_dynamic,
        as_stored,
    };

    Player(audio::engine& engine,
           playback::player_context context,
           flux::reader<model::timeline_state> timeline_state,
           flux::reader<model::arrangement> arrangement,
           flux::reader<model::playback_params> params,
           flux::reader<model::audio_cache> audio_cache,
           flux::reader<model::selection> selection,
           flux::reader<std::string> document_path,
           flux::reader<model::recording_settings> recording_settings,
           expansion expand = expansion::follows_dynamic);
    ~Player() override;

    bool playing() const { return playing_.get(); }
    double playheadS() const { return playhead_s_.get(); }
    QString sectionId() const { return section_id_.get(); }
    int position() const { return position_.get(); }
    double bpm() const { return bpm_.get(); }
    bool recording() const { return recording_.get(); }
    VolumeMeter* masterMeter() { return &master_meter_; }

    Q_INVOKABLE double next();
    Q_INVOKABLE double prev();
    Q_INVOKABLE void play(bool reset);
    Q_INVOKABLE void play();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void pause();
    // Seconds, whatever the name says; a time that is not finite is refused.
    Q_INVOKABLE void move(double timeB);
    Q_INVOKABLE void record(bool startPlaying);
    Q_INVOKABLE void stopRecording();
    // A new meter over the track's entry, owned by the script side; null for
    // a malformed id.
    Q_INVOKABLE zan::qml::VolumeMeter* meter(QString tid);

  Q_SIGNALS:
    void playingChanged(bool playing);
    void playheadSChanged(double playheadS);
    void sectionIdChanged(QString sectionId);
    void positionChanged(int position);
    void bpmChanged(double bpm);
    void recordingChanged(bool recording);
    // A play or resume asked for while no audio stream runs, so nothing
    // plays; the engine's message says why.
    void playRefused();

  public:
    playback::arrangement_player player;

  private:
    VolumeMeter master_meter_;
    flux::bound_property<bool> playing_;
    flux::bound_property<double> playhead_s_;
    flux::bound_property<QString> section_id_;
    flux::bound_property<int> position_;
    flux::bound_property<double> bpm_;
    flux::bound_property<bool> recording_;
    audio::engine& engine_;
};

} // namespace zan::qml
