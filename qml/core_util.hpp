#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace zan::qml {

// The singleton `CoreUtil`: the gain taper of the faders and a colour's text,
// for QML. No state; one instance serves every engine.
class CoreUtil : public QObject
{
    Q_OBJECT

  public:
    explicit CoreUtil(QObject* parent = nullptr);

    Q_INVOKABLE double convertSliderToGain(double v);
    Q_INVOKABLE double convertSliderToDb(double v);
    Q_INVOKABLE double convertGainToSlider(double v);
    // "#rrggbb" in lower case; alpha is dropped.
    Q_INVOKABLE QString colorName(QColor v);
};

} // namespace zan::qml
