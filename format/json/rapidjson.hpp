#pragma once

// cereal's header comes first: it makes every RapidJSON check throw
// cereal::RapidJSONException naming the failed condition, which is how a
// value of the wrong JSON type is reported.
#include <cereal/archives/json.hpp>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
