#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/track.hpp"
#include "model/arrangement/track_action.hpp"
#include "model/edit/edit.hpp"
#include "qml/object_list_model.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace zan::qml {

// One track: its name, gain, panning and the device channels of its first
// two outputs and inputs (0-based, as stored). Its context tags each action
// with the track it stands for.
class Track : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    // The name as far as a row can show it: a name field shows and edits this.
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(float gain READ gain NOTIFY gainChanged)
    Q_PROPERTY(float panning READ panning NOTIFY panningChanged)
    Q_PROPERTY(int audioOutput1 READ audioOutput1 NOTIFY audioOutput1Changed)
    Q_PROPERTY(int audioOutput2 READ audioOutput2 NOTIFY audioOutput2Changed)
    Q_PROPERTY(int audioInput1 READ audioInput1 NOTIFY audioInput1Changed)
    Q_PROPERTY(int audioInput2 READ audioInput2 NOTIFY audioInput2Changed)
    Q_PROPERTY(bool hasDefaultIO READ hasDefaultIO NOTIFY hasDefaultIOChanged)
    // Labels 1 to 32 for the channel pickers; no conversion to channels.
    Q_PROPERTY(QVariantList audioOutputsModel READ audioOutputsModel CONSTANT)
    Q_PROPERTY(QVariantList audioInputsModel READ audioInputsModel CONSTANT)

  public:
    Track(flux::context<model::track_action> context, flux::reader<model::track> track);

    QString type() const { return QStringLiteral("track"); }
    QString id() const { return id_.get(); }
    QString name() const { return name_.get(); }
    float gain() const { return gain_.get(); }
    float panning() const { return panning_.get(); }
    int audioOutput1() const { return audio_output1_.get(); }
    int audioOutput2() const { return audio_output2_.get(); }
    int audioInput1() const { return audio_input1_.get(); }
    int audioInput2() const { return audio_input2_.get(); }
    bool hasDefaultIO() const { return has_default_io_.get(); }
    QVariantList audioOutputsModel() const;
    QVariantList audioInputsModel() const;

    Q_INVOKABLE void changeName(QString name);
    // Sets the gain from a fader `position` from 0 to 1.
    Q_INVOKABLE void changeGain(float position);
    Q_INVOKABLE void changePanning(float panning);
    // Slot `ch` of the outputs (0 the first) plays through device channel
    // `output`; slots up to it that the track lacks get their own numbers.
    Q_INVOKABLE void changeAudioOutput(int ch, int output);
    Q_INVOKABLE void changeAudioInput(int ch, int input);
    // Outputs, then inputs, back to channels 0 and 1.
    Q_INVOKABLE void clearIO();

  Q_SIGNALS:
    void idChanged(QString id);
    void nameChanged(QString name);
    void gainChanged(float gain);
    void panningChanged(float panning);
    void audioOutput1Changed(int audioOutput1);
    void audioOutput2Changed(int audioOutput2);
    void audioInput1Changed(int audioInput1);
    void audioInput2Changed(int audioInput2);
    void hasDefaultIOChanged(bool hasDefaultIO);

  private:
    flux::context<model::track_action> context_;
    flux::reader<model::channel_list> outputs_;
    flux::reader<model::channel_list> inputs_;
    flux::bound_property<QString> id_;
    flux::bound_property<QString> name_;
    flux::bound_property<float> gain_;
    flux::bound_property<float> panning_;
    flux::bound_property<int> audio_output1_;
    flux::bound_property<int> audio_output2_;
    flux::bound_property<int> audio_input1_;
    flux::bound_property<int> audio_input2_;
    flux::bound_property<bool> has_default_io_;
};

using track_table = persist::table<model::track>;
using track_list_base = object_list_model<model::track, track_table>;

// The arrangement's tracks, top to bottom, one `Track` per row.
class Tracks : public track_list_base
{
    Q_OBJECT

  public:
    Tracks(flux::context<model::edit_action> context,
           flux::reader<track_table> tracks,
           flux::reader<persist::flex_vector<model::track_id>> order,
           flux::reader<model::arrangement_id> document_id);
    ~Tracks() override;

    // A new track after the selected ones, or at the end.
    Q_INVOKABLE void add();
    Q_INVOKABLE void remove(QString id);
    // `to` counts in the order before the move; `from` must name a track
    // and `to` a track or the end.
    Q_INVOKABLE void move(int from, int to);

  protected:
    QObject* make_object(model::track_id id, flux::reader<model::track> track) const override;

  private:
    flux::context<model::edit_action> context_;
};

} // namespace zan::qml
