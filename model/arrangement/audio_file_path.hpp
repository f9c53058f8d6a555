#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace zan::model {

// A file on disk, kept as given.
struct local_file_path
{
    std::string path;

    friend bool operator==(const local_file_path&, const local_file_path&) = default;
};

// An entry inside a bundle (a zip archive), written "bundle:<bundle>:<entry>".
struct bundled_file_path
{
    std::string bundle_path;
    std::string inner_path;

    static constexpr std::string_view prefix = "bundle:";
    static constexpr std::string_view separator = ":";

    // Splits at the first colon after the prefix; without the prefix the
    // whole text is the entry, made absolute against the working directory.
    static bundled_file_path from_string(std::string_view text);
    static bool is_valid(std::string_view text);

    std::string to_string() const;

    friend bool operator==(const bundled_file_path&, const bundled_file_path&) = default;
};

// A web address beginning with "http://" or "https://".
struct url_file_path
{
    std::string url;

    static bool is_valid(std::string_view text);

    friend bool operator==(const url_file_path&, const url_file_path&) = default;
};

// Where an audio file of the arrangement lives.
struct audio_file_path : std::variant<local_file_path, bundled_file_path, url_file_path>
{
    using variant::variant;

    // Never fails: a text that is neither a URL nor a bundle entry is a local path.
    static audio_file_path from_string(std::string_view text);
    static std::string to_string(const audio_file_path& path);

    // The text shown to the user.
    std::string get_display_string() const;
    // The last path component (the whole address for a URL).
    std::string get_filename() const;

    const variant& as_variant() const { return *this; }

    friend bool operator==(const audio_file_path& a, const audio_file_path& b)
    {
        return a.as_variant() == b.as_variant();
    }
};

} // namespace zan::model

template<>
struct std::hash<zan::model::audio_file_path>
{
    std::size_t operator()(const zan::model::audio_file_path& path) const;
};
