#pragma once

#include <cereal/archives/json.hpp>

#include <boost/hana/accessors.hpp>
#include <boost/hana/concept/struct.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/second.hpp>
#include <boost/hana/string.hpp>

#include <sstream>
#include <string>

namespace zan::util {

// A record adapted with BOOST_HANA_ADAPT_STRUCT as one pretty-printed JSON
// object (four-space indentation), its field names as keys in declaration
// order.
template<typename Record>
requires boost::hana::Struct<Record>::value std::string to_json(const Record& record)
{
    std::ostringstream out;
    {
        // The archive closes the object only when it is destroyed.
        cereal::JSONOutputArchive archive{ out };
        boost::hana::for_each(boost::hana::accessors<Record>(), [&](auto field) {
            archive(cereal::make_nvp(boost::hana::to<const char*>(boost::hana::first(field)),
                                     boost::hana::second(field)(record)));
        });
    }
    return out.str();
}

} // namespace zan::util
