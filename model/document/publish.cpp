#include "model/document/publish.hpp"

#include "format/json/parse.hpp"

#include <fmt/format.h>

#include <regex>
#include <stdexcept>

namespace zan::model {

namespace {

rapidjson::Value const& member(rapidjson::Value const& object, char const* name)
{
    if (!object.IsObject())
        throw std::runtime_error{ fmt::format("JSON reply: \"{}\" is not inside an object", name) };
    auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        throw std::runtime_error{ fmt::format("JSON reply: no member \"{}\"", name) };
    return found->value;
}

std::string string_member(rapidjson::Value const& object, char const* name)
{
    auto const& value = member(object, name);
    if (!value.IsString())
        throw std::runtime_error{ fmt::format("JSON reply: \"{}\" is not a string", name) };
    return { value.GetString(), value.GetStringLength() };
}

std::uint32_t id_member(rapidjson::Value const& object, char const* name)
{
    auto const& value = member(object, name);
    if (!value.IsUint())
        throw std::runtime_error{ fmt::format("JSON reply: \"{}\" is not an unsigned 32-bit number",
                                              name) };
    return value.GetUint();
}

// The reply's payload on `success`, else its error named by the type.
template<typename Payload, typename Error, typename ReadPayload>
std::variant<Payload, Error> read_reply(std::string_view body,
                                        std::string_view success,
                                        ReadPayload read_payload)
{
    // Bounded in depth and size, since the text comes from the network.
    auto const reply = format::json::parse(body);
    auto const type = string_member(reply, "response_type");
    if (type == success)
        return read_payload(member(reply, "payload"));
    using error_type = decltype(Error{}.error);
    auto const error = util::to_enum<error_type>(type);
    return Error{ error, string_member(reply, "error") };
}

} // namespace

upload_start_response read_upload_start_response(std::string_view body)
{
    return read_reply<upload_start_response_payload, upload_start_response_error>(
      body, "success_start", [](rapidjson::Value const& payload) {
          return upload_start_response_payload{ id_member(payload, "id"),
                                                string_member(payload, "url") };
      });
}

upload_finish_response read_upload_finish_response(std::string_view body)
{
    return read_reply<upload_finish_response_payload, upload_finish_response_error>(
      body, "success_finish", [](rapidjson::Value const& payload) {
          return upload_finish_response_payload{ id_member(payload, "id"),
                                                 string_member(payload, "name"),
                                                 string_member(payload, "share_url") };
      });
}

upload_location parse_upload_url(std::string const& url)
{
    // The matcher walks the text breadth first (a libstdc++ option): the
    // default depth-first walk recurses once per character and overflows a
    // coroutine's stack on a URL of a few hundred characters.
    static const std::regex pattern{ R"((https?:[/][/])([^:^/]*)(:\d*)?(.*)?)",
                                     std::regex::ECMAScript | std::regex::icase |
                                       std::regex_constants::__polynomial };
    std::smatch match;
    if (!std::regex_match(url, match, pattern))
        throw std::runtime_error{ "invalid server URL" };
    // User information ("user:password@host") would split at its colon into
    // a wrong host and a target holding the password; such a URL names its
    // host nowhere the upload could safely go.
    auto const after_scheme = url.substr(match[1].length());
    if (after_scheme.substr(0, after_scheme.find_first_of("/?#")).find('@') != std::string::npos)
        throw std::runtime_error{ "invalid server URL" };
    return { match[2].str(), match[4].str() };
}

} // namespace zan::model
