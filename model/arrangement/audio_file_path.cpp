/*
 * Converts audio file locations between their text form and the three alternatives of the variant,
 * and hashes them for use as keys. Parsing decides by prefix alone and does not look at the disk,
 * and writing visits the alternative held. The hash is built on the written text, so a change to
 * the text form changes the hashes too.
 */
#include "model/arrangement/audio_file_path.hpp"

#include <filesystem>
#include <system_error>

namespace zan::model {

namespace {

constexpr std::string_view http_prefix = "http://";
constexpr std::string_view https_prefix = "https://";

struct last_component
{
    std::string operator()(const local_file_path& p) const { return filename(p.path); }
    std::string operator()(const bundled_file_path& p) const { return filename(p.inner_path); }
    std::string operator()(const url_file_path& p) const { return p.url; }

    // "/samples/kick.wav" gives "kick.wav"; a path ending in a slash gives an empty string.
    static std::string filename(const std::string& path)
    {
        return std::filesystem::path{ path }.filename().string();
    }
};

} // namespace

bool bundled_file_path::is_valid(std::string_view text)
{
    return text.starts_with(prefix);
}

// "bundle:kit.zip:drums/kick.wav" gives the bundle "kit.zip" and the entry "drums/kick.wav".
bundled_file_path bundled_file_path::from_string(std::string_view text)
{
    auto at = text.find(prefix);
    if (at == std::string_view::npos) {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(std::filesystem::path{ text }, ec);
        // With the error code overload a failing lookup of the working directory does not throw;
        // the text is then kept as given.
        return { {}, ec ? std::string{ text } : absolute.string() };
    }
    // The prefix is cut out wherever it stands, and text before it is joined to what follows.
    std::string rest{ text.substr(0, at) };
    rest += text.substr(at + prefix.size());
    auto colon = rest.find(separator);
    // With no colon left, the same text serves as bundle and as entry.
    if (colon == std::string::npos)
        return { rest, rest };
    // Later colons stay in the entry: "kit.zip:a:b.wav" splits into "kit.zip" and "a:b.wav".
    return { rest.substr(0, colon), rest.substr(colon + separator.size()) };
}

// Both colons are written even for an empty bundle path, so "bundle::kick.wav" reads back as an
// empty bundle and the entry "kick.wav".
std::string bundled_file_path::to_string() const
{
    std::string out{ prefix };
    out += bundle_path;
    out += separator;
    out += inner_path;
    return out;
}

bool url_file_path::is_valid(std::string_view text)
{
    return text.starts_with(http_prefix) || text.starts_with(https_prefix);
}

audio_file_path audio_file_path::from_string(std::string_view text)
{
    // The prefixes exclude one another, so the order of the tests does not matter. The bundle
    // parser is reached only with its prefix in front, which leaves its absolute-path branch to
    // direct callers.
    if (url_file_path::is_valid(text))
        return url_file_path{ std::string{ text } };
    if (bundled_file_path::is_valid(text))
        return bundled_file_path::from_string(text);
    return local_file_path{ std::string{ text } };
}

std::string audio_file_path::to_string(const audio_file_path& path)
{
    return std::visit(
      [](const auto& p) -> std::string {
          using T = std::decay_t<decltype(p)>;
          // The last branch takes whatever is left, so a new alternative without a `url` member
          // stops the build here.
          if constexpr (std::is_same_v<T, local_file_path>)
              return p.path;
          else if constexpr (std::is_same_v<T, bundled_file_path>)
              return p.to_string();
          else
              return p.url;
      },
      path.as_variant());
}

std::string audio_file_path::get_display_string() const
{
    return to_string(*this);
}

std::string audio_file_path::get_filename() const
{
    return std::visit(last_component{}, as_variant());
}

} // namespace zan::model

std::size_t std::hash<zan::model::audio_file_path>::operator()(
  const zan::model::audio_file_path& path) const
{
    // The text form under the alternative's index, hashed by the standard
    // library's own rule for variants.
    using keyed = std::variant<std::string, std::string, std::string>;
    auto text = zan::model::audio_file_path::to_string(path);
    keyed key;
    // The three alternatives of the key share one type, so they can be told apart by index only,
    // hence emplace by number. Equal paths have equal index and text and therefore equal hashes,
    // as unordered containers require.
    switch (path.index()) {
        case 0:
            key.emplace<0>(std::move(text));
            break;
        case 1:
            key.emplace<1>(std::move(text));
            break;
        default:
            key.emplace<2>(std::move(text));
            break;
    }
    return std::hash<keyed>{}(key);
}
