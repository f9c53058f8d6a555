#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace zan::util {

// Replaces the file at `target` with `bytes` so that readers, and the disk
// after a crash, see either the old file or the new one whole: the bytes go
// to a uniquely named temporary file beside the target, are synced, and the
// temporary file is renamed over the target. A symbolic link is followed and
// its final target replaced; an existing target keeps its permission bits.
// On any failure the temporary file is removed, the target stays as it was,
// and std::runtime_error naming the path is thrown. Any thread.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
void write_file_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
// The same with the bytes that `produce` writes to the stream, which never
// need to be in memory whole. Exceptions of `produce` propagate after the
// temporary file is removed.
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(std::ostream&)>& produce);

// Makes a new file at `target` from what `produce` writes to the stream, the
// same way, but never replaces anything: returns false, leaving no trace,
// when `target` exists already (a symbolic link included) or appears
// meanwhile. Exceptions of `produce` propagate after the temporary file is
// removed; other failures throw std::runtime_error naming the path.
bool create_file_atomically(const std::filesystem::path& target,
                            const std::function<void(std::ostream&)>& produce);

// Renames `from` to `to` unless something is at `to` (a symbolic link
// included): false then, leaving both as they were. Other failures throw
// std::runtime_error naming `to`. Any thread.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Where a write to `target` lands: the end of its chain of symbolic links,
// which may not exist yet; `target` itself when it is no link. Throws
// std::runtime_error naming `target` for a chain too long or unreadable.
std::filesystem::path final_link_target(const std::filesystem::path& target);

// A random name beside `target` for a temporary file or folder of it,
// `.<name>.tmp-<8 hex digits>`; a name too long to take the 14 more bytes
// within a file name's 255 gives only its first characters. Nothing is
// created. Any thread.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Makes a new empty folder named as above beside `target`, for work that
// becomes `target` in the end, after removing the abandoned temporaries of
// its folder (see below). Throws std::runtime_error naming `target`.
std::filesystem::path create_temporary_folder_beside(const std::filesystem::path& target);

// Removes from `folder` the temporary files that writes killed midway left
// for the files named `names`, `.<name>.tmp-<8 hex digits>`, when last
// modified more than `age` ago; a younger one may belong to a live writer.
// Touches nothing else, follows no link, and never fails: a file that cannot
// be removed stays. Returns the number removed. Any thread.
// Longer than any write runs: at start-up, a temporary file this old was
// left by a killed process. Every write removes the temporaries of its folder
// this old, whatever their names.
inline constexpr std::chrono::seconds abandoned_write_age = std::chrono::hours{ 1 };
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::span<const std::string> names,
                                     std::chrono::seconds age);
// The same for temporaries of any name, folders among them with all they
// hold, a folder's age being that of the latest change below it.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, std::chrono::seconds age);

// Marks the open temporary file or folder `fd` as written by a running
// process until it is closed or the process ends, killed or not. The
// temporaries made here carry it; a writer that makes its own through
// `temporary_path_beside` calls it on its descriptor. Any thread.
void hold_writer_lock(int fd);

// Removes from `folder` the temporaries of any name (folders with all they
// hold) whose writer no longer runs: no process holds their writer lock.
// Those changed within `grace` stay, so a writer is never caught between
// making its file and locking it. Follows no link and never fails. Returns
// the number removed. Any thread.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder,
                                         std::chrono::seconds grace = std::chrono::seconds{ 10 });

} // namespace zan::util
