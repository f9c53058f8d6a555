#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/json_file.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/document/document.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Session folders in the data folder: one per run of the composer, named by
// the run's id, each holding a backup of the open document and a record.
namespace zan::model {

// The record "session.json" of one session folder.
struct session_data
{
    std::string id;            // text of the id of the run that wrote it
    std::string original_path; // the document file the backup belongs to; may be empty
    std::string backup_path;   // the backup document
    // Most recent first. A save writes the session's five plus the files it
    // put in front, so a record may hold more than five.
    persist::flex_vector<std::string> recent_files;
    // The content hash of the document file as it was when the backup was
    // written ("absent" when there was none); empty in records of older
    // builds. A file that changed since was written after the backup.
    std::string original_hash = std::string{};

    static constexpr auto fields()
    {
        return field_list{ field("id", &session_data::id),
                           field("original_path", &session_data::original_path),
                           field("backup_path", &session_data::backup_path),
                           field("recent_files", &session_data::recent_files),
                           field("original_hash", &session_data::original_hash) };
    }
    friend bool operator==(session_data const& a, session_data const& b)
    {
        return fields_equal(a, b);
    }
};

inline constexpr char session_extension[] = ".zansession";
inline constexpr char session_record_name[] = "session.json";
// A save writes its backup under whichever of these two names the folder's
// record does not name, so the record always names a whole backup of its
// own original, however a save ends.
inline constexpr char session_backup_name[] = "document.zancomposer";
inline constexpr char session_other_backup_name[] = "document-2.zancomposer";

// Written into a run's session folder when the run closes: a folder with a
// record and without it belongs to a run that was ended otherwise.
inline constexpr char session_closed_name[] = "closed";
// Written into a crashed run's folder once its work was restored or given up
// for good: it is offered no more.
inline constexpr char session_dismissed_name[] = "dismissed";

// Whether `text` is the text form of a session id other than nil: the only
// names a session folder is looked for under.
bool is_session_id_text(std::string const& text);

// Data folder / "sessions".
std::filesystem::path sessions_dir(app_dirs const& dirs);
// The id text followed by ".zansession".
std::string session_dir_name(std::string const& id);
// This run's session folder, where "log.txt" goes as well.
std::filesystem::path current_session_dir(app_dirs const& dirs, session_params const& params);

// One session folder: whether it holds a record, and the last-write time of
// the record, or of the folder itself when there is none.
struct session_folder
{
    std::filesystem::path path;
    bool has_record = false;
    std::filesystem::file_time_type time;
};

// The folders (links to folders too) with the session extension directly
// inside `sessions`, oldest first; empty when `sessions` does not exist.
// Throws std::filesystem::filesystem_error when it cannot be listed.
std::vector<session_folder> list_session_folders(std::filesystem::path const& sessions);

// The id of the newest session folder that holds a record; nil when there is
// none. Folders not named by an id are skipped with a warning.
session_id last_modified_session_id(std::filesystem::path const& sessions);

// Whether `prefix` is not empty and `text` begins with it.
bool is_session_file(std::string const& prefix, std::string const& text);

// Writes the record atomically: on failure the old file stays as it was.
// Throws on failure.
template<>
void save_json<session_data>(std::filesystem::path const& path, session_data const& record);

// Reads a record: members are found by name, absent ones stay empty, others
// are ignored. Throws when the file cannot be read or parsed, or a member has
// the wrong JSON type.
template<>
session_data load_json<session_data>(std::filesystem::path const& path);

// Marks a session folder as its run's while it lives: a lock on the log file
// "log.txt" in it (made when missing), which the system drops when the
// process ends, killed or not. Failing to lock only leaves the folder
// unmarked.
class session_lock
{
  public:
    explicit session_lock(std::filesystem::path const& folder);
    ~session_lock();
    session_lock(session_lock const&) = delete;
    session_lock& operator=(session_lock const&) = delete;

  private:
    int fd_ = -1;
};

// Whether a running process holds the session lock of `folder`.
bool session_in_use(std::filesystem::path const& folder);

// Removes stray files from the sessions folder and, when it holds 11 or more
// session folders, the five oldest of them, never the folders of the two
// sessions in `keep`, nor one another running instance holds
// (`session_lock`), nor a crashed run's that was not dismissed. Errors after the stray files are
// logged and end it; a folder that cannot be listed throws.
void cleanup_sessions_dir(std::filesystem::path const& sessions, session_params const& keep);

// One save of a session: makes `folder`, writes the backup (the document
// when given, else a copy of the file `original_path`) under the backup name
// the folder's record does not name, then commits by replacing the record,
// naming that backup, and last removes the backup it no longer names. Every
// file is replaced atomically, recordings under the temporary recordings
// folder are copied beside the backup, never moved. The record's
// `backup_path` is set here; returns the record as written. Throws on the
// first failure, keeping the record and the backup it names.
session_data write_session_files(std::filesystem::path const& folder,
                                 std::optional<document_t> const& document,
                                 session_data record);

// Removes what writes killed midway left (temporaries no running writer
// holds) in the folders of the `documents`. Never fails.
void remove_abandoned_writes(persist::flex_vector<std::string> const& documents) noexcept;

// Marks `folder` as the folder of a run that closed. Logs what fails.
void mark_session_closed(std::filesystem::path const& folder) noexcept;
// Whether the run of `folder` closed.
bool session_closed(std::filesystem::path const& folder);

// How a record's backup stands against the document file it belongs to.
enum class backup_standing
{
    same,    // the file holds what the backup holds
    newer,   // the backup holds work the file does not (or there is no file)
    older,   // the file was written after the backup: restoring would undo it
    missing, // no backup is on disk: a restore would bring in nothing
};

// A text that changes with the content of the regular file at `path`:
// "absent" when nothing is there. Throws when it is no regular file or
// cannot be read.
std::string content_hash(std::filesystem::path const& path);

// Whether the record's document file was written after its backup: its
// content differs from the hash the record keeps, or, for records without
// one, its time is the later. Reads only regular files.
bool backup_older_than_file(session_data const& record);
// The backup against its file: missing when no regular file is at its path,
// older as above, same when both hold the same arrangement. A backup that is
// there but cannot be read counts as newer, so that its restore says why it
// fails. Reads only regular files.
backup_standing compare_backup(session_data const& record);

// A crashed run's backup that holds work its document file does not.
struct session_offer
{
    std::string id;        // the run's id text, which names its folder
    std::string document;  // the file the backup belongs to; empty for a new document
    std::int64_t time = 0; // when the backup was written, seconds since the epoch
    friend bool operator==(session_offer const&, session_offer const&) = default;
};

// The work on offer in `sessions`, newest first: every run but `own`'s that
// wrote a record, did not close, is not running (`session_lock`), was not
// dismissed, and whose backup is on disk and newer than its file. A crashed
// run whose backup holds nothing new, or is gone, is marked dismissed, so the
// clean-up may take it. Logs what it cannot read.
std::vector<session_offer> find_session_offers(std::filesystem::path const& sessions,
                                               session_params const& own);

// Marks the run `id` dismissed; false, touching nothing, when `id` is no
// session id text, its folder is missing, or its run still holds it
// (`session_lock`): a live run's work is never given up. Logs what fails.
bool dismiss_session(std::filesystem::path const& sessions, std::string const& id) noexcept;
bool session_dismissed(std::filesystem::path const& folder);

} // namespace zan::model
