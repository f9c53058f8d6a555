#pragma once

#include "util/enum_names.hpp"

#include <boost/hana/adapt_struct.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// What publishing sends to the service and reads from its replies.
namespace zan::model {

struct upload_start_request
{
    std::string name;
    std::string original_file_name;
    std::uint32_t author = 0;
    std::uint64_t size = 0;
};

struct upload_finish_request
{
    std::uint32_t file_id = 0;
    std::string name;
    std::uint64_t size = 0;
};

enum class upload_start_error
{
    authentication_failed,
    not_authenticated,
    error_size_required,
    error_original_file_name_required,
    error_author_required,
    error_name_required,
};

enum class upload_finish_error
{
    error_file_id_required,
    error_name_required,
    error_size_required,
};

} // namespace zan::model

BOOST_HANA_ADAPT_STRUCT(zan::model::upload_start_request, name, original_file_name, author, size);
BOOST_HANA_ADAPT_STRUCT(zan::model::upload_finish_request, file_id, name, size);

template<>
struct zan::util::enum_names<zan::model::upload_start_error>
{
    static constexpr std::array<std::string_view, 6> names{
        "authentication_failed", "not_authenticated",
        "error_size_required",   "error_original_file_name_required",
        "error_author_required", "error_name_required"
    };
};

template<>
struct zan::util::enum_names<zan::model::upload_finish_error>
{
    static constexpr std::array<std::string_view, 3> names{ "error_file_id_required",
                                                            "error_name_required",
                                                            "error_size_required" };
};

namespace zan::model {

struct upload_start_response_payload
{
    std::uint32_t id = 0;
    // Presigned: its query carries the signature, so it is never logged.
    std::string url;
};
struct upload_start_response_error
{
    upload_start_error error{};
    std::string text;
};
using upload_start_response =
  std::variant<upload_start_response_payload, upload_start_response_error>;

struct upload_finish_response_payload
{
    std::uint32_t id = 0;
    std::string name;
    std::string share_url;
};
struct upload_finish_response_error
{
    upload_finish_error error{};
    std::string text;
};
using upload_finish_response =
  std::variant<upload_finish_response_payload, upload_finish_response_error>;

// Read a reply body, one JSON object whose members are found by name:
// "response_type", then "payload" on success or "error" otherwise. Throw
// std::runtime_error for text that is not such an object, for a missing or
// mistyped member, and "unknown enum name" for a type that is neither the
// success value nor an error name of the call.
upload_start_response read_upload_start_response(std::string_view body);
upload_finish_response read_upload_finish_response(std::string_view body);

// Where a presigned upload URL points: its host and the rest after the host
// and optional port, query included, unchanged (empty when absent). Throws
// std::runtime_error("invalid server URL") unless the URL is a web address
// (either scheme, any case) without user information.
struct upload_location
{
    std::string host;
    std::string target;
};
upload_location parse_upload_url(std::string const& url);

} // namespace zan::model
