/*
 * Describes the module's types to QML tools through empty structs, each tying one class of
 * zan::qml to its entry in the type description. The macros carry all the meaning, and the struct
 * names never reach QML. They sort the classes into four kinds: singletons, types QML may create,
 * types it may only name, and values without a name. Where an entry has a QML name, it equals the
 * class name. Moving a class between kinds means changing its macros, not the class.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The types of "Zan.Core" as QML tools see them. Nothing compiles these
// declarations into a registration: registration.cpp registers the types at
// run time. Moc reads them, and the build turns them into the module's type
// description, so that qmllint and the QML compiler know every type a QML
// file names and the properties it reads. A type registered there and
// missing here fails the lint of any QML file that uses it; one declared
// here and not registered fails the module's registration test.

namespace zan::qml {

// Naming a class in QML_FOREIGN does not need its definition, so these forward declarations spare
// the header from including the classes' own headers. A class must be declared here before a
// struct below can refer to it.
class Arrangement;
class AudioData;
class AudioFile;
class AudioFiles;
class BoolValue;
class Clipboard;
class ComposerApp;
class ConstBoolValue;
class CoreUtil;
class DeviceBase;
class DeviceParameter;
class DocumentFlow;
class DragData;
class DropDelegate;
class DropDelegateArea;
class Editor;
class EqualiserDevice;
class EventMonitor;
class FPSMonitor;
class Form;
class Forms;
class History;
class InfiniteMouse;
class LimiterDevice;
class Log;
class Message;
class Messenger;
class Platform;
class PlayStopKey;
class Playback;
class Player;
class PlayerApp;
class Section;
class Sections;
class Selection;
class Settings;
class Timeline;
class TimelineItem;
class Track;
class Tracks;
class VolumeMeter;
class NumberReadout;
class Waveform;
class WaveformSource;
class WindowTitlebarRemover;
class Grid;
class SelectionBpm;
class SelectionSignature;
class Signature;
class Snap;
class TimelineView;
class Version;

namespace module_types {

// Instances QML reaches by name; one for the whole process.
struct CoreUtilType
{
    // Q_GADGET makes moc read a plain struct that is no QObject. QML_FOREIGN then applies the
    // macros after it to CoreUtil instead of to this struct. QML_SINGLETON means that QML writes
    // CoreUtil.name and cannot create an instance.
    Q_GADGET
    QML_FOREIGN(zan::qml::CoreUtil)
    QML_NAMED_ELEMENT(CoreUtil)
    QML_SINGLETON
};

// A singleton as well, so Platform { } in a QML file is an error to the tools.
struct PlatformType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Platform)
    QML_NAMED_ELEMENT(Platform)
    QML_SINGLETON
};

// What QML files may declare.
struct ComposerAppType
{
    // With a name and neither QML_SINGLETON nor QML_UNCREATABLE, the type is creatable:
    // ComposerApp { } is accepted.
    Q_GADGET
    QML_FOREIGN(zan::qml::ComposerApp)
    QML_NAMED_ELEMENT(ComposerApp)
};

struct PlayerAppType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::PlayerApp)
    QML_NAMED_ELEMENT(PlayerApp)
};

struct NumberReadoutType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::NumberReadout)
    QML_NAMED_ELEMENT(NumberReadout)
};

// Creatable, unlike WaveformSource further down: QML may declare a Waveform but can only receive a
// source.
struct WaveformType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Waveform)
    QML_NAMED_ELEMENT(Waveform)
};

struct WindowTitlebarRemoverType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::WindowTitlebarRemover)
    QML_NAMED_ELEMENT(WindowTitlebarRemover)
};

struct InfiniteMouseType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::InfiniteMouse)
    QML_NAMED_ELEMENT(InfiniteMouse)
};

struct EventMonitorType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::EventMonitor)
    QML_NAMED_ELEMENT(EventMonitor)
};

struct FPSMonitorType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::FPSMonitor)
    QML_NAMED_ELEMENT(FPSMonitor)
};

struct PlayStopKeyType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::PlayStopKey)
    QML_NAMED_ELEMENT(PlayStopKey)
};

// Creatable, as is DropDelegateArea, whereas DragData is listed among the types QML cannot create.
struct DropDelegateType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DropDelegate)
    QML_NAMED_ELEMENT(DropDelegate)
};

struct DropDelegateAreaType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DropDelegateArea)
    QML_NAMED_ELEMENT(DropDelegateArea)
};

struct DocumentFlowType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DocumentFlow)
    QML_NAMED_ELEMENT(DocumentFlow)
};

// What only the system's code hands out; QML names them as types of its
// properties and reads them.
struct ArrangementType
{
    // QML_UNCREATABLE keeps the name usable for typed properties while Arrangement { } is refused;
    // the string is the reason given in that error.
    Q_GADGET
    QML_FOREIGN(zan::qml::Arrangement)
    QML_NAMED_ELEMENT(Arrangement)
    QML_UNCREATABLE("model")
};

struct AudioDataType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::AudioData)
    QML_NAMED_ELEMENT(AudioData)
    QML_UNCREATABLE("model")
};

// AudioFile and AudioFiles are separate classes, and an entry for one does not make the other
// known. The same holds for the other singular and plural pairs below.
struct AudioFileType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::AudioFile)
    QML_NAMED_ELEMENT(AudioFile)
    QML_UNCREATABLE("model")
};

struct AudioFilesType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::AudioFiles)
    QML_NAMED_ELEMENT(AudioFiles)
    QML_UNCREATABLE("model")
};

struct EditorType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Editor)
    QML_NAMED_ELEMENT(Editor)
    QML_UNCREATABLE("model")
};

// Distinct from ConstBoolValue, which has an entry of its own: a property typed with one name does
// not stand for the other.
struct BoolValueType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::BoolValue)
    QML_NAMED_ELEMENT(BoolValue)
    QML_UNCREATABLE("model")
};

struct ConstBoolValueType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::ConstBoolValue)
    QML_NAMED_ELEMENT(ConstBoolValue)
    QML_UNCREATABLE("model")
};

struct VolumeMeterType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::VolumeMeter)
    QML_NAMED_ELEMENT(VolumeMeter)
    QML_UNCREATABLE("model")
};

struct HistoryType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::History)
    QML_NAMED_ELEMENT(History)
    QML_UNCREATABLE("model")
};

struct ClipboardType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Clipboard)
    QML_NAMED_ELEMENT(Clipboard)
    QML_UNCREATABLE("model")
};

// The properties QML reads, such as content, are declared with Q_PROPERTY on Log itself; this
// entry adds only the name and the ban on creation.
struct LogType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Log)
    QML_NAMED_ELEMENT(Log)
    QML_UNCREATABLE("model")
};

// QML gets these objects from Messenger::message. It could not build one itself, since the
// constructor needs a reader of the message.
struct MessageType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Message)
    QML_NAMED_ELEMENT(Message)
    QML_UNCREATABLE("model")
};

// The constructor takes a context and a reader, which a QML declaration has no way to supply.
struct MessengerType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Messenger)
    QML_NAMED_ELEMENT(Messenger)
    QML_UNCREATABLE("model")
};

struct PlayerType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Player)
    QML_NAMED_ELEMENT(Player)
    QML_UNCREATABLE("model")
};

struct PlaybackType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Playback)
    QML_NAMED_ELEMENT(Playback)
    QML_UNCREATABLE("model")
};

struct SectionType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Section)
    QML_NAMED_ELEMENT(Section)
    QML_UNCREATABLE("model")
};

struct SectionsType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Sections)
    QML_NAMED_ELEMENT(Sections)
    QML_UNCREATABLE("model")
};

struct SelectionType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Selection)
    QML_NAMED_ELEMENT(Selection)
    QML_UNCREATABLE("model")
};

struct FormType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Form)
    QML_NAMED_ELEMENT(Form)
    QML_UNCREATABLE("model")
};

struct FormsType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Forms)
    QML_NAMED_ELEMENT(Forms)
    QML_UNCREATABLE("model")
};

struct SettingsType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Settings)
    QML_NAMED_ELEMENT(Settings)
    QML_UNCREATABLE("model")
};

struct TrackType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Track)
    QML_NAMED_ELEMENT(Track)
    QML_UNCREATABLE("model")
};

struct TracksType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Tracks)
    QML_NAMED_ELEMENT(Tracks)
    QML_UNCREATABLE("model")
};

// Named, so a QML property can have the type Timeline; TimelineView below is anonymous and cannot
// be used that way.
struct TimelineType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Timeline)
    QML_NAMED_ELEMENT(Timeline)
    QML_UNCREATABLE("model")
};

struct TimelineItemType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::TimelineItem)
    QML_NAMED_ELEMENT(TimelineItem)
    QML_UNCREATABLE("model")
};

struct WaveformSourceType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::WaveformSource)
    QML_NAMED_ELEMENT(WaveformSource)
    QML_UNCREATABLE("model")
};

struct DeviceParameterType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DeviceParameter)
    QML_NAMED_ELEMENT(DeviceParameter)
    QML_UNCREATABLE("model")
};

// Listed beside the limiter and the equaliser under its own name. Any inheritance between them
// comes from the classes, not from these entries.
struct DeviceBaseType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DeviceBase)
    QML_NAMED_ELEMENT(DeviceBase)
    QML_UNCREATABLE("model")
};

struct LimiterDeviceType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::LimiterDevice)
    QML_NAMED_ELEMENT(LimiterDevice)
    QML_UNCREATABLE("model")
};

struct EqualiserDeviceType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::EqualiserDevice)
    QML_NAMED_ELEMENT(EqualiserDevice)
    QML_UNCREATABLE("model")
};

struct DragDataType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::DragData)
    QML_NAMED_ELEMENT(DragData)
    QML_UNCREATABLE("model")
};

// Values that properties, signals and invokables carry: QML reads their
// fields and never names them.
struct GridType
{
    // QML_ANONYMOUS describes the fields but exports no name, so this class does not hide the Grid
    // element of Qt Quick in files that import both modules.
    Q_GADGET
    QML_FOREIGN(zan::qml::Grid)
    QML_ANONYMOUS
};

struct SelectionBpmType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::SelectionBpm)
    QML_ANONYMOUS
};

struct SelectionSignatureType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::SelectionSignature)
    QML_ANONYMOUS
};

// Separate from SelectionSignature above; neither has a name in QML, so scripts reach their fields
// only through a value they were handed.
struct SignatureType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Signature)
    QML_ANONYMOUS
};

struct SnapType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Snap)
    QML_ANONYMOUS
};

struct TimelineViewType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::TimelineView)
    QML_ANONYMOUS
};

// Anonymous like the entries above it: a QML file can read the fields of a Version it receives but
// cannot declare a property of that type.
struct VersionType
{
    Q_GADGET
    QML_FOREIGN(zan::qml::Version)
    QML_ANONYMOUS
};

} // namespace module_types

} // namespace zan::qml
