/*
 * Adds a file's id, name and path to the audio state a row already derives from its cache entry.
 * The whole cache is narrowed to the entry of one id, in the reader form the constructor hands to
 * its base.
 */
#include "qml/audio_file_object.hpp"

#include "qml/views/painted_name.hpp"

#include <utility>

namespace zan::qml {

flux::reader<model::audio_data> audio_data_of(flux::reader<model::audio_cache> const& cache,
                                              model::audio_file_id id)
{
    return cache.map([id](model::audio_cache const& c) -> model::audio_data {
        auto const* entry = c.entries.find(id);
        // The lookup is part of the mapping, so a row can exist before its entry does and picks it
        // up later. Until then it is neither loading nor failed.
        return entry ? entry->data : model::audio_data{ model::audio_data_none{} };
    });
}

AudioFile::AudioFile(waveform_cache& cache,
                     model::audio_file_id id,
                     flux::reader<model::audio_file_path> path,
                     flux::reader<model::audio_data> entry,
                     preview_readers preview,
                     QObject* parent)
  : AudioData{ cache, std::move(entry), std::move(preview), parent }
  , id_{ QString::fromStdString(id.to_string()) }
  , file_name_{ "fileName",
                path.map(
                  [](model::audio_file_path const& p) { return shown_name(p.get_filename()); }),
                this,
                &AudioFile::fileNameChanged }
  , file_path_{ "filePath",
                path.map([](model::audio_file_path const& p) {
                    return QString::fromStdString(p.get_display_string());
                }),
                this,
                &AudioFile::filePathChanged }
{
}

} // namespace zan::qml
