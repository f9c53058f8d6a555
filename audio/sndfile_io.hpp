#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zan::audio::detail {

struct sndfile_closer
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Owns a libsndfile handle; the file is closed when it goes.
using sndfile_ptr = std::unique_ptr<SNDFILE, sndfile_closer>;

// libsndfile's text for the last error of a handle, or of the last failed open.
std::string sndfile_error_text(SNDFILE* file);

// Settings every writer gets: samples beyond full scale are clipped (libsndfile
// would otherwise wrap them round to the opposite sign in integer formats), and
// lossy formats get a variable bit rate at the given compression level (0..1).
void configure_writer(SNDFILE* file, int format, double compression);

// The callbacks never throw into libsndfile's C frames: a misuse is noted and
// answered with a failure value, and the caller raises it with
// `throw_if_failed()` once libsndfile has returned.
class sf_vio_failure
{
  public:
    void fail(const char* text)
    {
        if (failure_.empty())
            failure_ = text;
    }
    void throw_if_failed() const;

  private:
    std::string failure_;
};

// Virtual input over a complete file held in memory. The content must outlive
// the handle opened on it.
class sf_vio_reader : public sf_vio_failure
{
  public:
    explicit sf_vio_reader(std::string_view content)
      : content_{ content }
    {
    }

    sf_vio_reader(const sf_vio_reader&) = delete;
    sf_vio_reader& operator=(const sf_vio_reader&) = delete;

    // A null handle when libsndfile does not recognise the content.
    sndfile_ptr open(SF_INFO& info);

    sf_count_t length() const { return static_cast<sf_count_t>(content_.size()); }
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void* destination, sf_count_t count);
    sf_count_t tell() const { return position_; }

  private:
    std::string_view content_;
    std::int64_t position_ = 0;
};

// Virtual output into memory: libsndfile writes a complete file, seeking back
// to rewrite its header, and `take()` hands the bytes over.
class sf_vio_writer : public sf_vio_failure
{
  public:
    sf_vio_writer() = default;
    sf_vio_writer(const sf_vio_writer&) = delete;
    sf_vio_writer& operator=(const sf_vio_writer&) = delete;

    // A null handle when libsndfile refuses the format.
    sndfile_ptr open(SF_INFO& info);

    sf_count_t length() const { return high_water_; }
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t write(const void* data, sf_count_t count);
    sf_count_t tell() const { return failed_ ? -1 : position_; }

    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
    std::int64_t position_ = 0;
    std::int64_t high_water_ = 0;
    bool failed_ = false;
};

// Virtual I/O over a file this object creates and owns. libsndfile's own
// file layer loses track of short writes (a full disk, a file-size limit),
// and some codecs ignore them; here every short or failed write and seek is
// recorded with its errno, those made while closing included.
class sf_vio_file
{
  public:
    sf_vio_file() = default;
    ~sf_vio_file();
    sf_vio_file(const sf_vio_file&) = delete;
    sf_vio_file& operator=(const sf_vio_file&) = delete;

    // Reads and writes through `fd`, open for both, and closes it in the end.
    void adopt(int fd);
    // A null handle when libsndfile refuses the format.
    sndfile_ptr open(SF_INFO& info);
    // Syncs and closes the descriptor; a failure of either counts as an error.
    void close();

    // The first failure, empty while every call succeeded.
    const std::string& failure() const { return failure_; }

    sf_count_t length();
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void* destination, sf_count_t count);
    sf_count_t write(const void* data, sf_count_t count);
    sf_count_t tell();

  private:
    void fail(std::string text);

    int fd_ = -1;
    std::string failure_;
};

} // namespace zan::audio::detail
