#include "audio/audio_file.hpp"

#include "audio/resample.hpp"
#include "audio/sample_ops.hpp"
#include "audio/sndfile_format.hpp"
#include "audio/sndfile_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zan::audio {

namespace {

constexpr sf_count_t chunk_frames = 4096;

// The header's frame count only sizes the first allocation; a header that
// claims an absurd length must not make a valid file fail to load.
std::size_t reserve_hint(sf_count_t frames)
{
    constexpr sf_count_t limit = sf_count_t{ 1 } << 27;
    return static_cast<std::size_t>(std::clamp<sf_count_t>(frames, 0, limit));
}

stereo_buffer decode(SNDFILE* file, const SF_INFO& info, const std::string& name)
{
    // libsndfile itself allows far fewer channels than a read chunk holds
    // samples; the upper bound keeps every read at one frame or more.
    if (!file || info.channels < 1 || info.channels > chunk_frames)
        throw std::runtime_error{ "error while loading file '" + name +
                                  "': bad number of channels" };

    auto scratch = std::array<float, chunk_frames>{};
    auto left = std::vector<float>{};
    auto right = std::vector<float>{};
    left.reserve(reserve_hint(info.frames));
    if (info.channels == 1) {
        for (;;) {
            auto got = sf_readf_float(file, scratch.data(), chunk_frames);
            left.insert(left.end(), scratch.data(), scratch.data() + std::max<sf_count_t>(got, 0));
            if (got < chunk_frames)
                break;
        }
    } else {
        right.reserve(reserve_hint(info.frames));
        auto channels = static_cast<sf_count_t>(info.channels);
        auto per_read = chunk_frames / channels;
        for (;;) {
            auto got = sf_readf_float(file, scratch.data(), per_read);
            for (sf_count_t f = 0; f < got; ++f) {
                left.push_back(scratch[static_cast<std::size_t>(f * channels)]);
                right.push_back(scratch[static_cast<std::size_t>(f * channels + 1)]);
            }
            if (got < per_read)
                break;
        }
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw std::runtime_error{ "error while reading file '" + name +
                                  "': " + detail::sndfile_error_text(file) };

    auto l = buffer{ persist::array<float>{ std::move(left) }, info.samplerate };
    if (info.channels == 1)
        return stereo_buffer{ l, l };
    return stereo_buffer{ l, buffer{ persist::array<float>{ std::move(right) }, info.samplerate } };
}

void write_all(SNDFILE* file, const stereo_buffer& in, bool mono)
{
    auto frames = static_cast<sf_count_t>(
      mono ? in.left.samples.size() : std::min(in.left.samples.size(), in.right.samples.size()));
    auto scratch = std::vector<float>(mono ? 0 : 2 * chunk_frames);
    for (sf_count_t at = 0; at < frames; at += chunk_frames) {
        auto n = std::min(chunk_frames, frames - at);
        sf_count_t written = 0;
        if (mono) {
            written = sf_writef_float(file, in.left.samples.data() + at, n);
        } else {
            const float* sides[] = { in.left.samples.data() + at, in.right.samples.data() + at };
            interleave(sides, scratch.data(), n, 2);
            written = sf_writef_float(file, scratch.data(), n);
        }
        if (written < n)
            throw std::runtime_error{ "internal error while writing audio" };
    }
}

// Opens a file for reading. Opened without blocking and checked before
// libsndfile reads: a FIFO would block the opening worker until some writer
// came (and with it the application's exit), a device such as /dev/zero never
// ends, and a folder is no file. A path that does not open at all fails as
// libsndfile reports it, later.
detail::sndfile_ptr open_for_reading(const std::string& path, SF_INFO& info)
{
    auto const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file moved or deleted is the common case; say so rather than
        // blame its channels.
        if (auto error = std::error_code{}; !std::filesystem::exists(path, error) && !error)
            throw std::runtime_error{ "error while loading file '" + path + "': file not found" };
        return detail::sndfile_ptr{ sf_open(path.c_str(), SFM_READ, &info) };
    }
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error{ "error while loading file '" + path + "': not a regular file" };
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // libsndfile closes the descriptor with the handle, also when it fails.
    return detail::sndfile_ptr{ sf_open_fd(fd, SFM_READ, &info, SF_TRUE) };
}

} // namespace

stereo_buffer load_file(const std::string& path)
{
    auto info = SF_INFO{};
    auto file = open_for_reading(path, info);
    return decode(file.get(), info, path);
}

double file_seconds(const std::string& path)
{
    auto info = SF_INFO{};
    auto file = open_for_reading(path, info);
    if (!file)
        throw std::runtime_error{ "error while loading file '" + path +
                                  "': " + detail::sndfile_error_text(nullptr) };
    if (info.samplerate <= 0 || info.channels < 1)
        throw std::runtime_error{ "error while loading file '" + path + "': bad header" };
    // A stream whose header leaves its length open is counted by decoding it.
    if (info.frames == SF_COUNT_MAX) {
        auto decoded = decode(file.get(), info, path);
        return static_cast<double>(decoded.left.samples.size()) / info.samplerate;
    }
    return static_cast<double>(std::max<sf_count_t>(info.frames, 0)) / info.samplerate;
}

stereo_buffer load_file_from_content(const std::string& content)
{
    auto reader = detail::sf_vio_reader{ content };
    auto info = SF_INFO{};
    auto file = reader.open(info);
    auto result = decode(file.get(), info, "<content>");
    reader.throw_if_failed();
    return result;
}

std::string save_file_content(const stereo_buffer& buffer, const settings& output)
{
    auto in = resample(buffer, output.sample_rate);
    auto format = detail::get_sndfile_format(output.device, output.bit_depth);
    auto mono = in.shares_samples();

    auto writer = detail::sf_vio_writer{};
    auto info = SF_INFO{};
    info.samplerate = in.left.sample_rate;
    info.channels = mono ? 1 : 2;
    info.format = format;
    auto file = writer.open(info);
    writer.throw_if_failed();
    if (!file || sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw std::runtime_error{ "error while vio for write: " +
                                  detail::sndfile_error_text(file.get()) };

    detail::configure_writer(file.get(), format, output.compression);
    write_all(file.get(), in, mono);
    writer.throw_if_failed();
    // Closing lets libsndfile finish the header through seeks on the output.
    if (sf_close(file.release()) != 0)
        throw std::runtime_error{ "internal error while writing audio" };
    writer.throw_if_failed();
    return writer.take();
}

persist::array<float> make_array(const float* data, std::size_t frames, std::size_t stride)
{
    auto out = std::vector<float>(frames);
    for (std::size_t f = 0; f < frames; ++f)
        out[f] = data[f * stride];
    return persist::array<float>{ std::move(out) };
}

} // namespace zan::audio
