/*
 * Keeps a run's work on disk as a folder under the sessions folder: a JSON record, the backup it
 * names, a log whose lock shows that the run is alive, and empty marker files for closed and
 * dismissed runs. A save writes a new backup first, then replaces the record, then removes the old
 * backup, so a crash in between leaves the record naming the earlier one. At start, cleanup thins
 * out the oldest folders, and the search for offers compares crashed runs' backups with their
 * document files. Both go by the same lock and markers, which are read from disk each time.
 */
#include "model/app/session_files.hpp"

#include "format/json/parse.hpp"
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "model/document/document_io.hpp"
#include "util/log.hpp"
#include "util/read_file.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Cleanup removes this many of the oldest session folders once there are
// at least `cleanup_threshold`.
constexpr std::size_t cleanup_threshold = 11;
// The run's log, which its session lock holds.
constexpr char const* session_log_name = "log.txt";
constexpr std::size_t cleanup_count = 5;
constexpr std::string_view document_extension = ".zancomposer";

// Only the last extension counts, with its dot, and case matters.
bool has_extension(fs::path const& path, std::string_view extension)
{
    return path.extension() == extension;
}

// 64-bit FNV-1a over the bytes in turn: tells a changed file from the same
// one, no more.
class content_hasher
{
  public:
    void add(std::string_view bytes)
    {
        // The bytes are taken as unsigned: a negative char would be sign-extended and flip the
        // upper bits of the hash, giving other values where char is signed.
        for (unsigned char c : bytes) {
            hash_ ^= c;
            hash_ *= 1099511628211ull;
        }
        size_ += bytes.size();
    }
    // Sixteen hex digits, a dash and the byte count in decimal: no bytes at all give
    // "cbf29ce484222325-0". Records store this text, so a change of format makes each file with a
    // stored hash look changed.
    std::string text() const { return fmt::format("{:016x}-{}", hash_, size_); }

  private:
    std::uint64_t hash_ = 14695981039346656037ull;
    std::uintmax_t size_ = 0;
};

// Stands in for the hash of a file that does not exist. It has no dash, so it can't equal a text
// the hasher makes.
constexpr std::string_view absent_hash = "absent";

// The names of the folders of the sessions in `keep`, and of every folder
// holding a backup that some record names: a run restored but never saved
// keeps naming an older run's backup.
std::vector<std::string> protected_names(fs::path const& sessions,
                                         std::vector<session_folder> const& folders,
                                         session_params const& keep)
{
    std::vector<std::string> names;
    // A nil id stands for no run and protects nothing.
    for (auto const& id : { keep.last_session_id, keep.session_id })
        if (!id.is_nil())
            names.push_back(session_dir_name(id.to_string()));
    std::error_code ec;
    // Links and relative parts are resolved on both sides, so the same folder spelled in two ways
    // still compares equal.
    auto const home = fs::weakly_canonical(sessions, ec);
    for (auto const& folder : folders) {
        if (!folder.has_record)
            continue;
        try {
            // The folder that holds the backup: for sessions/A/file this is sessions/A. Its own
            // parent must be the sessions folder, since a folder elsewhere is never up for cleanup
            // and its name could match an unrelated session.
            auto const named =
              fs::path{ load_json<session_data>(folder.path / session_record_name).backup_path }
                .parent_path();
            if (fs::weakly_canonical(named.parent_path(), ec) == home)
                names.push_back(named.filename().string());
        } catch (std::exception const& e) {
            // A record that can't be read protects no other folder, but the remaining records
            // still count.
            logging::warn(
              "could not read session record in {}: {}", folder.path.string(), e.what());
        }
    }
    return names;
}

} // namespace

// Accepts a text only if parsing it and printing the id gives the same text back. Another spelling
// of the same id would name a different folder, and a text with path parts could lead out of the
// sessions folder. Nil and text that does not parse give false.
bool is_session_id_text(std::string const& text)
{
    try {
        auto const id = session_id::from_string(text);
        return !id.is_nil() && id.to_string() == text;
    } catch (std::exception const&) {
        return false;
    }
}

fs::path sessions_dir(app_dirs const& dirs)
{
    return fs::path{ dirs.data } / "sessions";
}

// Does not check `id`: text that comes from a record or a request has to pass is_session_id_text
// first.
std::string session_dir_name(std::string const& id)
{
    return id + session_extension;
}

fs::path current_session_dir(app_dirs const& dirs, session_params const& params)
{
    return sessions_dir(dirs) / session_dir_name(params.session_id.to_string());
}

// Lists the session folders oldest first; cleanup relies on that order, and
// last_modified_session_id walks it backwards. A sessions folder that does not exist gives an
// empty list, while a failure to iterate or to read a time throws.
std::vector<session_folder> list_session_folders(fs::path const& sessions)
{
    std::vector<session_folder> folders;
    if (!fs::exists(sessions))
        return folders;
    for (auto const& entry : fs::directory_iterator{ sessions }) {
        std::error_code ec;
        if (!has_extension(entry.path(), session_extension) || !entry.is_directory(ec))
            continue;
        auto const record = entry.path() / session_record_name;
        bool const has_record = fs::exists(record, ec);
        // The record's time is that of the last save. The folder's own time also moves when a
        // marker or another file is added or removed, so it serves only where there is no record.
        auto const time = fs::last_write_time(has_record ? record : entry.path());
        folders.push_back({ entry.path(), has_record, time });
    }
    std::stable_sort(
      folders.begin(), folders.end(), [](auto const& a, auto const& b) { return a.time < b.time; });
    return folders;
}

// Walks from the newest folder back and takes the first that has a record and a proper id for a
// name. Folders without a record are passed over, so a run that never saved does not hide the one
// before it.
session_id last_modified_session_id(fs::path const& sessions)
{
    auto const folders = list_session_folders(sessions);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (!it->has_record)
            continue;
        // Only the id's own text form names a folder that the id finds again.
        auto const name = it->path.stem().string();
        if (is_session_id_text(name))
            return session_id::from_string(name);
        logging::warn("{} is not a session directory", it->path.string());
    }
    return {};
}

// An empty prefix matches nothing here, though every text starts with it.
bool is_session_file(std::string const& prefix, std::string const& text)
{
    return !prefix.empty() && text.starts_with(prefix);
}

// The record is replaced as a whole, so a write that fails leaves the earlier record in place.
template<>
void save_json<session_data>(fs::path const& path, session_data const& record)
{
    util::write_file_atomically(path, format::json::to_text(record));
}

template<>
session_data load_json<session_data>(fs::path const& path)
{
    // The read is bounded by max_json_file_bytes, so a huge file under the record's name isn't
    // taken into memory.
    auto const tree = format::json::parse(util::read_whole_file(path, max_json_file_bytes));
    if (!tree.IsObject())
        throw std::runtime_error{ fmt::format("{} does not hold a JSON object", path.string()) };
    session_data record;
    format::json::read(static_cast<format::json::value const&>(tree), record);
    return record;
}

// Logs are opened without blocking: a FIFO at a log's name would wait for
// a writer.
session_lock::session_lock(fs::path const& folder)
  : fd_{
      ::open((folder / session_log_name).c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666)
  }
{
    // The lock is tried without waiting. When another holder has it, the descriptor is closed and
    // set to -1, which means that no lock is held and tells the destructor to leave it alone. The
    // system drops the lock when the process dies, so a crashed run does not look alive.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

session_lock::~session_lock()
{
    if (fd_ >= 0)
        ::close(fd_); // drops the lock
}

// Probes the lock that session_lock holds. The log is opened without O_CREAT, so asking creates
// nothing, and a folder without a log counts as not in use.
bool session_in_use(fs::path const& folder)
{
    int const fd = ::open((folder / session_log_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock is refused only while an exclusive one is held, so two probes at once don't
    // take each other for a running session. Failures other than EWOULDBLOCK count as not held.
    // errno is read before close, which may change it.
    bool const held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Runs in two passes. The first removes loose session and document files and leftovers of writes,
// and counts the session folders. The second runs only from the threshold on and removes old
// folders that nothing protects.
void cleanup_sessions_dir(fs::path const& sessions, session_params const& keep)
{
    if (!fs::exists(sessions))
        return;
    std::error_code ec;
    std::size_t count = 0;
    for (auto const& entry : fs::directory_iterator{ sessions }) {
        auto const& path = entry.path();
        if (entry.is_regular_file(ec) &&
            (has_extension(path, session_extension) || has_extension(path, document_extension)))
            fs::remove(path, ec);
        else if (has_extension(path, session_extension) && entry.is_directory(ec)) {
            ++count;
            // A new kind of session file written through a temporary needs its name in this list,
            // or this pass does not cover its leftovers.
            util::remove_stale_temporaries(path,
                                           std::array<std::string, 5>{ session_record_name,
                                                                       session_backup_name,
                                                                       session_other_backup_name,
                                                                       session_closed_name,
                                                                       session_dismissed_name },
                                           util::abandoned_write_age);
        }
    }
    // Goes only as a plain file or an empty folder; a folder with anything in it stays.
    auto const recordings = sessions / "recordings";
    if (fs::is_regular_file(recordings, ec) ||
        (fs::is_directory(recordings, ec) && fs::is_empty(recordings, ec)))
        fs::remove(recordings, ec);
    if (count < cleanup_threshold)
        return;

    logging::info("cleaning up sessions dir: {}", sessions.string());
    try {
        auto const folders = list_session_folders(sessions);
        if (folders.empty())
            throw std::runtime_error{ "trying to cleanup empty dir" };
        auto const kept = protected_names(sessions, folders, keep);
        std::size_t removed = 0;
        // A folder that is kept does not count as removed, so the next younger one takes its turn.
        // With 11 folders of which the two oldest are protected, the third to the seventh go and
        // six stay. If more are kept, fewer than five may go.
        for (auto const& folder : folders) {
            if (removed == cleanup_count)
                break;
            auto const name = folder.path.filename().string();
            if (std::find(kept.begin(), kept.end(), name) != kept.end())
                continue;
            if (session_in_use(folder.path)) {
                logging::info("keeping session of a running instance: {}", folder.path.string());
                continue;
            }
            // A crashed run's work goes only once restored or given up.
            if (folder.has_record && !session_closed(folder.path) &&
                !session_dismissed(folder.path)) {
                logging::info("keeping the work of a crashed session: {}", folder.path.string());
                continue;
            }
            ++removed;
            logging::info("removing session: {}", folder.path.string());
            // The listing may be out of date by now, so the path is checked again before the
            // recursive removal.
            if (fs::is_directory(folder.path) && has_extension(folder.path, session_extension))
                fs::remove_all(folder.path);
            else
                logging::warn("{} is not a session directory", folder.path.string());
        }
    } catch (std::exception const& e) {
        logging::warn("error while cleaning up sessions: {}", e.what());
    }
}

// Several documents often share a folder, so each folder is searched once. A bare file name has no
// parent path and is skipped.
void remove_abandoned_writes(persist::flex_vector<std::string> const& documents) noexcept
{
    std::vector<fs::path> folders;
    for (auto const& document : documents) {
        auto folder = fs::path{ document }.parent_path();
        if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        folders.push_back(folder);
        // Caught for each folder, so one that can't be read does not stop the search of the
        // others.
        try {
            if (auto const removed = util::remove_abandoned_temporaries(folder))
                logging::info("removed {} files of killed writes in {}", removed, folder.string());
        } catch (...) {
        }
    }
}

// The marker is an empty file whose existence alone counts. Without a folder there is nothing to
// mark, and none is created. A failure is only logged; the run then looks crashed at the next
// start.
void mark_session_closed(fs::path const& folder) noexcept
{
    try {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return;
        util::write_file_atomically(folder / session_closed_name, std::string_view{});
    } catch (std::exception const& e) {
        logging::warn("could not mark the session closed in {}: {}", folder.string(), e.what());
    } catch (...) {
    }
}

// An error reads as not closed, so in doubt the work is kept and may be offered.
bool session_closed(fs::path const& folder)
{
    std::error_code ec;
    return fs::exists(folder / session_closed_name, ec);
}

std::string content_hash(fs::path const& path)
{
    std::error_code ec;
    // Looks at the path itself without following a link, so a link whose target is gone does not
    // count as absent.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
        return std::string{ absent_hash };
    content_hasher hasher;
    util::read_file_chunks(path, [&](std::string_view bytes) { hasher.add(bytes); });
    return hasher.text();
}

// Tells whether restoring would undo later work in the document file. A record with a hash is
// judged by content alone, so a file merely touched or copied back unchanged does not count as
// newer. Without a hash the write times decide, and equal times or an unreadable time give false.
bool backup_older_than_file(session_data const& record)
{
    if (record.original_path.empty())
        return false;
    std::error_code ec;
    if (!fs::exists(record.original_path, ec))
        return false; // no file to undo
    // A file that was missing at the save has "absent" as its hash, so if it exists now the hashes
    // differ and the backup counts as older.
    if (!record.original_hash.empty())
        return content_hash(record.original_path) != record.original_hash;
    auto const original = fs::last_write_time(record.original_path, ec);
    if (ec)
        return false;
    auto const backup = fs::last_write_time(record.backup_path, ec);
    return !ec && original > backup;
}

// The checks go from cheap to costly, and their order matters: the backup must exist before it is
// compared, and a changed file is ruled out before the contents are read. Only files whose bytes
// differ are loaded as documents.
backup_standing compare_backup(session_data const& record)
{
    try {
        std::error_code ec;
        if (!fs::is_regular_file(record.backup_path, ec))
            return backup_standing::missing;
        if (record.original_path.empty() || !fs::exists(record.original_path, ec))
            return backup_standing::newer;
        if (backup_older_than_file(record))
            return backup_standing::older;
        if (util::read_whole_file(record.original_path, max_document_bytes) ==
            util::read_whole_file(record.backup_path, max_document_bytes))
            return backup_standing::same;
        // A backup written from memory differs in its bytes from the file it
        // was read from, and may still hold the same work.
        auto const location = document_location_file{ record.original_path };
        // Both are loaded with the document's own location, so relative paths in them are resolved
        // from the same place and do not make equal arrangements differ.
        auto const file = load_document(record.original_path, location);
        auto const backup = load_document(record.backup_path, location);
        return file.arrangement == backup.arrangement ? backup_standing::same
                                                      : backup_standing::newer;
    } catch (std::exception const& e) {
        logging::warn("could not compare session backup {} with {}: {}",
                      record.backup_path,
                      record.original_path,
                      e.what());
        // In doubt the work counts as newer: find_session_offers dismisses a crashed run with
        // another standing, which would hide work that could not be compared.
        return backup_standing::newer;
    }
}

bool session_dismissed(fs::path const& folder)
{
    std::error_code ec;
    return fs::exists(folder / session_dismissed_name, ec);
}

// Returns true only once the marker is written. Besides ending the offer, the marker lets cleanup
// remove the folder, so call it only when the work is restored, given up or worth nothing.
bool dismiss_session(fs::path const& sessions, std::string const& id) noexcept
{
    try {
        // Only an id's own text names a folder: nothing outside the sessions
        // folder is ever written.
        if (!is_session_id_text(id))
            return false;
        auto const folder = sessions / session_dir_name(id);
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return false;
        if (session_in_use(folder)) {
            logging::info("the session {} is still running: it is not dismissed", folder.string());
            return false;
        }
        util::write_file_atomically(folder / session_dismissed_name, std::string_view{});
        logging::info("session {} is offered no more", folder.string());
        return true;
    } catch (std::exception const& e) {
        logging::warn("could not dismiss session {}: {}", id, e.what());
    } catch (...) {
    }
    return false;
}

// Collects the work of runs that have a record, did not close, were not dismissed and are not
// running. Not a pure query: runs with nothing to offer are dismissed on the way, so later starts
// skip them without comparing again and cleanup may remove them.
std::vector<session_offer> find_session_offers(fs::path const& sessions, session_params const& own)
{
    std::vector<session_offer> offers;
    std::vector<session_folder> folders;
    try {
        folders = list_session_folders(sessions);
    } catch (std::exception const& e) {
        logging::warn("could not list the sessions in {}: {}", sessions.string(), e.what());
        return offers;
    }
    auto const own_name = session_dir_name(own.session_id.to_string());
    for (auto const& folder : folders) {
        auto const name = folder.path.filename().string();
        if (!folder.has_record || name == own_name || session_closed(folder.path) ||
            session_dismissed(folder.path))
            continue;
        if (session_in_use(folder.path)) {
            logging::info("the session {} is still running", folder.path.string());
            continue;
        }
        auto const id = folder.path.stem().string();
        // A record that fails to load costs only its own folder the offer. That folder is not
        // dismissed, so it is tried again at the next start.
        try {
            // Only a folder an id names can be restored and dismissed.
            if (!is_session_id_text(id))
                continue;
            auto const record = load_json<session_data>(folder.path / session_record_name);
            auto const standing = compare_backup(record);
            if (standing != backup_standing::newer) {
                if (standing == backup_standing::missing)
                    logging::info("the backup of the crashed session {} is gone: {}",
                                  folder.path.string(),
                                  record.backup_path);
                else
                    logging::info("the crashed session {} holds nothing its file does not",
                                  folder.path.string());
                dismiss_session(sessions, id);
                continue;
            }
            std::error_code ec;
            auto const written = fs::last_write_time(record.backup_path, ec);
            // The backup's write time tells the age of the work; if it can't be read, the record's
            // time from the listing takes its place.
            auto const time = ec ? folder.time : written;
            // The file clock's epoch depends on the platform, so the time is converted to the
            // system clock before it is stored as seconds.
            auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(
              std::chrono::file_clock::to_sys(time).time_since_epoch());
            offers.push_back({ id, record.original_path, seconds.count() });
        } catch (std::exception const& e) {
            logging::warn(
              "could not read session record in {}: {}", folder.path.string(), e.what());
        }
    }
    std::stable_sort(
      offers.begin(), offers.end(), [](auto const& a, auto const& b) { return a.time > b.time; });
    return offers;
}

// Alternates between two backup names, so the backup in use is never overwritten. The first save
// has no record and writes session_backup_name; the next finds that name in the record, writes
// session_other_backup_name and then removes the first. Throws when the backup or the record can't
// be written. Two calls on one folder must not overlap, as both would pick the same name.
session_data write_session_files(fs::path const& folder,
                                 std::optional<document_t> const& document,
                                 session_data record)
{
    fs::create_directories(folder);
    auto const path = folder / session_record_name;
    std::string named;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        try {
            // Only the file name is compared. After a restore the record may name a backup in
            // another run's folder; either name is then free to use here, since the record names
            // nothing in this folder.
            named = fs::path{ load_json<session_data>(path).backup_path }.filename().string();
        } catch (std::exception const& e) {
            // Names nothing that could be lost.
            logging::warn("could not read session record {}: {}", path.string(), e.what());
        }
    }
    auto const fresh =
      named == session_backup_name ? session_other_backup_name : session_backup_name;
    auto const stale =
      named == session_backup_name ? session_backup_name : session_other_backup_name;
    auto const backup = folder / fresh;
    record.backup_path = backup.string();
    if (document) {
        // The file as it is now: one that changes later was written after
        // this backup.
        record.original_hash =
          record.original_path.empty() ? std::string{} : content_hash(record.original_path);
        // Relative audio paths are kept relative to the document's own file.
        auto const home = record.original_path.empty() ? backup : fs::path{ record.original_path };
        // The written document is not taken back: the open document keeps
        // pointing at its recordings where they are.
        save_document(backup.string(),
                      *document,
                      { get_temporary_recordings_path() },
                      document_location_file{ home });
        logging::info("success saving session document: {}", backup.string());
    } else {
        // Replaced like every session file, so a failed copy keeps the
        // previous backup whole. A bundle's audio may be large: it is copied
        // through, never held whole.
        content_hasher hasher;
        util::write_file_atomically(backup, [&](std::ostream& out) {
            util::read_file_chunks(record.original_path, [&](std::string_view bytes) {
                hasher.add(bytes);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            });
        });
        // Taken from the very bytes that were copied, so the hash matches the backup even if the
        // file changes during the copy.
        record.original_hash = hasher.text();
        logging::info("success saving session backup copy: {}", backup.string());
    }
    try {
        // This is the step that makes the new backup count, so it must come after the backup is
        // complete. Until then a reader finds the old record.
        save_json(path, record);
    } catch (...) {
        // The old pair stays; the backup nothing names goes.
        fs::remove(backup, ec);
        throw;
    }
    logging::info("success saving session: {}", path.string());
    // Only now does no record of this run name the old backup. A failed removal is ignored: the
    // next save picks this name and overwrites what is left.
    fs::remove(folder / stale, ec);
    return record;
}

} // namespace zan::model
