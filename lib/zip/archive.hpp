#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace zan::zip {

// Told how far writing the archive has come, and asked whether to stop.
// Both are called on the thread that closes the archive.
class progress_listener
{
  public:
    virtual ~progress_listener() = default;
    // From 0 before writing to 1 after success.
    virtual void progression(double fraction) = 0;
    // Non-zero stops the writing; the archive then fails as cancelled.
    virtual int cancel() = 0;
};

// A new zip archive written in one go when it is closed. libzip writes it to
// a temporary file beside the target and renames that over the target, so an
// older file at the path stays whole until then, and after a failed or
// cancelled close. Not thread-safe; one thread at a time.
class archive
{
  public:
    explicit archive(std::filesystem::path path);
    // Discards: an archive never closed writes nothing.
    ~archive();
    archive(archive const&) = delete;
    archive& operator=(archive const&) = delete;

    // Starts the new archive; nothing touches the disk before `close`.
    // Throws std::runtime_error with libzip's text when libzip refuses.
    void open();
    bool is_open() const { return handle_ != nullptr; }

    // How far apart progress reports are, as a fraction of the whole.
    void set_progress_precision(double precision) { precision_ = precision; }
    // The listener must outlive the archive's close; null removes it.
    void set_listener(progress_listener* listener) { listener_ = listener; }

    // Adds `bytes` under `name`, first adding the missing directory entries
    // of the name ("a/b/c" adds "a/" and "a/b/"); an entry of the same name
    // is replaced. The archive keeps the bytes until it is closed or
    // discarded. False, with error_code() and error_text() set, on failure.
    bool add_data(std::string const& name, std::shared_ptr<std::string const> bytes);
    // The same with the file at `file`, read while the archive is written.
    bool add_file(std::string const& name, std::filesystem::path const& file);

    // Writes the archive and releases it. Returns 0, or libzip's error code
    // (ZIP_ER_CANCELLED when the listener stopped it) with error_text()
    // telling it; after a failure nothing is written either.
    int close();
    // Releases the archive without writing anything.
    void discard();

    int error_code() const { return error_code_; }
    std::string const& error_text() const { return error_text_; }

    std::filesystem::path const& path() const { return path_; }

  private:
    bool add_directories(std::string const& name);
    bool add_source(std::string const& name, void* source);
    bool fail_with_archive_error();
    static void report_progress(::zip* handle, double fraction, void* self);
    static int ask_cancel(::zip* handle, void* self);

    std::filesystem::path path_;
    ::zip* handle_ = nullptr;
    progress_listener* listener_ = nullptr;
    double precision_ = 0.01;
    double last_reported_ = -1.0;
    int error_code_ = 0;
    std::string error_text_;
    std::vector<std::shared_ptr<std::string const>> buffers_;
};

} // namespace zan::zip
