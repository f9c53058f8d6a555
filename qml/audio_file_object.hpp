#pragma once

#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/audio_data.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// The audio of one file as the cache holds it; none while the cache has no
// entry for it.
flux::reader<model::audio_data> audio_data_of(flux::reader<model::audio_cache> const& cache,
                                              model::audio_file_id id);

// One audio file of the arrangement as a list row: its id, name and path on
// top of its loaded audio. The path keeps its last value once the file has
// left the arrangement.
class AudioFile : public AudioData
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY filePathChanged)

  public:
    AudioFile(waveform_cache& cache,
              model::audio_file_id id,
              flux::reader<model::audio_file_path> path,
              flux::reader<model::audio_data> entry,
              preview_readers preview,
              QObject* parent = nullptr);

    QString id() const { return id_; }
    QString fileName() const { return file_name_.get(); }
    QString filePath() const { return file_path_.get(); }

  Q_SIGNALS:
    void fileNameChanged(QString fileName);
    void filePathChanged(QString filePath);

  private:
    QString id_;
    flux::bound_property<QString> file_name_;
    flux::bound_property<QString> file_path_;
};

} // namespace zan::qml
