#include <cereal/archives/json.hpp>

#include "audio/settings.hpp"

#include <sstream>

namespace zan::audio {

namespace {

// A key that is absent keeps the value it had; a key of the wrong type still
// fails, as rapidjson reports it through its own exception type.
template<class T>
void load_optional(cereal::JSONInputArchive& ar, char const* name, T& value)
{
    try {
        ar(cereal::make_nvp(name, value));
    } catch (cereal::RapidJSONException const&) {
        throw;
    } catch (cereal::Exception const&) {
    }
}

} // namespace

void save(cereal::JSONOutputArchive& ar, settings const& s)
{
    ar(cereal::make_nvp("device", s.device),
       cereal::make_nvp("channels", s.channels),
       cereal::make_nvp("sample_rate", s.sample_rate),
       cereal::make_nvp("buffer_size", s.buffer_size.value),
       cereal::make_nvp("resampling", to_string(s.resampling)),
       cereal::make_nvp("bit_depth", s.bit_depth),
       cereal::make_nvp("compression", s.compression),
       cereal::make_nvp("input_device", s.input_device),
       cereal::make_nvp("in_channels", s.in_channels),
       cereal::make_nvp("system_latency", s.system_latency.value));
}

void load(cereal::JSONInputArchive& ar, settings& s)
{
    auto result = s;
    load_optional(ar, "device", result.device);
    load_optional(ar, "channels", result.channels);
    load_optional(ar, "sample_rate", result.sample_rate);
    load_optional(ar, "buffer_size", result.buffer_size.value);
    auto resampling = to_string(result.resampling);
    load_optional(ar, "resampling", resampling);
    result.resampling = to_enum<resampling_type>(resampling);
    load_optional(ar, "bit_depth", result.bit_depth);
    load_optional(ar, "compression", result.compression);
    load_optional(ar, "input_device", result.input_device);
    load_optional(ar, "in_channels", result.in_channels);
    load_optional(ar, "system_latency", result.system_latency.value);
    s = std::move(result);
}

std::string to_json(settings const& s)
{
    std::ostringstream os;
    {
        // Saving straight into the archive's root makes the record itself the
        // whole document.
        cereal::JSONOutputArchive ar{ os };
        save(ar, s);
    }
    return os.str();
}

settings settings_from_json(std::string const& text)
{
    std::istringstream is{ text };
    cereal::JSONInputArchive ar{ is };
    settings s;
    load(ar, s);
    return s;
}

} // namespace zan::audio
