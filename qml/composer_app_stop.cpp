#include "qml/composer_app.hpp"

#include "model/app/session_files.hpp"

namespace zan::qml {

ComposerApp::~ComposerApp()
{
    if (!started_)
        return;
    auto const folder = model::current_session_dir(params_->dirs, params_->session);
    end_started();
    // Last, once every session write has ended: the next start takes a
    // folder without the mark for the work of a run that did not close.
    model::mark_session_closed(folder);
}

void ComposerApp::end_started() noexcept
{
    shut_down_parts();
    started_ = false;
    // An inert root keeps nothing that could run: the members go in reverse
    // order of construction, as the destructor would take them.
    backup_due_.reset();
    restore_offered_.reset();
    file_format_version_.reset();
    preview_.reset();
    restorable_.reset();
    dirty_.reset();
    recent_files_.reset();
    base_name_.reset();
    file_folder_.reset();
    file_path_property_.reset();
    autoload_path_ = {};
    autoload_ = {};
    autoplay_ = {};
    loaded_ = {};
    documents_loaded_ = {};
    audio_loaded_ = {};
    audio_cache_ = {};
    osc_.reset();
    player_surface_.reset();
    player_active_ = {};
    settings_obj_.reset();
    messenger_obj_.reset();
    editor_obj_.reset();
    history_obj_.reset();
    arrangement_obj_.reset();
    waveform_cache_.reset();
    devices_.reset();
    preview_player_.reset();
    engine_.reset();
    backend_.reset();
    session_ = {};
    status_ = {};
    playback_ = {};
    ui_ = {};
    file_path_ = {};
    settings_ = {};
    editor_ = {};
    arrangement_ = {};
    document_cache_ = {};
    history_ = {};
    // A clock that outlives the root would run its waits into no store.
    if (clock_)
        clock_->cancel_all();
    store_.reset();
    clock_ = nullptr;
    own_clock_.reset();
    pool_.reset();
    http_.reset();
    tls_.reset();
    io_thread_.reset();
    drop_delegate_.reset();
    log_.reset();
}

} // namespace zan::qml
