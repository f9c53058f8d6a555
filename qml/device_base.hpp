#pragma once

#include "qml/device_parameter.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

namespace zan::qml {

// A master device as the interface sees it: the names of its parameters and
// one new parameter object per request.
class DeviceBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList parameters READ parameters CONSTANT)

  public:
    using QObject::QObject;

    virtual QStringList parameters() const = 0;
    // Null, with an error logged, for a name the device does not have.
    Q_INVOKABLE virtual zan::qml::DeviceParameter* parameter(QString name) = 0;
};

} // namespace zan::qml
