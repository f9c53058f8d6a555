#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/setter.hpp"
#include "lib/persist/map.hpp"
#include "qml/boundary.hpp"
#include "qml/device_base.hpp"
#include "util/enum_names.hpp"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zan::qml {

// A device over one parameter table: Params names the ids (through its
// enumeration's name table) and holds the table; SetAction sets one value.
template<typename Params, typename SetAction>
class DeviceImpl : public DeviceBase
{
  public:
    using id_type = typename Params::id_type;
    using values_type = persist::map<id_type, double>;

    DeviceImpl(flux::context<SetAction> context, flux::reader<values_type> values)
      : context_{ std::move(context) }
      , values_{ std::move(values) }
    {
    }

    // From a context of the device's own actions and a reader of the device,
    // as the equaliser and the limiter are built.
    template<typename DeviceAction, typename Device>
    requires(!std::is_same_v<Device, values_type>)
      DeviceImpl(flux::context<DeviceAction> context, flux::reader<Device> device)
      : DeviceImpl{ flux::context<SetAction>{ context }, device[&Device::values] }
    {
    }

    QStringList parameters() const override
    {
        QStringList names;
        for (auto const& n : util::enum_names<id_type>::names)
            names.push_back(QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size())));
        return names;
    }

    DeviceParameter* parameter(QString name) override
    {
        return guarded("parameter", static_cast<DeviceParameter*>(nullptr), [&] {
            auto const id = util::to_enum<id_type>(name.toStdString());
            auto const* properties = Params::parameters.find(id);
            if (!properties)
                throw std::logic_error{ "no table entry" };
            auto const fallback = properties->default_value;
            auto stored = values_.map([id, fallback](values_type const& values) {
                auto const* v = values.find(id);
                return v ? *v : fallback;
            });
            auto context = context_;
            auto value = flux::write_through(stored, [context, id](double v) {
                context.dispatch(SetAction{ id, v });
            });
            return new DeviceParameter{ std::move(name), *properties, std::move(value) };
        });
    }

  private:
    flux::context<SetAction> context_;
    flux::reader<values_type> values_;
};

} // namespace zan::qml
