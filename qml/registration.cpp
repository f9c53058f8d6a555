/*
 * Tells Qt's metatype system and the QML engine which C++ types exist and how far QML may use
 * them. One call registers, in turn, the value and pointer types that travel through properties
 * and signals, two singletons, the types a QML file may create and the types it may only name. No
 * object is constructed during that call: the engine creates the declarable ones as QML asks for
 * them, and runs a singleton's callback when it first needs the object.
 */
#include "qml/registration.hpp"

#include "qml/arrangement_object.hpp"
#include "qml/audio_data.hpp"
#include "qml/audio_file_object.hpp"
#include "qml/audio_files.hpp"
#include "qml/bool_value.hpp"
#include "qml/clipboard_object.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/const_bool_value.hpp"
#include "qml/core_util.hpp"
#include "qml/device_base.hpp"
#include "qml/device_parameter.hpp"
#include "qml/document_flow.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"
#include "qml/equaliser_device.hpp"
#include "qml/event_monitor.hpp"
#include "qml/forms.hpp"
#include "qml/fps_monitor.hpp"
#include "qml/grid_object.hpp"
#include "qml/history_object.hpp"
#include "qml/infinite_mouse.hpp"
#include "qml/limiter_device.hpp"
#include "qml/log_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/platform.hpp"
#include "qml/play_stop_key.hpp"
#include "qml/playback_object.hpp"
#include "qml/player.hpp"
#include "qml/player_app_object.hpp"
#include "qml/sections.hpp"
#include "qml/selection_bpm.hpp"
#include "qml/selection_object.hpp"
#include "qml/selection_signature.hpp"
#include "qml/settings_object.hpp"
#include "qml/signature_object.hpp"
#include "qml/snap_object.hpp"
#include "qml/timeline_object.hpp"
#include "qml/tracks.hpp"
#include "qml/version_object.hpp"
#include "qml/views/number_readout.hpp"
#include "qml/views/waveform.hpp"
#include "qml/volume_meter.hpp"
#include "qml/waveform_source.hpp"
#include "qml/window_titlebar_remover.hpp"

#include <QMetaType>
#include <QQmlEngine>

namespace zan::qml {

namespace {

// Types that only the system's code creates; QML reads them.
template<typename T>
void register_model_type(const char* uri, const char* name)
{
    // An uncreatable type can still be named in QML, as the type of a property for instance. The
    // last argument is the text the engine reports when a QML file tries to create one, so such an
    // attempt fails with "model".
    qmlRegisterUncreatableType<T>(uri, 1, 0, name, QStringLiteral("model"));
}

// One instance for the whole process, whichever engine asks. It is owned by
// C++, so that the engine destroyed first does not delete it under the others.
template<typename T>
QObject* qml_singleton(QQmlEngine*, QJSEngine*)
{
    // Each T has its own static, and the language runs its initialiser once even when two threads
    // arrive together. Nothing here deletes the object, so a pointer handed to one engine stays
    // good for the next.
    static T* const instance = [] {
        auto* made = new T{};
        QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
        return made;
    }();
    return instance;
}

} // namespace

// The quoted names are what QML files write, independent of the C++ class names, so changing one
// breaks the files that use it. A new type needs its line here before QML can name it, and one
// that QML declares needs a default constructor.
void register_types(const char* uri)
{
    // Value types and object pointers that properties, signals and
    // invokables carry.
    qRegisterMetaType<Version>("Version");
    qRegisterMetaType<Signature>("Signature");
    qRegisterMetaType<Grid>("Grid");
    qRegisterMetaType<Snap>("Snap");
    qRegisterMetaType<TimelineView>("TimelineView");
    qRegisterMetaType<SelectionBpm>("SelectionBpm");
    qRegisterMetaType<SelectionSignature>("SelectionSignature");
    // Only the pointer is carried: a signal or property copies the address, not the object, whose
    // lifetime stays with its owner.
    qRegisterMetaType<Message*>("Message*");
    qRegisterMetaType<Section*>("Section*");
    qRegisterMetaType<Form*>("Form*");
    qRegisterMetaType<BoolValue*>("BoolValue*");
    qRegisterMetaType<ConstBoolValue*>("ConstBoolValue*");
    qRegisterMetaType<VolumeMeter*>("VolumeMeter*");
    qRegisterMetaType<Track*>("Track*");
    qRegisterMetaType<TimelineItem*>("TimelineItem*");
    qRegisterMetaType<Arrangement*>("Arrangement*");
    qRegisterMetaType<Editor*>("Editor*");
    qRegisterMetaType<DeviceParameter*>("DeviceParameter*");
    // Registered with its namespace, since a lookup by name compares text: "stereo_buffer" alone
    // is a different name.
    qRegisterMetaType<audio::stereo_buffer>("audio::stereo_buffer");

    // The function is handed over, not called. CoreUtil and Platform each get their own
    // instantiation, and so their own static instance.
    qmlRegisterSingletonType<CoreUtil>(uri, 1, 0, "CoreUtil", qml_singleton<CoreUtil>);
    qmlRegisterSingletonType<Platform>(uri, 1, 0, "Platform", qml_singleton<Platform>);

    // What QML files may declare.
    qmlRegisterType<ComposerApp>(uri, 1, 0, "ComposerApp");
    qmlRegisterType<PlayerApp>(uri, 1, 0, "PlayerApp");
    qmlRegisterType<Waveform>(uri, 1, 0, "Waveform");
    qmlRegisterType<NumberReadout>(uri, 1, 0, "NumberReadout");
    qmlRegisterType<WindowTitlebarRemover>(uri, 1, 0, "WindowTitlebarRemover");
    qmlRegisterType<InfiniteMouse>(uri, 1, 0, "InfiniteMouse");
    qmlRegisterType<EventMonitor>(uri, 1, 0, "EventMonitor");
    qmlRegisterType<FPSMonitor>(uri, 1, 0, "FPSMonitor");
    qmlRegisterType<PlayStopKey>(uri, 1, 0, "PlayStopKey");
    qmlRegisterType<DropDelegate>(uri, 1, 0, "DropDelegate");
    qmlRegisterType<DropDelegateArea>(uri, 1, 0, "DropDelegateArea");
    qmlRegisterType<DocumentFlow>(uri, 1, 0, "DocumentFlow");

    // What only the system's code hands out.
    register_model_type<Arrangement>(uri, "Arrangement");
    register_model_type<AudioData>(uri, "AudioData");
    register_model_type<AudioFile>(uri, "AudioFile");
    register_model_type<AudioFiles>(uri, "AudioFiles");
    register_model_type<Editor>(uri, "Editor");
    // The pointer to this type is also registered above: that entry lets it pass through Qt's
    // metatype system, this one gives the type a name QML can write.
    register_model_type<BoolValue>(uri, "BoolValue");
    register_model_type<ConstBoolValue>(uri, "ConstBoolValue");
    register_model_type<VolumeMeter>(uri, "VolumeMeter");
    register_model_type<History>(uri, "History");
    register_model_type<Clipboard>(uri, "Clipboard");
    register_model_type<Log>(uri, "Log");
    register_model_type<Message>(uri, "Message");
    register_model_type<Messenger>(uri, "Messenger");
    register_model_type<Player>(uri, "Player");
    register_model_type<Playback>(uri, "Playback");
    register_model_type<Section>(uri, "Section");
    register_model_type<Sections>(uri, "Sections");
    register_model_type<Selection>(uri, "Selection");
    register_model_type<Form>(uri, "Form");
    register_model_type<Forms>(uri, "Forms");
    register_model_type<Settings>(uri, "Settings");
    register_model_type<Track>(uri, "Track");
    register_model_type<Tracks>(uri, "Tracks");
    register_model_type<Timeline>(uri, "Timeline");
    register_model_type<TimelineItem>(uri, "TimelineItem");
    register_model_type<WaveformSource>(uri, "WaveformSource");
    register_model_type<DeviceParameter>(uri, "DeviceParameter");
    register_model_type<DeviceBase>(uri, "DeviceBase");
    register_model_type<LimiterDevice>(uri, "LimiterDevice");
    register_model_type<EqualiserDevice>(uri, "EqualiserDevice");
    register_model_type<DragData>(uri, "DragData");
}

} // namespace zan::qml
