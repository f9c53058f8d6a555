/*
 * Queues entries on a libzip handle and leaves the reading and writing to close(). open() creates
 * the handle, the add functions attach sources to it, and close() or discard() ends it. Failures
 * on a live handle go through one helper that copies libzip's code and text into this object,
 * while adding or closing without a handle throws.
 */
#include "lib/zip/archive.hpp"

#include <zip.h>

#include <stdexcept>

namespace zan::zip {

namespace {

std::string text_of(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

archive::archive(std::filesystem::path path)
  : path_{ std::move(path) }
{
}

archive::~archive()
{
    discard();
}

void archive::open()
{
    discard();
    int code = 0;
    handle_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!handle_) {
        error_code_ = code;
        error_text_ = text_of(code);
        throw std::runtime_error{ error_text_ };
    }
    error_code_ = 0;
    error_text_.clear();
}

void archive::report_progress(zip_t*, double fraction, void* self)
{
    auto* a = static_cast<archive*>(self);
    a->last_reported_ = fraction;
    a->listener_->progression(fraction);
}

int archive::ask_cancel(zip_t*, void* self)
{
    return static_cast<archive*>(self)->listener_->cancel();
}

bool archive::fail_with_archive_error()
{
    auto* error = zip_get_error(handle_);
    error_code_ = zip_error_code_zip(error);
    error_text_ = zip_error_strerror(error);
    return false;
}

bool archive::add_directories(std::string const& name)
{
    for (auto slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        auto const directory = name.substr(0, slash + 1);
        // A leading slash names no directory: "/a/b" skips "/" and goes on to "/a/".
        if (slash == 0 || zip_name_locate(handle_, directory.c_str(), 0) >= 0)
            continue;
        if (zip_dir_add(handle_, directory.c_str(), ZIP_FL_ENC_UTF_8) < 0)
            return fail_with_archive_error();
    }
    return true;
}

bool archive::add_source(std::string const& name, void* source)
{
    auto* s = static_cast<zip_source_t*>(source);
    if (!s)
        return fail_with_archive_error();
    // On success libzip owns the source. On failure it is still ours to free, after the error has
    // been copied out.
    if (!add_directories(name) ||
        zip_file_add(handle_, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        auto const failed = fail_with_archive_error();
        zip_source_free(s);
        return failed;
    }
    return true;
}

bool archive::add_data(std::string const& name, std::shared_ptr<std::string const> bytes)
{
    if (!handle_)
        throw std::logic_error{ "zip archive is not open" };
    auto* source = zip_source_buffer(handle_, bytes->data(), bytes->size(), 0);
    // libzip keeps only a pointer to the bytes (the 0 above means it won't free them), so they
    // must outlive the handle.
    buffers_.push_back(std::move(bytes));
    return add_source(name, source);
}

bool archive::add_file(std::string const& name, std::filesystem::path const& file)
{
    if (!handle_)
        throw std::logic_error{ "zip archive is not open" };
    return add_source(name, zip_source_file(handle_, file.c_str(), 0, -1));
}

int archive::close()
{
    if (!handle_)
        throw std::logic_error{ "zip archive is not open" };
    // Lies outside the 0 to 1 range, so a close without any report still sends the final 1.
    last_reported_ = -1.0;
    // Both callbacks use the listener unchecked, so they are registered only when there is one.
    if (listener_) {
        zip_register_progress_callback_with_state(
          handle_, precision_, &archive::report_progress, nullptr, this);
        zip_register_cancel_callback_with_state(handle_, &archive::ask_cancel, nullptr, this);
    }
    if (zip_close(handle_) == 0) {
        handle_ = nullptr;
        buffers_.clear();
        // libzip's last report may fall short of the end.
        if (listener_ && last_reported_ != 1.0)
            listener_->progression(1.0);
        return 0;
    }
    // A failed zip_close leaves the handle alive. Its error is read before discard() frees it.
    fail_with_archive_error();
    discard();
    return error_code_;
}

void archive::discard()
{
    if (handle_)
        zip_discard(handle_);
    handle_ = nullptr;
    buffers_.clear();
}

} // namespace zan::zip
