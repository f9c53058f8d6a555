/*
 * Checks the mapping from a path's extension and a bit depth to a libsndfile format code, the
 * errors for pairs it does not know, and the test for lossy codes. It works on strings and numbers
 * alone and opens no sound file.
 */
#include "audio/sndfile_format.hpp"

#include "tests/audio/sound_fixtures.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <stdexcept>
#include <string>

using zan::audio::detail::get_sndfile_format;
using zan::audio::detail::is_lossy_sndfile_format;

namespace {

// Hides the value returned for a good path, as the tests that use this care about the message
// alone.
std::string error_of(const std::string& path, int bits)
{
    return zan::test::error_of([&] { get_sndfile_format(path, bits); });
}

} // namespace

TEST(sndfile_format, extension_selects_format_whatever_its_case)
{
    struct row
    {
        std::string path;
        int bits;
        int format;
    };
    // The path may be a bare extension or contain several dots, of which the last one counts. The
    // lossy rows carry depths such as 28, 0 and 7 to show that the depth is ignored there, while
    // .caf and .alac map it to an ALAC variant.
    const row rows[] = {
        { ".wav", 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "take.WAV", 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "/out/mix.Wav", 32, SF_FORMAT_WAV | SF_FORMAT_PCM_32 },
        { "song.aiff", 16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
        { "song.FLAC", 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "a.b.caf", 20, SF_FORMAT_CAF | SF_FORMAT_ALAC_20 },
        { ".alac", 32, SF_FORMAT_CAF | SF_FORMAT_ALAC_32 },
        { "x.OGG", 28, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "x.opus", 0, SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "x.Mp3", 7, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };
    for (auto& r : rows)
        EXPECT_EQ(get_sndfile_format(r.path, r.bits), r.format) << r.path << " " << r.bits;
}

TEST(sndfile_format, rejects_unknown_extensions_and_bit_depths)
{
    EXPECT_EQ(error_of("song.aif", 16), "unknown extension: .aif");
    // The message gives the extension in lower case, whatever the path had.
    EXPECT_EQ(error_of("/out/SONG.TXT", 16), "unknown extension: .txt");
    EXPECT_EQ(error_of("noextension", 16), "unknown extension: ");
    EXPECT_EQ(error_of("x.caf", 28), "invalid bit depth: 28");
    EXPECT_EQ(error_of("x.wav", 20), "invalid bit depth: 20");
    EXPECT_EQ(error_of("x.flac", 8), "invalid bit depth: 8");
}

TEST(sndfile_format, only_vorbis_opus_and_mp3_are_lossy)
{
    EXPECT_TRUE(is_lossy_sndfile_format(get_sndfile_format(".ogg", 16)));
    EXPECT_TRUE(is_lossy_sndfile_format(get_sndfile_format(".opus", 16)));
    EXPECT_TRUE(is_lossy_sndfile_format(get_sndfile_format(".mp3", 16)));
    for (auto ext : { ".wav", ".aiff", ".flac", ".caf" })
        EXPECT_FALSE(is_lossy_sndfile_format(get_sndfile_format(ext, 16))) << ext;
    // Ogg can also hold FLAC, so the container alone does not make a format lossy; nor does the
    // Vorbis code without a container.
    EXPECT_FALSE(is_lossy_sndfile_format(SF_FORMAT_OGG | SF_FORMAT_FLAC));
    EXPECT_FALSE(is_lossy_sndfile_format(SF_FORMAT_VORBIS));
}
