#pragma once

#include <string>

namespace zan::audio::detail {

// The libsndfile format (major format | subtype) written for a file name or a
// bare extension such as ".wav". Throws "unknown extension: <ext>" or
// "invalid bit depth: <n>" before anything is created. Any thread.
int get_sndfile_format(const std::string& path, int bit_depth);

// True for the lossy formats above (Ogg Vorbis, Ogg Opus, MP3), which take a
// variable bit rate and a compression level instead of a bit depth.
bool is_lossy_sndfile_format(int format);

} // namespace zan::audio::detail
