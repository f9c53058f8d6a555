// cereal first: it makes RapidJSON's assertions throw.
#include <cereal/archives/json.hpp>

#include "model/app/settings.hpp"

#include "util/read_file.hpp"
#include "util/write_file_atomically.hpp"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

using json_value = rapidjson::Value;

// `where` names the setting, such as ui.zoom, and leads the message. The throw passes through
// load_json, so one bad member rejects the whole file rather than falling back to that field's
// default.
[[noreturn]] void setting_error(std::string_view where, std::string_view problem)
{
    throw std::runtime_error{ fmt::format("{}: {}", where, problem) };
}

void read_setting(const json_value& v, std::string_view where, std::string& out)
{
    if (!v.IsString())
        setting_error(where, "not a string");
    // With its length: a name may hold any byte, NUL included.
    out.assign(v.GetString(), v.GetStringLength());
}

void read_setting(const json_value& v, std::string_view where, bool& out)
{
    if (!v.IsBool())
        setting_error(where, "not true or false");
    out = v.GetBool();
}

void read_setting(const json_value& v, std::string_view where, double& out)
{
    if (!v.IsNumber())
        setting_error(where, "not a number");
    out = v.GetDouble();
}

// Narrowing a double beyond the float range is undefined, and an endless zoom
// could never be written back.
void read_setting(const json_value& v, std::string_view where, float& out)
{
    double wide = 0.0;
    // The double overload does the type check; 1e39 gets past it and is stopped below, as the
    // largest float is about 3.4e38.
    read_setting(v, where, wide);
    if (std::abs(wide) > std::numeric_limits<float>::max())
        setting_error(where, "out of the range of a float");
    out = static_cast<float>(wide);
}

// RapidJSON goes by how the number is written, so 3.0 is refused as well as 2147483648.
void read_setting(const json_value& v, std::string_view where, std::int32_t& out)
{
    if (!v.IsInt())
        setting_error(where, "not a 32-bit integer");
    out = v.GetInt();
}

// Ports are kept as the low 16 bits of any non-negative 32-bit number.
void read_setting(const json_value& v, std::string_view where, std::uint16_t& out)
{
    if (!v.IsUint())
        setting_error(where, "not a non-negative 32-bit integer");
    // 70000 is kept as 4464 (70000 - 65536), while -1 has already failed the check.
    out = static_cast<std::uint16_t>(v.GetUint() & 0xffffu);
}

void read_setting(const json_value& v, std::string_view where, boost::asio::ip::address_v4& out)
{
    std::string text;
    read_setting(v, where, text);
    // Passing an error code keeps Asio from throwing its own exception, so the failure can be
    // reported under the setting's name.
    boost::system::error_code error;
    auto address = boost::asio::ip::make_address_v4(text, error);
    if (error)
        setting_error(where, fmt::format("not a dotted IPv4 address: {}", error.message()));
    out = address;
}

void read_setting(const json_value& v, std::string_view where, persist::set<std::string>& out)
{
    if (!v.IsArray())
        setting_error(where, "not an array");
    // The names gather in a mutable transient and reach `out` only after the loop, so a bad or
    // repeated item leaves `out` as it was.
    auto names = persist::set<std::string>{}.transient();
    for (auto& item : v.GetArray()) {
        std::string name;
        read_setting(item, where, name);
        if (names.find(name))
            throw std::runtime_error{ "duplicate items?" };
        names.insert(std::move(name));
    }
    out = names.persistent();
}

// The member `key` of `object` when there is one; it must be an object.
const json_value* settings_record(const json_value& object, const char* key)
{
    // Null means the record is absent, which both callers take as "keep what is there". The
    // pointer returned goes into the parsed document and is good only as long as that lives.
    auto found = object.FindMember(key);
    if (found == object.MemberEnd())
        return nullptr;
    if (!found->value.IsObject())
        setting_error(key, "not an object");
    return &found->value;
}

// Every field whose member is there, by name; the others keep their value.
template<typename Record>
void read_settings_record(const json_value& object, const char* key, Record& record)
{
    auto* members = settings_record(object, key);
    if (!members)
        return;
    // The field's type picks the read_setting overload. The loop walks the record's fields rather
    // than the file's members, so a member no field is named after is ignored.
    for_each_field(record, [&](std::string_view name, auto& value) {
        auto found = members->FindMember(
          json_value{ name.data(), static_cast<rapidjson::SizeType>(name.size()) });
        if (found != members->MemberEnd())
            read_setting(found->value, fmt::format("{}.{}", key, name), value);
    });
}

// The audio record goes through its own reader, which keeps what is missing.
void read_audio_settings(const std::string& text, const json_value& root, audio::settings& out)
{
    // Checked first because cereal throws when asked to open a node whose name is not there.
    if (!settings_record(root, "audio"))
        return;
    std::istringstream in{ text };
    // cereal reads from a stream and parses the text again for itself; `root` serves only for the
    // check above.
    cereal::JSONInputArchive archive{ in };
    archive.setNextName("audio");
    archive.startNode();
    audio::load(archive, out);
    archive.finishNode();
}

// These overloads mirror the read_setting ones and are picked by field type, so a new type in a
// record needs one of each.
void write_setting(cereal::JSONOutputArchive& archive, const char* name, const std::string& v)
{
    archive(cereal::make_nvp(name, v));
}

void write_setting(cereal::JSONOutputArchive& archive, const char* name, bool v)
{
    archive(cereal::make_nvp(name, v));
}

void write_setting(cereal::JSONOutputArchive& archive, const char* name, std::int32_t v)
{
    archive(cereal::make_nvp(name, v));
}

// Widening changes no port, and the mask in the matching read_setting gives the same number back.
void write_setting(cereal::JSONOutputArchive& archive, const char* name, std::uint16_t v)
{
    archive(cereal::make_nvp(name, static_cast<unsigned>(v)));
}

void write_setting(cereal::JSONOutputArchive& archive, const char* name, double v)
{
    archive(cereal::make_nvp(name, v));
}

// Widened first, so the file holds the float's exact value.
void write_setting(cereal::JSONOutputArchive& archive, const char* name, float v)
{
    write_setting(archive, name, static_cast<double>(v));
}

void write_setting(cereal::JSONOutputArchive& archive,
                   const char* name,
                   const boost::asio::ip::address_v4& v)
{
    write_setting(archive, name, v.to_string());
}

void write_setting(cereal::JSONOutputArchive& archive,
                   const char* name,
                   const persist::set<std::string>& v)
{
    archive.setNextName(name);
    archive.startNode();
    // Without this cereal treats the node as an object: an empty set would come out as {} and the
    // next load would refuse it as not an array.
    archive.makeArray();
    for (auto& item : v)
        archive(item);
    archive.finishNode();
}

template<typename Write>
void write_settings_object(cereal::JSONOutputArchive& archive, const char* name, Write write)
{
    archive.setNextName(name);
    archive.startNode();
    write();
    archive.finishNode();
}

template<typename Record>
void write_settings_record(cereal::JSONOutputArchive& archive,
                           const char* key,
                           const Record& record)
{
    write_settings_object(archive, key, [&] {
        // Field names are literals, so their data ends in a NUL.
        for_each_field(record, [&](std::string_view name, auto& value) {
            write_setting(archive, name.data(), value);
        });
    });
}

// JSON has no form for them; the writer would leave a hole in the file.
void check_finite_setting(double value, std::string_view where)
{
    if (!std::isfinite(value))
        setting_error(where, "a number that is not finite cannot be written");
}

} // namespace

// Starts from a default settings object and lays the file's records over it, so {} loads as all
// defaults, while an empty file is a parse error. Any failure throws, and no partly filled
// settings get out.
template<>
settings load_json<settings>(const fs::path& path)
{
    auto text = util::read_whole_file(path, max_json_file_bytes);
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError())
        throw std::runtime_error{ fmt::format("{} (at offset {})",
                                              rapidjson::GetParseError_En(document.GetParseError()),
                                              document.GetErrorOffset()) };
    // [] and 3 are valid JSON and parse without error, but the member lookups below need an
    // object.
    if (!document.IsObject())
        throw std::runtime_error{ "the settings file does not hold a JSON object" };

    settings result;
    read_audio_settings(text, document, result.audio);
    read_settings_record(document, "ui", result.ui);
    read_settings_record(document, "osc", result.osc);
    read_settings_record(document, "recording", result.recording);
    read_settings_record(document, "optional_features", result.optional_features);
    return result;
}

// The record names written here must match those load_json looks up. A name changed on one side
// only would not fail: the reader would find no such record and keep the defaults.
template<>
void save_json<settings>(const fs::path& path, const settings& value)
{
    // These run before the write begins, so a bad number throws with the file on disk untouched.
    // The fields are listed by hand: a new floating-point field is not checked until it is added
    // here.
    check_finite_setting(value.audio.compression, "audio.compression");
    check_finite_setting(value.ui.zoom, "ui.zoom");
    check_finite_setting(value.recording.user_latency_millis, "recording.user_latency_millis");

    util::write_file_atomically(path, [&](std::ostream& out) {
        // The archive closes the root object when it is destroyed.
        cereal::JSONOutputArchive archive{ out };
        write_settings_object(archive, "audio", [&] { audio::save(archive, value.audio); });
        write_settings_record(archive, "ui", value.ui);
        write_settings_record(archive, "osc", value.osc);
        write_settings_record(archive, "recording", value.recording);
        write_settings_record(archive, "optional_features", value.optional_features);
    });
}

} // namespace zan::model
