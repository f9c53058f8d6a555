#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Test fixtures made at test time: tones written through libsndfile into a
// temporary folder that is removed afterwards.
namespace zan::test {

class temp_folder
{
  public:
    temp_folder()
    {
        auto device = std::random_device{};
        path_ = std::filesystem::temp_directory_path() /
                ("zan-test-" + std::to_string(device()) + "-" + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder()
    {
        auto ec = std::error_code{};
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Names of the entries in the folder.
    std::vector<std::string> entries() const
    {
        auto names = std::vector<std::string>{};
        for (auto& e : std::filesystem::directory_iterator{ path_ })
            names.push_back(e.path().filename().string());
        return names;
    }

  private:
    std::filesystem::path path_;
};

// A sine of `hz` per channel, channel k at amplitude 0.5 / (k + 1), frame-interleaved.
inline std::vector<float> tone(long frames, int channels, int rate, double hz = 440.0)
{
    auto out = std::vector<float>(static_cast<std::size_t>(frames * channels));
    for (long f = 0; f < frames; ++f)
        for (int ch = 0; ch < channels; ++ch)
            out[static_cast<std::size_t>(f * channels + ch)] =
              static_cast<float>(0.5 / (ch + 1) * std::sin(2.0 * std::numbers::pi * hz * f / rate));
    return out;
}

// Writes interleaved samples to a file in the given libsndfile format.
inline void write_sound(const std::string& path,
                        const std::vector<float>& samples,
                        int channels,
                        int rate,
                        int format)
{
    auto info = SF_INFO{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    auto file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error{ std::string{ "fixture: " } + sf_strerror(nullptr) };
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
}

inline std::string read_bytes(const std::string& path)
{
    auto in = std::ifstream{ path, std::ios::binary };
    auto s = std::ostringstream{};
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    auto out = std::ofstream{ path, std::ios::binary };
    out << bytes;
}

// The text of the E (by default std::runtime_error) that fn throws, or "no error".
template<class E = std::runtime_error, class F>
std::string error_of(F&& fn)
{
    try {
        fn();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

// Channels and frames of a file as libsndfile sees them.
inline SF_INFO probe(const std::string& path)
{
    auto info = SF_INFO{};
    if (auto file = sf_open(path.c_str(), SFM_READ, &info))
        sf_close(file);
    return info;
}

} // namespace zan::test
