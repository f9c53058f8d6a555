#pragma once

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/audio_data.hpp"
#include "qml/object_list_model.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QSortFilterProxyModel>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace zan::qml {

// The arrangement's audio files, newest first, with the preview they play
// through. Every edit dispatches one arrangement action; the preview runs on
// a player of its own on the engine.
class AudioFiles : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

  public:
    using context_t =
      flux::context<flux::actions<model::arrangement_action, model::audio_cache_action>>;
    using files_t = persist::map<model::audio_file_id, model::audio_file_path>;
    using order_t = persist::flex_vector<model::audio_file_id>;

    // The rows in the order of the arrangement, each an `AudioFile`.
    class list_model_impl : public object_list_model<model::audio_file_path, files_t>
    {
      public:
        list_model_impl(AudioFiles& owner,
                        flux::reader<files_t> files,
                        flux::reader<order_t> order,
                        flux::reader<model::arrangement_id> document_id);

      protected:
        QObject* make_object(model::audio_file_id id,
                             flux::reader<model::audio_file_path> path) const override;

      private:
        AudioFiles& owner_;
    };

    AudioFiles(audio::engine& engine,
               waveform_cache& cache,
               context_t context,
               flux::reader<files_t> files,
               flux::reader<order_t> order,
               flux::reader<model::arrangement_id> document_id,
               flux::reader<model::audio_cache> audio_cache,
               QObject* parent = nullptr);
    ~AudioFiles() override;

    bool playing() const { return playing_.get(); }

    Q_INVOKABLE QVariant at(int index);
    Q_INVOKABLE QVariant objectAt(int index);
    // The row of the local file the URL names, or -1.
    Q_INVOKABLE int findFile(QUrl file_path);
    Q_INVOKABLE void play(QString id);
    Q_INVOKABLE void play(zan::qml::AudioData* data);
    // From the fraction `rel_pos` of the buffer, kept within [0, 1].
    Q_INVOKABLE void play(zan::qml::AudioData* data, double rel_pos);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void add(QUrl file_path);
    Q_INVOKABLE void remove(QString id);
    Q_INVOKABLE void relink(QString index, QUrl file_path);

    list_model_impl const& list() const { return list_; }

  Q_SIGNALS:
    void playingChanged(bool playing);

  private:
    list_model_impl list_;
    audio::engine& engine_;

  public:
    audio::processors::buffer_player preview;

  private:
    waveform_cache& cache_;
    context_t context_;
    flux::reader<files_t> files_;
    flux::reader<model::audio_cache> audio_cache_;
    // Shared by every row: they all follow the same preview.
    preview_readers preview_readers_;
    flux::bound_property<bool> playing_;
};

} // namespace zan::qml
