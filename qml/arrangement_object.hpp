/*
 * Presents one open document to QML and the painted views. Values flow in through readers: the
 * constructor cuts them from the document's reader, and bound properties turn some into Qt
 * properties with change signals. Edits flow out through the invokables, which send actions by way
 * of context_; the new values come back through the readers, so a getter does not change merely
 * because a command was called. The player, lists and devices are members, handed out as pointers.
 * The order of the private fields matters, because later ones are built from earlier ones.
 */
#pragma once

#include "audio/engine.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "model/app/contexts.hpp"
#include "model/app/history.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/device_chain.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "qml/audio_files.hpp"
#include "qml/equaliser_device.hpp"
#include "qml/forms.hpp"
#include "qml/limiter_device.hpp"
#include "qml/player.hpp"
#include "qml/sections.hpp"
#include "qml/signature_object.hpp"
#include "qml/timeline_object.hpp"
#include "qml/tracks.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstddef>
#include <string>

namespace zan::qml {

// The section at the generated timeline's item `index`; the nil id past the
// end, where playback has run out of items.
model::section_id playing_section_at(model::timeline_state const& timeline, std::size_t index);

// The open document as the interface sees it: its document-wide values, the
// playing section and the loading progress, the lists and devices it owns,
// and the transport. Everything is a reader of the store; every change goes
// out as an action. The painted views bind to the context and readers below.
class Arrangement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(double bpm READ bpm NOTIFY bpmChanged)
    Q_PROPERTY(zan::qml::Signature signature READ signature NOTIFY signatureChanged)
    Q_PROPERTY(float masterGain READ masterGain NOTIFY masterGainChanged)
    Q_PROPERTY(float masterPanning READ masterPanning NOTIFY masterPanningChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY artistNameChanged)
    Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY trackTitleChanged)
    Q_PROPERTY(QString playingSectionId READ playingSectionId NOTIFY playingSectionIdChanged)
    Q_PROPERTY(float audioLoadProgress READ audioLoadProgress NOTIFY audioLoadProgressChanged)
    Q_PROPERTY(zan::qml::AudioFiles* audioFiles READ audioFiles CONSTANT)
    Q_PROPERTY(zan::qml::Tracks* tracks READ tracks CONSTANT)
    Q_PROPERTY(zan::qml::Sections* sections READ sections CONSTANT)
    Q_PROPERTY(zan::qml::Forms* forms READ forms CONSTANT)
    Q_PROPERTY(zan::qml::Player* player READ player CONSTANT)
    Q_PROPERTY(zan::qml::Timeline* timeline READ timeline CONSTANT)
    Q_PROPERTY(zan::qml::LimiterDevice* limiter READ limiter CONSTANT)
    Q_PROPERTY(zan::qml::EqualiserDevice* equaliser READ equaliser CONSTANT)

  public:
    // The numbers are written out because slideRegionAudio casts the enumerators to int for its
    // builder. Renumbering one here would change what the builder receives without any compile
    // error.
    enum SlideDirection
    {
        SlideDirectionLeft = 0,
        SlideDirectionRight = 1
    };
    // Registers the enum with Qt's meta-object system, so that QML can use the enumerators by
    // name.
    Q_ENUM(SlideDirection)
    enum SlideUnit
    {
        // Numbered from 0 like the directions, so a direction and a unit cannot be told apart once
        // both are ints.
        SlideUnitRegionDuration = 0,
        SlideUnitGridLength = 1
    };
    Q_ENUM(SlideUnit)

    using context_t = model::arrangement_context;
    // What the timeline's lane area sends.
    using lanes_context_t =
      flux::context<flux::actions<model::gesture_action, model::editor_action, model::edit_action>>;
    using audio_files_t = persist::map<model::audio_file_id, model::audio_file_path>;

    // The cache is kept by reference and has to outlive this object. The context and the readers
    // are taken by value, so a caller may pass temporaries. Parent and expansion have defaults;
    // the expansion is only passed on to the player.
    Arrangement(audio::engine& engine,
                waveform_cache& cache,
                context_t context,
                flux::reader<model::arrangement> arrangement,
                flux::reader<model::audio_cache> audio_cache,
                flux::reader<model::timeline_state> timeline_state,
                flux::reader<model::playback_params> params,
                flux::reader<model::selection> selection,
                flux::reader<model::recording_settings> recording_settings,
                flux::reader<std::string> document_path,
                QObject* parent = nullptr,
                Player::expansion expand = Player::expansion::follows_dynamic);
    ~Arrangement() override;

    // The value getters return what their bound property holds, so reading one neither dispatches
    // an action nor searches the document.
    QString id() const { return id_.get(); }
    double bpm() const { return bpm_.get(); }
    // Converted from the model's signature to the type the interface knows, so the model type does
    // not appear in the property.
    Signature signature() const { return signature_.get(); }
    float masterGain() const { return master_gain_.get(); }
    float masterPanning() const { return master_panning_.get(); }
    QString artistName() const { return artist_name_.get(); }
    QString trackTitle() const { return track_title_.get(); }
    // The text form of playing_section_id(). Once playback is past the last item it is the text of
    // the nil id, so a view has to expect an id that matches no section.
    QString playingSectionId() const { return playing_section_id_text_.get(); }
    float audioLoadProgress() const { return audio_load_progress_.get(); }
    // This and the pointers below lead to members, so they are never null, stay the same for the
    // object's whole life and must not be deleted by the caller. That is why their properties are
    // CONSTANT and have no change signal.
    AudioFiles* audioFiles() { return &audio_files_list_; }
    Tracks* tracks() { return &tracks_list_; }
    Sections* sections() { return &sections_list_; }
    Forms* forms() { return &forms_list_; }
    Player* player() { return &player_; }
    Timeline* timeline() { return &timeline_; }
    LimiterDevice* limiter() { return &limiter_; }
    EqualiserDevice* equaliser() { return &equaliser_; }

    // The store context and readers the painted views bind to.
    waveform_cache& peaks() const { return cache_; }
    // The widest context, which the editing commands use. A view that sends only one kind of
    // action can take a narrower one below.
    context_t const& context() const { return context_; }
    // Narrower ones, made once with the members' own, for the views.
    lanes_context_t const& lanes_context() const { return contexts_.lanes; }
    // The same context that the section and form lists were given, so an action from a view takes
    // the same way as one from those lists.
    flux::context<model::arrangement_action> const& arrangement_context() const
    {
        return contexts_.lists;
    }
    // Edits of the current form.
    flux::context<model::form_action> const& current_form_context() const
    {
        return contexts_.current_form;
    }
    // The whole document. The narrower readers below are cut from it, so a view that shows one
    // part can bind to that part alone.
    flux::reader<model::arrangement> const& arrangement() const { return arrangement_; }
    // Comes from outside the document, so a change in loading is not an edit of the arrangement.
    flux::reader<model::audio_cache> const& audio_cache() const { return audio_cache_; }
    flux::reader<audio_files_t> const& audio_file_map() const { return audio_file_map_; }
    // The table finds a track by its id, and track_order() gives the sequence. A view that lists
    // tracks needs both: the order first, then a lookup for each id.
    flux::reader<track_table> const& track_table_reader() const { return track_table_; }
    flux::reader<persist::flex_vector<model::track_id>> const& track_order() const
    {
        return track_order_;
    }
    // Sections are split in the same way, into values by id here and their sequence in
    // section_order().
    flux::reader<section_table> const& section_table_reader() const { return section_table_; }
    flux::reader<persist::flex_vector<model::section_id>> const& section_order() const
    {
        return section_order_;
    }
    // Holds the forms by id. For the one being edited, current_form() has already done the lookup.
    flux::reader<form_table> const& form_table_reader() const { return form_table_; }
    flux::reader<persist::flex_vector<model::form_id>> const& form_order() const
    {
        return form_order_;
    }
    // The id alone may match no form in the table, so code that needs the form's content should
    // read current_form() instead.
    flux::reader<model::form_id> const& current_form_id() const { return current_form_id_; }
    // Follows both the table and the current id, so a view bound here is told of an edit to the
    // form as well as of a switch to another one.
    flux::reader<model::form> const& current_form() const { return current_form_; }
    // The generated timeline, which arrives as a separate reader and is not cut from
    // arrangement().
    flux::reader<model::timeline_state> const& timeline_state() const { return timeline_state_; }
    flux::reader<model::arrangement_id> const& document_id() const { return document_id_; }
    flux::reader<bool> const& recording() const { return recording_; }
    // Worked out from the generated timeline and the player's index, so it can change while
    // playback runs even though nobody edits the document.
    flux::reader<model::section_id> const& playing_section_id() const
    {
        return playing_section_id_;
    }
    // The equaliser and the limiter each work on one part of this chain, so their edits show up
    // here too.
    flux::reader<model::device::chain> const& master_chain() const { return master_chain_; }

    // The editing commands, each building its action or running the builder
    // of `commands::` that checks its arguments (qml/commands.hpp), guarded:
    // a refused argument or a malformed id is logged as
    // "error on <name>: <what>" and nothing is dispatched; the callbacks run
    // once the store has processed the step.
    Q_INVOKABLE void changeBpm(double v);
    // Takes the two numbers in the order they are written: 3 and 4 for 3/4.
    Q_INVOKABLE void changeSignature(int beats_per_bar, int beat_unit);
    Q_INVOKABLE void changeMasterGain(float v);
    Q_INVOKABLE void changeMasterPanning(float v);
    Q_INVOKABLE void changeArtistName(QString const& v);
    Q_INVOKABLE void changeTrackTitle(QString const& v);
    // The gesture id comes as text and is checked like the other arguments, so a malformed one
    // refuses the call even when the audio ids are good.
    Q_INVOKABLE void addRegionsGesture(QString const& gesture_id,
                                       QStringList const& audio_ids,
                                       int track_index,
                                       double sec);
    Q_INVOKABLE void addRegionsRowGesture(QString const& gesture_id,
                                          QStringList const& audio_ids,
                                          int track_index,
                                          double sec);
    Q_INVOKABLE void addRegionsAudioGesture(QString const& gesture_id,
                                            QVariantList const& audio_files,
                                            int track_index,
                                            double sec);
    Q_INVOKABLE void addRegionsAudioRowGesture(QString const& gesture_id,
                                               QVariantList const& audio_files,
                                               int track_index,
                                               double sec);
    // Commands without parameters act on the state the store has when it handles them, not on what
    // the script saw when it made the call.
    Q_INVOKABLE void deleteSelection();
    Q_INVOKABLE void moveTrackSelection(int to);
    Q_INVOKABLE void copy();
    Q_INVOKABLE void cut();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void duplicate();
    // The callback is the last argument here, while duplicateToFillTimelineGesture puts a flag
    // after it.
    Q_INVOKABLE void multiDuplicateGesture(QString const& gesture_id, int repetitions, QJSValue cb);
    Q_INVOKABLE void duplicateToFillSectionGesture(QString const& gesture_id, QJSValue cb);
    // A script may leave out the flag and then gets false, so overlap is prevented only on
    // request.
    Q_INVOKABLE void duplicateToFillTimelineGesture(QString const& gesture_id,
                                                    QJSValue cb,
                                                    bool prevent_regions_overlap = false);
    // Takes no callback, so a script has no direct word of when the paste is done and has to watch
    // the properties or lists.
    Q_INVOKABLE void pasteGesture(QString const& gesture_id, int track_index, double sec);
    Q_INVOKABLE void deleteSelectedTracks();
    Q_INVOKABLE void duplicateSelectedTracks();
    Q_INVOKABLE void deleteSelectedSections();
    Q_INVOKABLE void removeSelectedSections();
    Q_INVOKABLE void duplicateSections(bool should_link_in_matrix);
    Q_INVOKABLE void splitSection();
    Q_INVOKABLE void joinSections();
    Q_INVOKABLE void addSection(bool should_link_in_matrix);
    Q_INVOKABLE void reorderSections(int from_index, int to_index);
    Q_INVOKABLE void createSectionFromSelection();
    Q_INVOKABLE void fitSectionsToContents();
    Q_INVOKABLE void splitRegionsBySections();
    // The callback follows the threshold, so a script that wants one has to give the threshold as
    // well.
    Q_INVOKABLE void splitRegionsByOnsetsGesture(QString const& gesture_id,
                                                 double threshold,
                                                 QJSValue cb);
    Q_INVOKABLE void toggleRegionMuteSelection();
    Q_INVOKABLE void connectCurrentTimeline();
    Q_INVOKABLE void connectSelection();
    Q_INVOKABLE void trimRegionStartToSelection();
    Q_INVOKABLE void trimRegionEndToSelection();
    Q_INVOKABLE void trimRegionToSelection();
    Q_INVOKABLE void groupSelection();
    Q_INVOKABLE void regroupSelection();
    // The enum types serve the QML side only; beyond this method both travel as ints.
    Q_INVOKABLE void slideRegionAudio(SlideDirection direction, SlideUnit unit);
    Q_INVOKABLE void selectAllRegionsOnCurrentTrack();
    Q_INVOKABLE void selectAllRegionsOnCurrentTrackFromCurrentTimeline();
    Q_INVOKABLE void selectAllRegionsInCurrentSection();
    Q_INVOKABLE void selectAllRegionsOnCurrentTimeline();
    Q_INVOKABLE void selectToTimelineStart();
    Q_INVOKABLE void selectToTimelineEnd();
    Q_INVOKABLE void selectionMoveUp();
    Q_INVOKABLE void selectionExtendUp();
    Q_INVOKABLE void selectionMoveDown();
    Q_INVOKABLE void selectionExtendDown();
    Q_INVOKABLE void selectionMovePrevious();
    Q_INVOKABLE void selectionExtendPrevious();
    Q_INVOKABLE void selectionMoveNext();
    Q_INVOKABLE void selectionExtendNext();
    Q_INVOKABLE void addAndSelect(int index, QString const& id);
    Q_INVOKABLE void replaceAndSelect(int index, QString const& id);
    Q_INVOKABLE void changeGainTrack(QString const& gesture_id,
                                     QString const& track_id,
                                     float value);
    // In the selection and all forms the second text is the pressed track, not the only track to
    // change as in changeGainTrack. It has to be a well-formed id there too.
    Q_INVOKABLE void changeGainSelection(QString const& gesture_id,
                                         QString const& pressed,
                                         float value);
    Q_INVOKABLE void changeGainAll(QString const& gesture_id, QString const& pressed, float value);
    Q_INVOKABLE void changePanningTrack(QString const& gesture_id,
                                        QString const& track_id,
                                        float value);
    Q_INVOKABLE void changePanningSelection(QString const& gesture_id,
                                            QString const& pressed,
                                            float panning);
    Q_INVOKABLE void changePanningAll(QString const& gesture_id,
                                      QString const& pressed,
                                      float panning);
    // `ch` 0 and below picks the first slot, 1 and above the second.
    Q_INVOKABLE void changeAudioOutputSelection(int ch, int output);
    // The slot rule for ch stated above holds here and for the input commands below, so no value
    // of ch is out of range.
    Q_INVOKABLE void changeAudioOutputAll(int ch, int output);
    Q_INVOKABLE void changeAudioInputSelection(int ch, int input);
    Q_INVOKABLE void changeAudioInputAll(int ch, int input);
    // Covers inputs and outputs in one command, so no channel has to be named.
    Q_INVOKABLE void clearIOSelection();
    Q_INVOKABLE void clearIOAll();
    // A track header's controls: `scope` (CoreUtil.trackScope) picks the
    // track's, the selection's or all tracks' command.
    Q_INVOKABLE void changeGain(int scope,
                                QString const& gesture_id,
                                QString const& track_id,
                                float value);
    // Scope comes first, as in changeGain. A number that names no scope is refused, and no track
    // is changed.
    Q_INVOKABLE void changePanning(int scope,
                                   QString const& gesture_id,
                                   QString const& track_id,
                                   float value);
    // Unlike changeGain and changePanning, this has no gesture id, so the track id directly
    // follows the scope.
    Q_INVOKABLE void changeAudioOutput(int scope, QString const& track_id, int ch, int output);
    Q_INVOKABLE void changeAudioInput(int scope, QString const& track_id, int ch, int input);

  Q_SIGNALS:
    // The constructor ties each signal to its bound property, which raises it; no method of this
    // class emits one by hand. A new property therefore needs a signal, a bound field and an
    // initialiser.
    void idChanged(QString id);
    void bpmChanged(double bpm);
    void signatureChanged(zan::qml::Signature signature);
    void masterGainChanged(float masterGain);
    void masterPanningChanged(float masterPanning);
    void artistNameChanged(QString artistName);
    void trackTitleChanged(QString trackTitle);
    void playingSectionIdChanged(QString playingSectionId);
    void audioLoadProgressChanged(float audioLoadProgress);

  private:
    // The members' narrower contexts (arrangement_contexts.cpp).
    struct member_contexts
    {
        // The fields are filled by position from the braces in narrow(), so a new one has to be
        // put in the same place in both.
        playback::player_context player;
        Timeline::context_t timeline;
        AudioFiles::context_t audio_files;
        flux::context<model::edit_action> tracks;
        // Serves the section list, the form list and the views, and the context for the current
        // form sends through it as well.
        flux::context<model::arrangement_action> lists;
        flux::context<model::device::equaliser_action> equaliser;
        flux::context<model::device::limiter_action> limiter;
        // Not passed to a member; it is kept here so that views share one context instead of
        // narrowing the full one each time.
        lanes_context_t lanes;
        // The only one that changes an action on its way: it adds that the current form is meant.
        flux::context<model::form_action> current_form;
    };
    // Static because it runs while the object is still being built; having no this, it cannot read
    // a member that does not exist yet.
    static member_contexts narrow(context_t const& context);

    // A reference, not owned. The constructor's watcher also uses it to clear the recorded peaks.
    waveform_cache& cache_;
    // Has to stay above contexts_, which is built from it.
    context_t context_;
    member_contexts contexts_;
    // The source of the table, order and id readers that follow, so it has to be declared before
    // them.
    flux::reader<model::arrangement> arrangement_;
    flux::reader<model::audio_cache> audio_cache_;
    flux::reader<audio_files_t> audio_file_map_;
    flux::reader<track_table> track_table_;
    flux::reader<persist::flex_vector<model::track_id>> track_order_;
    flux::reader<section_table> section_table_;
    flux::reader<persist::flex_vector<model::section_id>> section_order_;
    flux::reader<form_table> form_table_;
    flux::reader<persist::flex_vector<model::form_id>> form_order_;
    flux::reader<model::form_id> current_form_id_;
    // Declared after form_table_ and current_form_id_, since it is combined from the two.
    flux::reader<model::form> current_form_;
    flux::reader<model::timeline_state> timeline_state_;
    // Stands before the lists because the audio files, tracks, sections and forms are each given
    // it.
    flux::reader<model::arrangement_id> document_id_;
    // Has to come before recording_ and playing_section_id_, which read its state, and after the
    // contexts and readers it is built from.
    Player player_;
    // A reader of the player's own recording state, kept as a member because the constructor sets
    // a watcher on it.
    flux::reader<bool> recording_;
    // Needs timeline_state_ and player_ to exist, and is itself the source of
    // playing_section_id_text_.
    flux::reader<model::section_id> playing_section_id_;
    Timeline timeline_;
    // Takes the map and the order of the files apart from each other, as the other lists do, and
    // the audio cache besides.
    AudioFiles audio_files_list_;
    Tracks tracks_list_;
    Sections sections_list_;
    Forms forms_list_;
    // Placed directly above the devices because each is built from one part of it.
    flux::reader<model::device::chain> master_chain_;
    EqualiserDevice equaliser_;
    LimiterDevice limiter_;
    // The bound properties come last: the readers they follow are built before them and destroyed
    // after them.
    flux::bound_property<QString> id_;
    flux::bound_property<double> bpm_;
    flux::bound_property<Signature> signature_;
    flux::bound_property<float> master_gain_;
    flux::bound_property<float> master_panning_;
    // Holds the name after shown_name, which may differ from the text in the document. The title
    // below is treated in the same way.
    flux::bound_property<QString> artist_name_;
    flux::bound_property<QString> track_title_;
    // Holds the id as text for QML, while code in C++ should use the typed reader above and avoid
    // converting back.
    flux::bound_property<QString> playing_section_id_text_;
    // Computed from the audio cache alone, so it moves with loading and not with edits.
    flux::bound_property<float> audio_load_progress_;
};

} // namespace zan::qml
