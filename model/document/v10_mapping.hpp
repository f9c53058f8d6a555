#pragma once

#include "format/convert.hpp"
#include "format/v10/arrangement.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/device_chain.hpp"
#include "model/document/document.hpp"

#include <string>

// The pairs between the model and the version-10 document that are more than
// field by field. Include this header wherever such a conversion is made.
namespace zan::format {

// Saving: paths relative to the location, the current version and build
// stamped, then the records field by field.
template<>
struct converter<v10::document, model::document_t>
{
    static v10::document apply(model::document_t document, model::document_location location);
};

// Loading: the records field by field, paths resolved against the location,
// the references repaired, and the generated timeline and the selection's
// anchors drawn afresh.
template<>
struct converter<model::document_t, v10::document>
{
    static model::document_t apply(v10::document document, model::document_location location);
};

template<>
struct converter<std::string, model::audio_file_path>
{
    template<typename... Args>
    static std::string apply(model::audio_file_path const& path, Args&&...)
    {
        return model::audio_file_path::to_string(path);
    }
};

template<>
struct converter<model::audio_file_path, std::string>
{
    template<typename... Args>
    static model::audio_file_path apply(std::string const& text, Args&&...)
    {
        return model::audio_file_path::from_string(text);
    }
};

// The section sequence is stored as a record around the list.
template<>
struct converter<v5::timeline, persist::flex_vector<model::section_id>>
{
    template<typename... Args>
    static v5::timeline apply(persist::flex_vector<model::section_id> const& ids, Args&&... args)
    {
        return { convert<decltype(v5::timeline::ids)>(ids, args...) };
    }
};

template<>
struct converter<persist::flex_vector<model::section_id>, v5::timeline>
{
    template<typename... Args>
    static persist::flex_vector<model::section_id> apply(v5::timeline const& t, Args&&... args)
    {
        return convert<persist::flex_vector<model::section_id>>(t.ids, args...);
    }
};

// Devices store their parameter map by name.
template<typename Device>
requires std::same_as<Device, model::device::equaliser> ||
  std::same_as<Device, model::device::limiter>
struct converter<v10::device::device_t, Device>
{
    template<typename... Args>
    static v10::device::device_t apply(Device const& device, Args&&... args)
    {
        return { convert<persist::map<std::string, double>>(device.values, args...) };
    }
};

template<typename Device>
requires std::same_as<Device, model::device::equaliser> ||
  std::same_as<Device, model::device::limiter>
struct converter<Device, v10::device::device_t>
{
    template<typename... Args>
    static Device apply(v10::device::device_t const& device, Args&&... args)
    {
        return { convert<decltype(Device::values)>(device.values, args...) };
    }
};

template<>
struct converter<v10::device::chain, model::device::chain>
{
    template<typename... Args>
    static v10::device::chain apply(model::device::chain const& c, Args&&... args)
    {
        return { convert<v10::device::device_t>(c.equaliser, args...),
                 convert<v10::device::device_t>(c.limiter, args...) };
    }
};

template<>
struct converter<model::device::chain, v10::device::chain>
{
    template<typename... Args>
    static model::device::chain apply(v10::device::chain const& c, Args&&... args)
    {
        return { convert<model::device::equaliser>(c.equaliser, args...),
                 convert<model::device::limiter>(c.limiter, args...) };
    }
};

} // namespace zan::format
