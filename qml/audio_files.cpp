/*
 * Presents the arrangement's audio files to QML as a sorted list and carries out the calls made on
 * it. The inner list model makes the row objects, and the proxy around it decides their order.
 * Playback goes straight to the preview player, while adding, removing and relinking dispatch
 * actions and do not touch the list themselves.
 */
#include "qml/audio_files.hpp"

#include "qml/audio_file_object.hpp"
#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace zan::qml {

namespace {

model::audio_file_id parse_audio_file_id(QString const& text)
{
    return id_from_text<model::audio_file_id>(text);
}

// The file on this machine the URL names, if it names one.
std::optional<model::local_file_path> local_file_if(QUrl const& url)
{
    auto path = url.isLocalFile() ? url.toLocalFile().toStdString() : std::string{};
    // A URL that is not local and a local one without a path both end up here as empty.
    if (path.empty())
        return std::nullopt;
    return model::local_file_path{ std::move(path) };
}

// Only a file on this machine can be loaded; anything else would put a path
// in the document that never loads, or drop the one it had.
model::local_file_path local_file_of(QUrl const& url)
{
    auto path = local_file_if(url);
    // Throwing here ends add and relink before they dispatch anything.
    if (!path)
        throw argument_error{ fmt::format("not a local file: {}", url.toString().toStdString()) };
    return std::move(*path);
}

} // namespace

AudioFiles::list_model_impl::list_model_impl(AudioFiles& owner,
                                             flux::reader<files_t> files,
                                             flux::reader<order_t> order,
                                             flux::reader<model::arrangement_id> document_id)
  : object_list_model{ std::move(files), std::move(order), std::move(document_id) }
  , owner_{ owner }
{
}

// The object gets no parent, so its ownership is left to the caller. Each row has its own reader
// into the cache, but all share the owner's preview readers.
QObject* AudioFiles::list_model_impl::make_object(model::audio_file_id id,
                                                  flux::reader<model::audio_file_path> path) const
{
    return new AudioFile{ owner_.cache_,
                          id,
                          std::move(path),
                          audio_data_of(owner_.audio_cache_, id),
                          owner_.preview_readers_ };
}

// files is copied into list_ before it is moved into files_, and the preview readers need a
// finished preview, so the declaration order of the members matters. list_ receives *this early;
// make_object reads members set up after it, so no row may be made until they exist.
AudioFiles::AudioFiles(audio::engine& engine,
                       waveform_cache& cache,
                       context_t context,
                       flux::reader<files_t> files,
                       flux::reader<order_t> order,
                       flux::reader<model::arrangement_id> document_id,
                       flux::reader<model::audio_cache> audio_cache,
                       QObject* parent)
  : QSortFilterProxyModel{ parent }
  , list_{ *this, files, std::move(order), std::move(document_id) }
  , engine_{ engine }
  , preview{ engine_ }
  , cache_{ cache }
  , context_{ std::move(context) }
  , files_{ std::move(files) }
  , audio_cache_{ std::move(audio_cache) }
  , preview_readers_{ preview_readers_of(preview) }
  // The player's own flag: it falls when the voice has run out or faded.
  , playing_{ "playing", preview.playing, this, &AudioFiles::playingChanged }
{
    setSourceModel(&list_);
    setSortRole(list_model_impl::index_role);
    setDynamicSortFilter(true);
    // The highest index comes first: 0, 1, 2 are shown as 2, 1, 0.
    sort(0, Qt::DescendingOrder);
}

QVariant AudioFiles::at(int index)
{
    // index counts rows as the proxy shows them, so 0 is the first shown row, not the first held
    // one.
    return guarded(
      "at", QVariant{}, [&] { return data(this->index(index, 0), list_model_impl::id_role); });
}

QVariant AudioFiles::objectAt(int index)
{
    return guarded("objectAt", QVariant{}, [&] {
        return data(this->index(index, 0), list_model_impl::object_role);
    });
}

int AudioFiles::findFile(QUrl file_path)
{
    return guarded("findFile", -1, [&] {
        auto const local = local_file_if(file_path);
        if (!local)
            return -1;
        auto const wanted = model::audio_file_path{ *local };
        // The search is by path, so it walks the entries, and the first equal path decides the
        // result.
        for (auto const& [id, path] : files_.get()) {
            if (!(path == wanted))
                continue;
            auto const& held = list_.held_ids();
            auto const found = std::find(held.begin(), held.end(), id);
            // files_ and the held ids are looked up separately; a file without a row counts as not
            // found.
            if (found == held.end())
                return -1;
            // Held position is the source row; the proxy decides where it shows.
            auto const row = static_cast<int>(std::distance(held.begin(), found));
            // With three held rows, the one held at 0 is reported as 2.
            return mapFromSource(list_.index(row, 0)).row();
        }
        return -1;
    });
}

void AudioFiles::play(QString id)
{
    guarded("play", [&] {
        auto const parsed = parse_audio_file_id(id);
        auto const* decoded = model::find_audio(audio_cache_.get(), parsed);
        // Returning here leaves a preview that is already running untouched.
        if (!decoded) {
            logging::warn("cant play audio {} data not loaded or not found", parsed.to_string());
            return;
        }
        preview.play(*decoded);
    });
}

void AudioFiles::play(AudioData* data)
{
    guarded("play", [&] {
        if (!data) {
            logging::warn("can't play null audio data");
            return;
        }
        preview.play(data->data());
    });
}

void AudioFiles::play(AudioData* data, double rel_pos)
{
    guarded("play", [&] {
        if (!data) {
            logging::warn("can't play null audio data");
            return;
        }
        // The clamp below would let NaN through, and converting NaN to an integer is undefined.
        // Infinities are refused as well instead of being clamped.
        if (!std::isfinite(rel_pos))
            throw argument_error{ "non-finite position" };
        auto const b = data->data();
        // 0.25 of 1000 frames starts at frame 250, and -1 starts at 0. A position of 1.0 gives
        // 1000, one past the last frame.
        auto const start = static_cast<std::int64_t>(std::clamp(rel_pos, 0.0, 1.0) *
                                                     static_cast<double>(b.frames()));
        preview.play(b, audio::frames_t{ start });
    });
}

void AudioFiles::stop()
{
    guarded("stop", [&] { preview.stop(); });
}

void AudioFiles::add(QUrl file_path)
{
    guarded("add", [&] { context_.dispatch(model::add_audio_action{ local_file_of(file_path) }); });
}

void AudioFiles::remove(QString id)
{
    guarded("remove", [&] {
        auto const parsed = parse_audio_file_id(id);
        // Stops whatever the preview plays, even if it is another file. The id is parsed first, so
        // an error there leaves the preview running.
        preview.stop();
        context_.dispatch(model::remove_audio_action{ parsed });
    });
}

void AudioFiles::relink(QString index, QUrl file_path)
{
    guarded("relink", [&] {
        auto const parsed = parse_audio_file_id(index);
        // Both arguments are converted before the stop, so a refused URL changes neither the
        // preview nor the document.
        auto path = local_file_of(file_path);
        preview.stop();
        context_.dispatch(model::relink_audio_action{ parsed, std::move(path) });
    });
}

AudioFiles::~AudioFiles() = default;

} // namespace zan::qml
