#include "qml/registration.hpp"

#include "qml/audio_data.hpp"
#include "qml/audio_file.hpp"
#include "qml/audio_files.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/log.hpp"
#include "qml/messenger.hpp"
#include "qml/player.hpp"
#include "qml/volume_meter.hpp"
#include "qml/waveform_source.hpp"
#include "qml/settings.hpp"

#include <QMetaType>
#include <QQmlEngine>

namespace zan::qml {

namespace {

// Types that only the system's code creates; QML reads them.
template<typename T>
void register_model_type(const char* uri, const char* name)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, name, QStringLiteral("model"));
}

} // namespace

void register_types(const char* uri)
{
    qRegisterMetaType<Message*>("Message*");

    qmlRegisterType<DropDelegate>(uri, 1, 0, "DropDelegate");
    qmlRegisterType<DropDelegateArea>(uri, 1, 0, "DropDelegateArea");

    register_model_type<Log>(uri, "Log");
    register_model_type<Message>(uri, "Message");
    register_model_type<Messenger>(uri, "Messenger");
    register_model_type<Settings>(uri, "Settings");
    register_model_type<DragData>(uri, "DragData");

    qRegisterMetaType<VolumeMeter*>("VolumeMeter*");
    register_model_type<Player>(uri, "Player");
    register_model_type<VolumeMeter>(uri, "VolumeMeter");

    qRegisterMetaType<audio::stereo_buffer>("audio::stereo_buffer");
    register_model_type<WaveformSource>(uri, "WaveformSource");
    register_model_type<AudioData>(uri, "AudioData");
    register_model_type<AudioFile>(uri, "AudioFile");
    register_model_type<AudioFiles>(uri, "AudioFiles");
}

} // namespace zan::qml
