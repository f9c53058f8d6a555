/*
 * Turns cache loads and collects into work on the worker pool and reports the results back as
 * actions. A load takes two steps: its effect only dispatches a start action that carries a
 * decoder, and the reducer, if the entry still waits for that generation, answers with the effect
 * that runs the decoder on the pool. A collect runs as one job that copies files into a staging
 * folder and moves them into place at the end. In both cases the returned future completes after
 * the last dispatch has been applied, so chained loads and a following save see the updated state.
 */
#include "model/app/audio_cache_effects.hpp"

#include "audio/audio_file.hpp"
#include "model/app/audio_cache_service.hpp"
#include "model/arrangement/overloaded.hpp"
#include "util/archive.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"
#include "util/random_engine.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Shared by the progress, cancellation and failure messages and by the final dismissal, so that
// they all address the same message. With differing ids a finished job would leave its progress on
// display.
constexpr auto collect_id = "collect_audio";

// The error action goes first, so the entry leaves its loading state before the user sees the
// message. Both carry the failure, but only the log line uses the shortened path text.
void report_load_failure(const audio_cache_context& ctx,
                         const flux::promise& done,
                         const audio_file_id& id,
                         const audio_file_path& path,
                         const std::string& what,
                         std::uint64_t generation)
{
    logging::error("error while loading audio ({}): {}", loggable_path(path), what);
    ctx.dispatch(load_audio_error_action{ id, path, what, generation });
    // Completing after the message too keeps the next load of a chain behind it.
    ctx
      .dispatch(
        error_message(fmt::format("Could not load audio file: {}", path.get_display_string())))
      .then([done] { done.set(); });
}

// Dispatches the start, whose reducer decodes on the pool if the entry still
// waits for this load; the future completes once the result has been applied.
flux::future start_decoding(const audio_cache_context& ctx,
                            audio_file_id id,
                            audio_file_path path,
                            audio_decoder decode,
                            std::uint64_t generation)
{
    return ctx.dispatch(
      load_audio_start_action{ id, std::move(path), std::move(decode), generation });
}

// A type of its own lets run_collect tell a cancellation from a real failure. Its text is shown to
// the user as the message.
class collect_audio_cancelled : public std::runtime_error
{
  public:
    collect_audio_cancelled()
      : std::runtime_error{ "collect audio has been cancelled" }
    {
    }
};

message collect_progress(float factor, util::work_id job)
{
    return message{
        message_type::cancellable_progress, "Collecting audio files...", {}, collect_id, factor, job
    };
}

// Compares in chunks of 64 KiB, so that file size does not matter for memory. Two equal files of
// 100 KiB take two rounds: 65536 bytes each, then 36864 each, which is short of a full chunk and
// ends the comparison. Files of different lengths differ in gcount at the latest in the shorter
// one's last round.
bool same_bytes(std::istream& a, std::istream& b)
{
    std::array<char, 64 * 1024> left{}, right{};
    for (;;) {
        a.read(left.data(), left.size());
        b.read(right.data(), right.size());
        if (a.gcount() != b.gcount() ||
            !std::equal(left.begin(), left.begin() + a.gcount(), right.begin()))
            return false;
        // A short read means the end of the data or a read error, and only a clean end on both
        // sides counts as equal. A length that is an exact multiple of the chunk needs one more
        // round, which reads 0 bytes and sets eof.
        if (a.gcount() < static_cast<std::streamsize>(left.size()))
            return a.eof() && b.eof() && !a.bad() && !b.bad();
    }
}

std::ifstream open_for_reading(const fs::path& path)
{
    std::ifstream in{ path, std::ios::binary };
    if (!in)
        throw std::runtime_error{ fmt::format("could not open '{}'", path.string()) };
    return in;
}

// A failed write stops the copy, and the writer names it with its reason
// (a full disk, say); only a failed read is blamed on the source.
void copy_stream(std::istream& in, std::ostream& out, const std::string& source)
{
    // The last read usually fails because it hits the end, yet it still delivers bytes, so the
    // write follows each read without a check in between. 150 KiB are written as 65536, 65536 and
    // 22528 bytes; an empty source writes nothing and ends after one round.
    std::array<char, 64 * 1024> chunk{};
    while (in && out) {
        in.read(chunk.data(), chunk.size());
        out.write(chunk.data(), in.gcount());
    }
    if (!out)
        return;
    // The read that ends the loop sets the fail bit even on success, so eof without bad is what
    // marks a complete copy.
    if (in.bad() || !in.eof())
        throw std::runtime_error{ fmt::format("could not read '{}'", source) };
}

// The files of a collect are copied into a folder named as temporaries are,
// beside "collected", and moved to their places at the end, the copies that
// were finished also when the collect fails or is cancelled (a retry reuses
// them): a killed collect leaves only that folder, which goes once
// abandoned. Worker thread.
class collect_staging
{
  public:
    // Needs at least one file, which collect_audio_effect ensures by returning early on an empty
    // map. The root starts as the first destination's folder and shrinks to what all destinations
    // share.
    explicit collect_staging(const collect_files_t& files)
    {
        for (auto const& [id, paths] : files) {
            auto const parent = fs::path{ paths.second.path }.parent_path();
            root_ = root_.empty() ? parent : common_folder(root_, parent);
        }
        // Destinations lie below the document's "collected" folder.
        for (auto folder = root_; folder.has_relative_path(); folder = folder.parent_path()) {
            // The shared folder can lie too deep: a lone /p/collected/drums/kick.wav gives
            // /p/collected/drums, and the walk upwards corrects it to /p/collected. If no such
            // folder is found, the shared one stays the root.
            if (folder.filename() == "collected") {
                root_ = folder;
                break;
            }
        }
        folder_ = util::create_temporary_folder_beside(root_);
    }
    // Runs during unwinding when a collect fails or is cancelled, so nothing may be thrown from
    // here: a failed move is only logged, and the removal reports through an error code. The moves
    // must come before the removal, which deletes whatever is still staged.
    ~collect_staging()
    {
        if (!finished_) {
            try {
                finish();
            } catch (const std::exception& e) {
                logging::warn("could not move collected files into place: {}", e.what());
            }
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    collect_staging(const collect_staging&) = delete;
    collect_staging& operator=(const collect_staging&) = delete;

    // Where the file for `destination` is written meanwhile; nothing when
    // it is staged already (several audio files may name one source).
    std::optional<fs::path> stage(const fs::path& destination)
    {
        // Keeps the layout below the root: with the root /p/collected, /p/collected/drums/kick.wav
        // is staged as drums/kick.wav in the temporary folder. Equal file names from different
        // folders therefore do not clash.
        auto const staged = folder_ / destination.lexically_relative(root_);
        if (!staged_.emplace(destination, staged).second)
            return std::nullopt;
        return staged;
    }

    // Moves the staged files to their places, never over a file: one that
    // appeared meanwhile must hold the same bytes.
    void finish()
    {
        // Set before the moves, not after them: if one throws, the destructor must not start the
        // same moves again.
        finished_ = true;
        for (auto const& [destination, staged] : staged_) {
            std::error_code ec;
            // A destination is registered in staged_ before its copy is written, so an entry
            // without a file is normal after a failure.
            if (!fs::exists(fs::symlink_status(staged, ec)))
                continue; // its copy failed
            if (destination.has_parent_path())
                fs::create_directories(destination.parent_path());
            if (util::rename_without_replacing(staged, destination))
                continue;
            // The destination is taken, so the two are compared. If they match, the existing file
            // stays, and our copy goes with the temporary folder.
            auto existing = open_for_reading(destination);
            auto ours = open_for_reading(staged);
            if (!same_bytes(ours, existing))
                throw std::runtime_error{ fmt::format("'{}' exists already with other content",
                                                      destination.string()) };
        }
    }

  private:
    // Compares whole path components, not characters: /p/ab and /p/ac share /p, not /p/a.
    static fs::path common_folder(const fs::path& a, const fs::path& b)
    {
        fs::path common;
        for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y)
            common /= *x;
        return common;
    }

    // The folder that staged paths are taken relative to; it has to contain every destination.
    fs::path root_;
    fs::path folder_;
    // From destination to staged file. An entry means that the copy was begun, not that it
    // succeeded.
    std::map<fs::path, fs::path> staged_;
    // Means that finish has been entered, whether or not it succeeded.
    bool finished_ = false;
};

// Writes the destination unless it exists; an existing one must already hold
// the source's bytes, which `same_as_source` checks. A new one is written to
// its staged place.
template<typename Produce, typename Compare>
void copy_without_replacing(const fs::path& destination,
                            collect_staging& staging,
                            Produce produce,
                            Compare same_as_source)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the destination counts as
    // existing and is not taken for a free place.
    if (!fs::exists(fs::symlink_status(destination, ec))) {
        // No path means that this collect has already staged the destination for another audio
        // file, so there is nothing left to write.
        auto const staged = staging.stage(destination);
        if (!staged)
            return;
        fs::create_directories(staged->parent_path());
        if (util::create_file_atomically(*staged, produce))
            return;
        throw std::runtime_error{ fmt::format("'{}' exists already", staged->string()) };
    }
    auto existing = open_for_reading(destination);
    if (!same_as_source(existing))
        throw std::runtime_error{ fmt::format("'{}' exists already with other content",
                                              destination.string()) };
}

// Chooses by the kind of source how its bytes are produced and compared. The lambdas open the
// source only when called, so each file is read either for copying or for comparing. A URL throws,
// which ends the whole collect and not just this file.
void collect_one(const audio_file_path& source,
                 const local_file_path& destination_path,
                 collect_staging& staging)
{
    fs::path destination{ destination_path.path };
    std::visit(
      overloaded{ [&](const local_file_path& p) {
                     copy_without_replacing(
                       destination,
                       staging,
                       [&](std::ostream& out) {
                           auto in = open_for_reading(p.path);
                           copy_stream(in, out, p.path);
                       },
                       [&](std::istream& existing) {
                           auto in = open_for_reading(p.path);
                           return same_bytes(in, existing);
                       });
                 },
                  [&](const bundled_file_path& p) {
                      copy_without_replacing(
                        destination,
                        staging,
                        [&](std::ostream& out) {
                            util::read_from_archive(
                              p.bundle_path, p.inner_path, out, util::max_audio_entry_bytes);
                        },
                        [&](std::istream& existing) {
                            // The comparison holds the unpacked entry in memory, whereas the copy
                            // above streams it. Both use the same size limit, so an entry is not
                            // accepted by one and refused by the other for its size.
                            std::istringstream entry{ util::read_from_archive(
                              p.bundle_path, p.inner_path, util::max_audio_entry_bytes) };
                            return same_bytes(entry, existing);
                        });
                  },
                  [&](const url_file_path& p) {
                      logging::error("ignoring URL while collecting audio files: {}",
                                     util::loggable_url(p.url));
                      throw std::runtime_error{ "collecting remote files not implemented" };
                  } },
      source.as_variant());
}

// Worker thread. Returns whether every file was copied, with the future of
// the job's last dispatch.
std::pair<bool, flux::future> run_collect(const collect_files_t& files,
                                          const audio_cache_context& ctx,
                                          util::work_id job,
                                          const util::cancellation_token& token)
{
    try {
        double n = static_cast<double>(files.size());
        double i = 1.0;
        // Declared inside the try block so that its destructor has moved the finished copies into
        // place before a handler below dispatches the final message.
        collect_staging staging{ files };
        for (auto& [id, paths] : files) {
            collect_one(paths.first, paths.second, staging);
            // Checked after each file, so a copy under way is completed first and is kept as one
            // of the finished ones. A cancellation during the last file still ends the job as
            // cancelled.
            if (token.is_cancelled())
                throw collect_audio_cancelled{};
            // The share of files done, not of bytes: the second of four files reports 2 / 4 = 0.5.
            ctx.dispatch(collect_progress(static_cast<float>(i / n), job));
            i += 1.0;
        }
        // Called here rather than left to the destructor, which would only log a failed move; here
        // it reaches the handler and the job reports failure.
        staging.finish();
        ctx.dispatch(collect_progress(1.0f, job));
        logging::info("success collecting audio files");
        return { true, ctx.dispatch(dismiss_message_by_id_action{ collect_id }) };
    } catch (const collect_audio_cancelled& e) {
        // Has to precede the handler for std::exception, its base, which would otherwise report a
        // cancellation as an error.
        logging::info("cancelled collecting audio files");
        auto cancelled = error_message(e.what());
        cancelled.id = collect_id;
        return { false, ctx.dispatch(std::move(cancelled)) };
    } catch (const std::exception& e) {
        logging::error("error while collecting audio files: {}", e.what());
        auto failed = error_message("Could not collect audio files");
        failed.id = collect_id;
        return { false, ctx.dispatch(std::move(failed)) };
    }
}

} // namespace

// The promise belongs to the store's loop while the decoder runs on a worker. It is set in the
// continuation of the last dispatch, on success as on failure, because a chained load waits for it
// and would otherwise not start.
audio_cache_effect decode_audio_effect(audio_file_id id,
                                       audio_file_path path,
                                       audio_decoder decode,
                                       std::uint64_t generation)
{
    return [id, path, decode, generation](const audio_cache_context& ctx) {
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post([ctx, done, id, path, decode, generation] {
            try {
                auto audio = decode();
                logging::info("success loading audio: {}", loggable_path(path));
                // The false says that this is a load's result and not a recorder's take, so the
                // reducer checks the generation before it accepts the audio.
                ctx.dispatch(load_audio_ok_action{ id, path, std::move(audio), false, generation })
                  .then([done] { done.set(); });
            } catch (const std::exception& e) {
                report_load_failure(ctx, done, id, path, e.what(), generation);
            }
        });
        return result;
    };
}

// Reads nothing itself: the decoder travels in the start action and is called only if the reducer
// accepts that action. A load that was superseded early thus costs no decoding.
audio_cache_effect load_audio_effect(audio_file_id id,
                                     audio_file_path path,
                                     std::uint64_t generation)
{
    return [id, path, generation](const audio_cache_context& ctx) {
        return start_decoding(
          ctx,
          id,
          path,
          [path] { return simple_audio_cache_service{}.load_audio(path); },
          generation);
    };
}

audio_cache_effect load_audio_from_bundle_content_effect(audio_file_id id,
                                                         local_file_path path,
                                                         persist::box<std::string> content,
                                                         std::uint64_t generation)
{
    return [id, path, content, generation](const audio_cache_context& ctx) {
        return start_decoding(
          ctx,
          id,
          path,
          [content, entry = path.path] {
              return audio::load_file_from_content(
                util::read_from_archive_buffer(*content, entry, util::max_audio_entry_bytes));
          },
          generation);
    };
}

// With no files there is no job and no message, and the continuation runs at once. Otherwise the
// job reports through `last`, whose completion decides what follows: the continuation if the
// collect was complete, and in either case the promise.
audio_cache_effect collect_audio_effect(collect_files_t files, after_collect_t after_collect)
{
    return [files, after_collect](const audio_cache_context& ctx) -> flux::future {
        if (files.empty())
            return after_collect ? after_collect() : flux::future{};
        auto engine = util::random_engine{}.randomized();
        // The same id goes to the progress message and to the posted job, which ties the message's
        // cancel control to this job's token.
        auto job = util::work_id::generate(engine);
        // Sent before posting, so that progress is visible even while the job waits for a free
        // worker.
        ctx.dispatch(collect_progress(0.0f, job));
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post(
          job, [files, ctx, job, done, after_collect](util::cancellation_token token) {
              auto [complete, last] = run_collect(files, ctx, job, token);
              last
                .then([complete, after_collect]() -> flux::future {
                    if (complete && after_collect)
                        return after_collect();
                    // An incomplete collect skips the continuation, but the chain goes on, so the
                    // promise below is still set.
                    return {};
                })
                .then([done] { done.set(); });
          });
        return result;
    };
}

} // namespace zan::model
