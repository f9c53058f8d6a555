#include "qml/registration.hpp"

#include <QQmlExtensionPlugin>

namespace zan::qml {

#ifdef ZAN_PLUGIN_ONSETS
void install_plugin_onset_detector();
#endif

// The core plugin: registers the types of "Zan.Core" when an engine first
// imports the module, and holds no state.
class Plugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

  public:
    void registerTypes(const char* uri) override
    {
        register_types(uri);
#ifdef ZAN_PLUGIN_ONSETS
        install_plugin_onset_detector();
#endif
    }
};

} // namespace zan::qml

#include "plugin.moc"
