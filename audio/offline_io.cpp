#include "audio/offline_io.hpp"

#include "audio/sample_ops.hpp"
#include "audio/sndfile_format.hpp"
#include "audio/sndfile_io.hpp"
#include "util/log.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zan::audio {

namespace {

// The temporary file, removed unless it was renamed onto its target. Made
// after the abandoned temporaries of its folder went, it keeps its writer
// lock on a descriptor of its own until then, whenever the caller closes
// the one it takes.
class temporary_file
{
  public:
    explicit temporary_file(std::filesystem::path target)
      : target_{ std::move(target) }
    {
        auto made = util::create_temporary_file_beside(target_);
        fd_ = made.fd;
        lock_ = ::dup(made.fd);
        path_ = std::move(made.path);
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file()
    {
        discard();
        if (lock_ >= 0)
            ::close(lock_);
    }

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor, once: the caller closes it.
    int take_fd() { return std::exchange(fd_, -1); }

    // The failure text, empty once the file is in place.
    std::string commit()
    {
        auto ec = std::error_code{};
        std::filesystem::rename(path_, target_, ec);
        if (ec)
            return "could not move rendered file into place '" + target_.string() +
                   "': " + ec.message();
        path_.clear();
        return {};
    }

    void discard()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
        if (path_.empty())
            return;
        auto ec = std::error_code{};
        std::filesystem::remove(path_, ec);
        path_.clear();
    }

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    int lock_ = -1;
};

} // namespace

class offline_io::handle_impl : public io_interface::handle_impl
{
  public:
    // Failures are thrown to the caller of start, step or finish rather than
    // passed to an error function, which the render only logs.
    handle_impl(settings const& s, prepare_fn prepare, process_fn process, frames_t dropped)
      : settings_{ s }
      , prepare_{ std::move(prepare) }
      , process_{ std::move(process) }
      , to_drop_{ dropped }
    {
        // A block size of zero would make every step loop without end.
        if (settings_.buffer_size <= 0)
            throw std::runtime_error{ fmt::format(
              "error while opening file '{}': invalid buffer size {}",
              settings_.device,
              settings_.buffer_size) };
        auto samples = static_cast<std::size_t>(settings_.buffer_size) *
                       static_cast<std::size_t>(std::max(settings_.channels, 0));
        interleaved_.assign(samples, 0.f);
        planar_.assign(samples, 0.f);
        for (int ch = 0; ch < settings_.channels; ++ch)
            channels_.push_back(planar_.data() +
                                static_cast<std::size_t>(ch) * settings_.buffer_size);
        kept_ = channels_;

        auto format = detail::get_sndfile_format(settings_.device, settings_.bit_depth);
        // The finished file could never be moved onto a folder; say so now
        // rather than after the whole render.
        if (std::filesystem::is_directory(settings_.device))
            throw std::runtime_error{ "error while opening file '" + settings_.device +
                                      "': is a directory" };
        // Named as every temporary file is, so that what a killed render
        // leaves goes at the next write beside it.
        try {
            temporary_.emplace(settings_.device);
        } catch (std::exception const& e) {
            throw std::runtime_error{ "error while opening file '" + settings_.device +
                                      "': " + e.what() };
        }
        output_.adopt(temporary_->take_fd());
        auto info = SF_INFO{};
        info.samplerate = settings_.sample_rate;
        info.channels = settings_.channels;
        info.format = format;
        file_ = output_.open(info);
        if (!file_ || sf_error(file_.get()) != SF_ERR_NO_ERROR)
            throw std::runtime_error{ "error while opening file '" + settings_.device +
                                      "': " + detail::sndfile_error_text(file_.get()) };
        detail::configure_writer(file_.get(), format, settings_.compression);
        prepare_(settings_);
    }

    // Without a finish the file is still completed here, but a failure can
    // only be logged; a handle released while an exception unwinds (a
    // cancelled render) leaves no file.
    ~handle_impl() override
    {
        if (finished_)
            return;
        if (std::uncaught_exceptions() > exceptions_at_start_) {
            file_.reset();
            return;
        }
        auto failure = complete();
        if (!failure.empty())
            logging::error("{}", failure);
    }

    bool running() const override { return file_ != nullptr; }

    void close() override
    {
        if (file_)
            sf_write_sync(file_.get());
    }

    void step(frames_t frames) override
    {
        if (!failure_.empty())
            throw std::runtime_error{ failure_ };
        if (finished_)
            throw std::runtime_error{ "error while writing file '" + settings_.device +
                                      "': already finished" };
        auto remaining = static_cast<std::int64_t>(frames);
        auto block = static_cast<std::int64_t>(settings_.buffer_size);
        while (remaining > block) {
            write_block(block, remaining);
            remaining -= block;
        }
        if (remaining > 0)
            write_block(remaining, remaining);
    }

    void finish() override
    {
        if (finished_)
            return;
        auto failure = complete();
        if (!failure.empty())
            throw std::runtime_error{ failure };
    }

  private:
    // A file that lost a block is incomplete: the failure reaches the caller
    // of step, and the file is never moved onto its target.
    void write_block(std::int64_t frames, std::int64_t remaining)
    {
        process_(frames, channels_.data(), nullptr, remaining);
        auto dropped = std::min<std::int64_t>(to_drop_, frames);
        to_drop_ -= dropped;
        frames -= dropped;
        if (frames == 0)
            return;
        for (std::size_t ch = 0; ch < channels_.size(); ++ch)
            kept_[ch] = channels_[ch] + dropped;
        interleave(kept_.data(), interleaved_.data(), frames, settings_.channels);
        auto written = sf_writef_float(file_.get(), interleaved_.data(), frames);
        if (written == frames)
            written_ += frames;
        auto problem = output_.failure();
        if (problem.empty() && sf_error(file_.get()) != SF_ERR_NO_ERROR)
            problem = detail::sndfile_error_text(file_.get());
        if (problem.empty() && written != frames)
            problem = fmt::format("{} of {} frames written", written, frames);
        if (!problem.empty()) {
            failure_ = writing_error(problem);
            throw std::runtime_error{ failure_ };
        }
    }

    std::string writing_error(std::string const& reason) const
    {
        return "error while writing file '" + settings_.device + "': " + reason;
    }

    // Closes the file, reads it back and puts it in place; the text of the
    // failure otherwise, with the temporary file removed and whatever was
    // under the target's name untouched.
    std::string complete()
    {
        finished_ = true;
        auto failure = failure_;
        if (failure.empty())
            failure = close_file();
        if (failure.empty())
            failure = verify();
        if (failure.empty())
            failure = temporary_->commit();
        if (!failure.empty()) {
            file_.reset();
            temporary_->discard();
        }
        failure_ = failure;
        return failure;
    }

    // libsndfile's close reports success even when the codec's final flush
    // failed; the file layer below it knows better.
    std::string close_file()
    {
        sf_write_sync(file_.get());
        auto code = sf_close(file_.release());
        output_.close();
        if (!output_.failure().empty())
            return writing_error(output_.failure());
        if (code != 0)
            return writing_error(sf_error_number(code));
        return {};
    }

    // Headers may state the full frame count whatever the body holds, or no
    // count at all: only decoding to the end tells how much arrived.
    std::string verify()
    {
        auto info = SF_INFO{};
        auto reread = detail::sndfile_ptr{ sf_open(temporary_->path().c_str(), SFM_READ, &info) };
        if (!reread)
            return writing_error("the written file can not be read back: " +
                                 detail::sndfile_error_text(nullptr));
        auto chunk = static_cast<sf_count_t>(settings_.buffer_size);
        std::int64_t decoded = 0;
        for (;;) {
            auto n = sf_readf_float(reread.get(), interleaved_.data(), chunk);
            if (n <= 0)
                break;
            decoded += n;
        }
        if (decoded != written_)
            return writing_error(
              fmt::format("the written file holds {} of {} frames", decoded, written_));
        return {};
    }

    settings settings_;
    prepare_fn prepare_;
    process_fn process_;
    std::vector<float> interleaved_;
    std::vector<float> planar_;
    std::vector<float*> channels_;
    // The channels past the frames still to be dropped.
    std::vector<float*> kept_;
    // Leading frames not yet left out of the file.
    std::int64_t to_drop_;
    std::optional<temporary_file> temporary_;
    detail::sf_vio_file output_;
    detail::sndfile_ptr file_;
    std::int64_t written_ = 0;
    bool finished_ = false;
    // Set once a block is lost or completion failed; the file is then never
    // put in place.
    std::string failure_;
    int exceptions_at_start_ = std::uncaught_exceptions();
};

io_interface::handle offline_io::start(settings const& s,
                                       prepare_fn prepare,
                                       process_fn process,
                                       error_fn)
{
    return handle{ std::make_unique<handle_impl>(
      s, std::move(prepare), std::move(process), dropped_leading_frames_) };
}

} // namespace zan::audio
