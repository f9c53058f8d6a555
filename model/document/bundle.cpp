/*
 * Writes a document and its audio into one zip archive, the audio either as stored or re-encoded
 * from the decoded cache. The effect runs the export on a worker, which gives each audio file an
 * entry name, adds it, and then adds the document with its audio table pointing at those names. A
 * file that can't be added is logged and left out without stopping the rest. The archive is built
 * in a temporary folder and renamed over the destination last, and the in-memory buffers have to
 * live until it is closed.
 */
#include "model/document/bundle.hpp"

#include "audio/audio_file.hpp"
#include "audio/sndfile_io.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "model/document/minimize_audio.hpp"
#include "util/archive.hpp"
#include "util/log.hpp"
#include "util/random_engine.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>
#include <sndfile.h>
#include <zip.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Splits by path element, the root counting as one: "/s/a.wav" gives "/", "s" and "a.wav". The
// element counts used for common directories below rely on this.
std::vector<std::string> elements_of(std::string const& path)
{
    std::vector<std::string> out;
    for (auto const& element : fs::path{ path })
        out.push_back(element.string());
    return out;
}

bool begins_with(std::vector<std::string> const& path, std::vector<std::string> const& prefix)
{
    // The size test has to come first, since this form of std::equal reads as many elements of
    // `path` as `prefix` has. Whole elements are compared, so "/s" is no prefix of "/st/a.wav".
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Only audio goes into a bundle: a document naming any other file (a
// private key, say) must not have it bundled and published.
void check_audio_header(std::string const& path)
{
    // libsndfile expects a zeroed format when opening for reading. Opening is the whole test: no
    // samples are decoded here.
    SF_INFO info{};
    audio::detail::sndfile_ptr file{ sf_open(path.c_str(), SFM_READ, &info) };
    if (!file)
        throw std::runtime_error{ fmt::format("not an audio file: {}", path) };
}

void check_audio_content(std::string const& content, std::string const& name)
{
    SF_INFO info{};
    // The same test for bytes already in memory, which have no path for sf_open to take.
    audio::detail::sf_vio_reader reader{ content };
    if (!reader.open(info))
        throw std::runtime_error{ fmt::format("not an audio file: {}", name) };
}

// The entry name not yet used in this bundle, counting on as file names do.
std::string free_entry_name(std::string const& name, std::set<std::string>& used)
{
    // Compared with "/" as separator, the form entry names have in the archive. The chosen name is
    // recorded at once, or the next file of the same name would be given it again.
    auto const chosen = unique_name(name, [&](fs::path const& p) {
                            return used.contains(p.generic_string());
                        }).generic_string();
    used.insert(chosen);
    return chosen;
}

// The extension a format's `device` names, lowercased: ".WAV" reads as a
// file name with that extension.
std::string target_extension(std::string device)
{
    // A leading dot marks a hidden file to std::filesystem, so ".WAV" alone has no extension. With
    // the "x" in front, "x.WAV" yields ".WAV", lowercased to ".wav" below. "out.flac" needs no
    // help, and a device without a dot yields an empty string.
    if (!device.empty() && device.front() == '.')
        device = "x" + device;
    auto extension = fs::path{ device }.extension().string();
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Runs `add` for each file in table order, catching its failure for that
// file alone. `add` returns the entry name the file was added under.
template<typename Add, typename Handled>
std::pair<audio_files_t, bool> for_each_file(audio_files_t files,
                                             std::string const& document_path,
                                             util::cancellation_token const& token,
                                             Add&& add,
                                             Handled&& handled)
{
    // The document's own entry name is taken from the start, so no audio file can be stored under
    // it.
    std::set<std::string> used{ std::string{ bundled_arrangement_filename } };
    bool all_added = true;
    // Starts as the full table, so a file that fails or is skipped keeps its old path in the
    // result.
    auto result = files;
    for (auto const& [id, path] : files) {
        try {
            // Throws for a URL, which then counts as a failed file like any other. The text itself
            // is used just for the log.
            auto const export_path = get_audio_full_path_for_export(path);
            // Cancelling doesn't leave the loop: each remaining file comes by here, is logged as
            // skipped and bypasses `handled`, so the reported progress stands still.
            if (token.is_cancelled()) {
                all_added = false;
                logging::info("Export cancelled. Skipping {}", export_path);
                continue;
            }
            auto const name = add(id, path, bundle_entry_name(path, document_path), used);
            // The new path is relative to the bundle: it is the entry name, not a place on this
            // machine.
            result = result.set(id, local_file_path{ name });
        } catch (std::exception const& e) {
            logging::warn(
              "error while exporting audio file ({}): {}", path.get_display_string(), e.what());
            all_added = false;
        }
        // Reached after a failure too, so a file that can't be added still moves the progress on.
        handled();
    }
    return { result, all_added };
}

// Turns the archive's false return into an exception, which for audio ends in the per-file catch
// of for_each_file, but for the document's own entry leaves export_bundle.
void add_or_throw(bool added, zip::archive const& archive)
{
    if (!added)
        throw std::runtime_error{ archive.error_text() };
}

} // namespace

// Cuts "../" out as text and does not step up: "../../a/b.wav" becomes "a/b.wav", and "a/../b.wav"
// becomes "a/b.wav", not "b.wav". bundle_entry_name, by contrast, resolves the steps.
std::string get_audio_full_path_for_export(audio_file_path const& path)
{
    auto const text = std::visit(
      overloaded{ [](local_file_path const& p) { return p.path; },
                  [](bundled_file_path const& p) { return p.bundle_path + "/" + p.inner_path; },
                  [](url_file_path const&) -> std::string {
                      throw std::runtime_error{
                          "get_audio_full_path_for_export is not implemented for URLs"
                      };
                  } },
      path.as_variant());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "../") == 0) {
            i += 3;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Throws on an empty table, so there is a first file and the dereference at the end always has a
// value.
audio_file_id find_longest_path_id(audio_files_t const& files)
{
    if (files.empty())
        throw std::runtime_error{ "uuid to path map is empty!" };
    std::optional<audio_file_id> longest;
    std::size_t most = 0;
    for (auto const& [id, path] : files) {
        auto const count = elements_of(get_audio_full_path_for_export(path)).size();
        // The strict comparison keeps the earlier file on a tie. "/s/a.wav" counts 3 elements and
        // "/s/b/c.wav" 4, so the second wins.
        if (!longest || count > most) {
            longest = id;
            most = count;
        }
    }
    return *longest;
}

// Grows a candidate from the longest path one element at a time until some file doesn't start with
// it. For "/s/a/x.wav" and "/s/b/c/y.wav" it tries "/", "/s" and "/s/b"; the first file fails the
// last one, leaving "/s". Throws on an empty table and for URLs.
std::string find_deepest_common_path(audio_files_t const& files)
{
    if (files.empty())
        throw std::runtime_error{ "uuid to path map is empty!" };
    auto const join = [](std::vector<std::string> const& elements, std::size_t count) {
        fs::path out;
        for (std::size_t i = 0; i < count; ++i)
            out /= elements[i];
        return out.string();
    };
    // With a single file there is nothing to compare, so the answer is its path without the last
    // element.
    if (files.size() == 1) {
        auto const& path = files.begin()->second;
        if (std::holds_alternative<url_file_path>(path.as_variant()))
            throw std::runtime_error{ "find_deepest_common_path is not implemented for URLs" };
        auto const elements = elements_of(get_audio_full_path_for_export(path));
        return join(elements, elements.empty() ? 0 : elements.size() - 1);
    }
    std::vector<std::vector<std::string>> all;
    for (auto const& [id, path] : files)
        all.push_back(elements_of(get_audio_full_path_for_export(path)));
    auto const longest =
      elements_of(get_audio_full_path_for_export(files.at(find_longest_path_id(files))));
    std::vector<std::string> candidate;
    // Stops before the last element, the file name. Two ids with the same path "/s/a.wav"
    // therefore give "/s", not the file itself.
    for (std::size_t i = 0; i + 1 < longest.size(); ++i) {
        candidate.push_back(longest[i]);
        for (auto const& each : all) {
            if (!begins_with(each, candidate)) {
                candidate.pop_back();
                return join(candidate, candidate.size());
            }
        }
    }
    return join(candidate, candidate.size());
}

std::string entry_name_for_export(std::string const& export_path, std::string const& common)
{
    auto const elements = elements_of(export_path);
    // Only the number of elements in `common` is used; that it really is a prefix is up to the
    // caller. With "/s" and "/s/a/b.wav", 2 of 4 elements are skipped and "a/b.wav" remains. The
    // std::min below makes a longer `common` give an empty name.
    auto const skip = elements_of(common).size();
    std::string name;
    for (std::size_t i = std::min(skip, elements.size()); i < elements.size(); ++i) {
        if (elements[i] == "/")
            continue; // the root directory
        if (!name.empty())
            name += "/";
        name += elements[i];
    }
    return name;
}

// For the document "/p/song.x", "/p/drums/kick.wav" becomes "drums/kick.wav", while
// "/p/../q/kick.wav" normalizes to "/q/kick.wav", lies outside "/p" and becomes "audio/kick.wav".
// Names may repeat between files; free_entry_name settles that later.
std::string bundle_entry_name(audio_file_path const& path, std::string const& document_path)
{
    // Read as a path, "../" stepping up: a file beside the tree is not in it.
    auto const [location, is_own_bundle] = std::visit(
      overloaded{ [](local_file_path const& p) {
                     return std::pair{ fs::path{ p.path }, false };
                 },
                  [&](bundled_file_path const& p) {
                      return std::pair{ fs::path{ p.bundle_path } / p.inner_path,
                                        !document_path.empty() &&
                                          fs::path{ p.bundle_path }.lexically_normal() ==
                                            fs::path{ document_path }.lexically_normal() };
                  },
                  [](url_file_path const&) -> std::pair<fs::path, bool> {
                      throw std::runtime_error{
                          "get_audio_full_path_for_export is not implemented for URLs"
                      };
                  } },
      path.as_variant());
    auto const normal = location.lexically_normal();
    fs::path const document{ document_path };
    // Without two absolute paths there is no telling whether the file lies in the tree, so it goes
    // to the audio folder. This covers a document never stored, whose path is empty.
    if (document.is_absolute() && normal.is_absolute()) {
        // The document's tree: the bundle it is, or its file's folder.
        auto const root = (is_own_bundle ? document : document.parent_path()).lexically_normal();
        auto const below = normal.lexically_relative(root);
        // A relative path that is empty has no common root, one starting with ".." leads out of
        // the tree, and "." is the root itself. None of them names a place below the root.
        if (!below.empty() && *below.begin() != ".." && below != ".")
            return entry_name_for_export(normal.string(), root.string());
    }
    return (fs::path{ bundle_audio_folder } / normal.filename()).generic_string();
}

void add_buffer(zip::archive& archive,
                entry_buffers& buffers,
                std::string const& name,
                std::string content)
{
    // The bytes are shared between `buffers` and the archive, and are stored in `buffers` first,
    // so they are held before the archive is told of them.
    auto bytes = std::make_shared<std::string const>(std::move(content));
    buffers.push_back(bytes);
    add_or_throw(archive.add_data(name, std::move(bytes)), archive);
}

// Local files are added by path, bundled ones are read into memory first. The checks come before a
// name is taken, so a rejected file doesn't use one up.
std::pair<audio_files_t, bool> export_audio_files(zip::archive& archive,
                                                  entry_buffers& buffers,
                                                  audio_files_t files,
                                                  std::string const& document_path,
                                                  util::cancellation_token const& token)
{
    return for_each_file(
      std::move(files),
      document_path,
      token,
      [&](audio_file_id const&,
          audio_file_path const& path,
          std::string const& entry,
          std::set<std::string>& used) {
          return std::visit(
            overloaded{ [&](local_file_path const& p) {
                           // Turns down folders, devices and missing files before libsndfile tries
                           // to open them.
                           if (!fs::is_regular_file(fs::status(p.path)))
                               throw std::runtime_error{ "Couldn't find file: " + p.path };
                           check_audio_header(p.path);
                           auto const name = free_entry_name(entry, used);
                           add_or_throw(archive.add_file(name, p.path), archive);
                           return name;
                       },
                        [&](bundled_file_path const& p) {
                            // The read is given max_audio_entry_bytes as its limit, because the
                            // whole entry is held in memory until the archive is closed.
                            auto content = util::read_from_archive(
                              p.bundle_path, p.inner_path, util::max_audio_entry_bytes);
                            check_audio_content(content, path.get_display_string());
                            auto const name = free_entry_name(entry, used);
                            add_buffer(archive, buffers, name, std::move(content));
                            return name;
                        },
                        [](url_file_path const&) -> std::string {
                            throw std::runtime_error{
                                "get_audio_full_path_for_export is not implemented for URLs"
                            };
                        } },
            path.as_variant());
      },
      [] {});
}

// Works from the cache by id and never opens the source files, so audio that isn't loaded fails
// here even if its file exists.
std::pair<audio_files_t, bool> export_and_convert_audio_files(
  zip::archive& archive,
  entry_buffers& buffers,
  audio_files_t files,
  std::string const& document_path,
  audio::settings const& format,
  audio_cache const& cache,
  util::cancellation_token const& token,
  std::function<void(double)> const& progress)
{
    auto const extension = target_extension(format.device);
    auto const count = static_cast<double>(files.size());
    std::size_t handled = 0;
    progress(0.0);
    auto result = for_each_file(
      std::move(files),
      document_path,
      token,
      [&](audio_file_id const& id,
          audio_file_path const&,
          std::string const& entry,
          std::set<std::string>& used) {
          auto const* audio = find_audio(cache, id);
          if (!audio)
              throw std::runtime_error{ "File is not loaded" };
          auto bytes = audio::save_file_content(*audio, format);
          // The extension is replaced before the name is reserved, since conversion can make names
          // collide: "kick.aif" and "kick.flac" both become "kick.wav".
          auto const name =
            free_entry_name(fs::path{ entry }.replace_extension(extension).generic_string(), used);
          add_buffer(archive, buffers, name, std::move(bytes));
          return name;
      },
      [&] { progress(static_cast<double>(++handled) / count); });
    progress(1.0);
    return result;
}

export_result export_bundle(std::string const& path,
                            document_t document,
                            std::string const& document_path,
                            std::optional<audio::settings> const& format,
                            bool minimize,
                            audio_cache cache,
                            util::cancellation_token const& token,
                            std::function<void(double)> const& progress)
{
    // Minimized audio exists in the cache alone, and export_audio_files doesn't read the cache.
    // Without a format the cut audio could not reach the bundle.
    if (minimize && !format)
        throw std::runtime_error{ "audio minimization requires a format!" };
    check_not_read_only(path);
    if (minimize)
        std::tie(document.arrangement, cache) =
          minimize_audio(std::move(document.arrangement), std::move(cache));

    // With a format, encoding fills the first half of the progress and writing the archive the
    // second: half the files encoded reads 0.25, half the archive written 0.75. A nonzero cancel
    // value makes libzip stop during the close.
    progress_listener listener{ [&](double p) { format ? progress(0.5 + 0.5 * p) : progress(p); },
                                [&] { return token.is_cancelled() ? 1 : 0; } };
    // Called for its exceptions, the result being dropped: a document without audio or with a URL
    // among its files ends here, before the staging folder exists.
    find_deepest_common_path(document.arrangement.audio_files); // fails before anything starts

    // Every way out but a finished close discards it: nothing is written.
    // The zip library writes a temporary file of its own naming beside the
    // path it opens: it works inside a folder named as our temporaries are,
    // which goes on every way out, and once abandoned after a kill. The
    // finished archive is then renamed over the link's target.
    auto const destination = util::final_link_target(path);
    fs::path staging;
    try {
        staging = util::create_temporary_folder_beside(destination);
    } catch (std::runtime_error const& e) {
        return export_error{ e.what() };
    }
    // Declared before the archive and so destroyed after it: the archive is gone by the time its
    // folder is removed. The error code keeps the destructor from throwing.
    struct staging_removal
    {
        fs::path const& folder;
        ~staging_removal()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } const remove_staging{ staging };
    auto const written = staging / destination.filename();
    zip::archive archive{ written };
    archive.open();
    archive.set_listener(&listener);
    archive.set_progress_precision(0.01);
    entry_buffers buffers;

    auto [files, all_added] =
      format ? export_and_convert_audio_files(archive,
                                              buffers,
                                              document.arrangement.audio_files,
                                              document_path,
                                              *format,
                                              cache,
                                              token,
                                              [&](double r) { progress(0.5 * r); })
             : export_audio_files(
                 archive, buffers, document.arrangement.audio_files, document_path, token);
    // Has to precede the saving below, or the stored document would still name the old paths
    // instead of the entries.
    document.arrangement.audio_files = files;
    add_buffer(archive,
               buffers,
               std::string{ bundled_arrangement_filename },
               save_document_content(std::move(document)));

    auto const file_name = fs::path{ path }.filename().string();
    // After a cancel the loop has skipped files, so the archive is incomplete and must not get as
    // far as the close.
    if (token.is_cancelled()) {
        archive.discard();
        logging::info("Export to {} has been cancelled", file_name);
        return export_cancelled{};
    }
    // The archive is written here, with the listener reporting and polling for a cancel. `buffers`
    // must still be alive.
    auto const code = archive.close();
    if (code == 0) {
        std::error_code moved;
        // A bundle written over keeps its permission bits.
        if (auto const old = fs::status(destination, moved); fs::exists(old))
            fs::permissions(written, old.permissions(), moved);
        // Drops any error from reading or setting the permissions: failing to carry them over
        // doesn't fail the export, only the rename does.
        moved.clear();
        fs::rename(written, destination, moved);
        if (moved)
            return export_error{ fmt::format("could not move the bundle into place '{}': {}",
                                             destination.string(),
                                             moved.message()) };
        // The bundle is already in place at this point. Throwing makes the caller show an error
        // and skip the upload.
        if (!all_added)
            throw std::runtime_error{ file_name +
                                      " has been exported but some audio samples are missing" };
        return export_success{};
    }
    // A cancel that arrived during the close, after the check above.
    if (code == ZIP_ER_CANCELLED)
        return export_cancelled{};
    return export_error{ archive.error_text() };
}

export_effect export_bundle_effect(std::string const& path,
                                   document_t const& document,
                                   std::string const& document_path,
                                   std::optional<audio::settings> const& format,
                                   bool minimize,
                                   bool upload,
                                   audio_cache const& cache)
{
    // Captures copies of the arguments, since the worker goes on using them after this call has
    // returned.
    return [=](export_effect::context_type const& ctx) -> flux::future {
        auto const absolute = fs::absolute(path).string();
        // Progress, dismissal and error messages share this id, so they all concern the same
        // entry. It is built from the absolute path, which the worker also writes to.
        auto const id = "export::" + absolute;
        auto const content =
          fmt::format("Exporting {} ...", fs::path{ absolute }.filename().string());
        auto engine = util::random_engine{}.randomized();
        // The same id goes into the progress message and the worker pool, tying the message to the
        // job it can cancel.
        auto const job = util::work_id::generate(engine);
        auto const progress_message = [=](float factor) {
            return message{ message_type::cancellable_progress, content, {}, id, factor, job };
        };
        // Sent before the job is posted, so the message at zero precedes the worker's reports.
        ctx.dispatch(progress_message(0.0f));
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post(job, [=](util::cancellation_token token) {
            auto const report = [&](double p) {
                ctx.dispatch(progress_message(static_cast<float>(p)));
            };
            std::string failure;
            try {
                auto const outcome = export_bundle(
                  absolute, document, document_path, format, minimize, cache, token, report);
                if (std::holds_alternative<export_success>(outcome)) {
                    logging::info("Success exporting to bundle file: {}", absolute);
                    auto dismissed = ctx.dispatch(dismiss_message_by_id_action{ id });
                    if (upload) {
                        auto const& meta = document.arrangement.meta;
                        // Replaces the dismissal's future, so `done` then waits for the publish
                        // dispatch instead. Artist and title come from the document as captured,
                        // not from the minimized copy.
                        dismissed = ctx.dispatch(
                          publish_action{ meta.artist_name, meta.track_title, absolute });
                    }
                    dismissed.then([done] { done.set(); });
                    return;
                }
                // A cancelled export takes the same way as a failed one and ends as an error
                // message with its own text.
                if (auto const* error = std::get_if<export_error>(&outcome))
                    failure = "Export failed: " + error->message;
                else
                    failure = "Export has been cancelled";
            } catch (std::exception const& e) {
                failure = e.what();
            }
            logging::error("Error while exporting to bundle file ({}): {}", absolute, failure);
            // `done` is set once the message has been dispatched, so the returned future completes
            // after a failure as well.
            ctx.dispatch(message{ message_type::error, failure, {}, id, 0.0f, {} }).then([done] {
                done.set();
            });
        });
        return result;
    };
}

} // namespace zan::model
