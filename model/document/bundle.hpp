#pragma once

#include "audio/settings.hpp"
#include "lib/flux/actions.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/zip/archive.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/document/document.hpp"
#include "net/publish_settings.hpp"
#include "util/cancellation_token.hpp"
#include "util/workers.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Bundles: one zip archive holding a document and its audio, written for
// opening elsewhere and for publishing.
namespace zan::model {

// Writes the bundle at `path`: every audio file re-encoded to `format` when
// given (its `device` names the file type by extension), the audio first
// cut to what regions use when `minimize` is set (which needs a format),
// and published after a successful export when `upload` is set.
struct export_action
{
    std::string path;
    std::optional<audio::settings> format;
    bool minimize = false;
    bool upload = false;
};
// Publishes the bundle at `path` under "artist - title" of the exported document.
struct publish_action
{
    std::string artist_name;
    std::string track_title;
    std::string path;
};
using bundle_action = std::variant<export_action, publish_action>;

struct export_success
{};
struct export_cancelled
{};
// libzip's text for the failure to write the archive.
struct export_error
{
    std::string message;
};
using export_result = std::variant<export_success, export_cancelled, export_error>;

} // namespace zan::model

namespace zan::net {
class http_client;
} // namespace zan::net

namespace zan::model {

// Exporting needs only the worker pool; publishing the HTTP client, on
// whose I/O context it runs, and where and as whom to publish.
using export_effect =
  flux::effect<flux::actions<bundle_action, messenger_action>, flux::ref<util::workers>>;
using bundle_effect = flux::effect<flux::actions<bundle_action, messenger_action>,
                                   flux::ref<util::workers>,
                                   flux::ref<net::http_client>,
                                   net::publish_settings>;
using bundle_context = bundle_effect::context_type;

// What publishing needs of the account; never logged. Left empty, the
// publish settings supply it when the upload starts.
struct upload_credentials
{
    std::string token;
    std::uint32_t author_id = 0;
};

// Adapts two callables to the archive's listener.
class progress_listener : public zip::progress_listener
{
  public:
    progress_listener(std::function<void(double)> progression, std::function<int()> cancel)
      : progression_{ std::move(progression) }
      , cancel_{ std::move(cancel) }
    {
    }
    void progression(double fraction) override { progression_(fraction); }
    int cancel() override { return cancel_(); }

  private:
    std::function<void(double)> progression_;
    std::function<int()> cancel_;
};

// The bytes of entries added from memory, kept until the archive is written.
using entry_buffers = std::vector<std::shared_ptr<std::string const>>;
using audio_files_t = persist::map<audio_file_id, audio_file_path>;

// The text an entry name is made from: a local path, or the bundle path,
// "/" and the entry of a bundled file; every "../" left out. Throws for URLs.
std::string get_audio_full_path_for_export(audio_file_path const& path);

// The file whose export path has the most elements, the first on a tie.
audio_file_id find_longest_path_id(audio_files_t const& files);
// The deepest directory holding every file's export path.
std::string find_deepest_common_path(audio_files_t const& files);

// The export path below the common directory, elements joined by "/".
std::string entry_name_for_export(std::string const& export_path, std::string const& common);

// The folder of a bundle that holds the audio from outside the document's tree.
inline constexpr std::string_view bundle_audio_folder = "audio";

// The entry name of an audio file in a bundle of the document stored at
// `document_path` (empty for one never stored). Audio in the document's folder,
// or in the bundle the document is, keeps its place below it; any other goes
// into the bundle's audio folder under its file name, so that no folder of the
// machine outside the document's tree reaches a bundle that may be published.
// Throws for URLs.
std::string bundle_entry_name(audio_file_path const& path, std::string const& document_path);

// Adds the files as they are; returns the table with the added files at
// their entry names and whether every file was added.
std::pair<audio_files_t, bool> export_audio_files(zip::archive& archive,
                                                  entry_buffers& buffers,
                                                  audio_files_t files,
                                                  std::string const& document_path,
                                                  util::cancellation_token const& token);

// Adds every file re-encoded to `format` from its decoded audio in the
// cache, reporting 0, k / N after each file handled, and 1.
std::pair<audio_files_t, bool> export_and_convert_audio_files(
  zip::archive& archive,
  entry_buffers& buffers,
  audio_files_t files,
  std::string const& document_path,
  audio::settings const& format,
  audio_cache const& cache,
  util::cancellation_token const& token,
  std::function<void(double)> const& progress);

// Moves `content` into a shared buffer and adds it under `name`.
void add_buffer(zip::archive& archive,
                entry_buffers& buffers,
                std::string const& name,
                std::string content);

// Writes the bundle of the document stored at `document_path`. Nothing on
// disk changes unless it is written whole; a bundle missing some audio is
// written, then reported by throwing. Worker threads; `progress` gets
// fractions from 0 to 1.
export_result export_bundle(std::string const& path,
                            document_t document,
                            std::string const& document_path,
                            std::optional<audio::settings> const& format,
                            bool minimize,
                            audio_cache cache,
                            util::cancellation_token const& token,
                            std::function<void(double)> const& progress);

// User thread: runs the export on the worker pool behind a cancellable
// progress message with the id "export::" and the absolute path.
export_effect export_bundle_effect(std::string const& path,
                                   document_t const& document,
                                   std::string const& document_path,
                                   std::optional<audio::settings> const& format,
                                   bool minimize,
                                   bool upload,
                                   audio_cache const& cache);

// User thread: uploads the bundle at `path` to the publishing service under
// `title`, in a coroutine on a strand of the client's I/O context, and
// returns at once. Progress, the share link or the failure are shown as
// messages with the id "publish::" and the absolute path. An empty token or
// a zero author id is taken from the publish settings.
bundle_effect publish_bundle_effect(std::string title,
                                    std::string path,
                                    std::string token,
                                    std::uint32_t author_id);

// The bundle reducer: the model is unchanged, only an effect is returned.
// `document_path` is where the document is stored, empty for none.
bundle_effect update(bundle_action const& action,
                     document_t const& document,
                     std::string const& document_path,
                     audio_cache const& cache,
                     upload_credentials const& credentials);

} // namespace zan::model
