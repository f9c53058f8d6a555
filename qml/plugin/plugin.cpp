#include "qml/registration.hpp"

#include <QQmlExtensionPlugin>

namespace zan::qml {

// The core plugin: registers the types of "Zan.Core" when an engine first
// imports the module, and holds no state.
class Plugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

  public:
    void registerTypes(const char* uri) override { register_types(uri); }
};

} // namespace zan::qml

#include "plugin.moc"
