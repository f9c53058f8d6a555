/*
 * Carries a major, minor and patch number to QML as a value whose properties are constant and so
 * have no change signal; a default one is 0.0.0, and two are equal when all three numbers are.
 */
#pragma once

#include <QMetaType>
#include <QObject>

namespace zan::qml {

// A document format version as the interface reads it: a copy.
class Version
{
    Q_GADGET
    Q_PROPERTY(int major READ major CONSTANT)
    Q_PROPERTY(int minor READ minor CONSTANT)
    Q_PROPERTY(int patch READ patch CONSTANT)

  public:
    Version() = default;
    Version(int major, int minor, int patch)
      : major_{ major }
      , minor_{ minor }
      , patch_{ patch }
    {
    }

    int major() const { return major_; }
    int minor() const { return minor_; }
    int patch() const { return patch_; }

    friend bool operator==(Version const&, Version const&) = default;

  private:
    int major_ = 0;
    int minor_ = 0;
    int patch_ = 0;
};

} // namespace zan::qml

Q_DECLARE_METATYPE(zan::qml::Version)
