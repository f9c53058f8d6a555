/*
 * Turns a file name and a bit depth into the format number libsndfile takes. The lower-cased
 * extension picks a row of a constant table, and that row either carries one fixed subtype or
 * lists the depths it accepts. An unlisted extension or depth throws, and a separate test
 * recognises the lossy results.
 */
#include "audio/sndfile_format.hpp"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

namespace zan::audio::detail {

namespace {

struct depth_subtype
{
    int bits;
    int subtype;
};

// An empty list of depths means the format ignores the bit depth.
struct format_entry
{
    std::string_view extension;
    int major;
    // Read only when depths is empty; the rows that list depths leave it 0.
    int fixed_subtype;
    std::span<const depth_subtype> depths;
};

constexpr depth_subtype pcm_depths[] = { { 16, SF_FORMAT_PCM_16 },
                                         { 24, SF_FORMAT_PCM_24 },
                                         { 32, SF_FORMAT_PCM_32 } };
constexpr depth_subtype alac_depths[] = { { 16, SF_FORMAT_ALAC_16 },
                                          { 20, SF_FORMAT_ALAC_20 },
                                          { 24, SF_FORMAT_ALAC_24 },
                                          { 32, SF_FORMAT_ALAC_32 } };

// Container and codec are separate: .ogg and .opus share one major format, and .alac gives the
// same CAF file as .caf.
const std::array<format_entry, 8> format_table = { {
  { ".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, {} },
  { ".opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, {} },
  { ".mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, {} },
  { ".alac", SF_FORMAT_CAF, 0, alac_depths },
  { ".caf", SF_FORMAT_CAF, 0, alac_depths },
  { ".wav", SF_FORMAT_WAV, 0, pcm_depths },
  { ".aiff", SF_FORMAT_AIFF, 0, pcm_depths },
  { ".flac", SF_FORMAT_FLAC, 0, pcm_depths },
} };

std::string lower_extension(const std::string& path)
{
    // A bare ".wav" would otherwise count as a hidden file without extension.
    auto name = std::filesystem::path{ path.starts_with(".") ? "x" + path : path };
    auto ext = name.extension().string();
    // tolower is undefined for negative values, so bytes above 127 have to arrive as unsigned
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return ext;
}

} // namespace

int get_sndfile_format(const std::string& path, int bit_depth)
{
    auto ext = lower_extension(path);
    auto entry = std::find_if(format_table.begin(), format_table.end(), [&](const format_entry& e) {
        return e.extension == ext;
    });
    if (entry == format_table.end())
        throw std::runtime_error{ "unknown extension: " + ext };
    // bit_depth is not looked at on this path, so even 0 passes for .mp3.
    if (entry->depths.empty())
        return entry->major | entry->fixed_subtype;
    // Exact match, no rounding: 20 is found for .caf but throws for .wav.
    for (auto& d : entry->depths)
        if (d.bits == bit_depth)
            return entry->major | d.subtype;
    throw std::runtime_error{ "invalid bit depth: " + std::to_string(bit_depth) };
}

bool is_lossy_sndfile_format(int format)
{
    // Whole values are compared, so an extra bit such as an endianness flag would turn the answer
    // to false.
    return format == (SF_FORMAT_OGG | SF_FORMAT_VORBIS) ||
           format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ||
           format == (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

} // namespace zan::audio::detail
