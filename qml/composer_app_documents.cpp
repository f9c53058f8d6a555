#include "qml/composer_app_system.hpp"

#include "qml/boundary.hpp"
#include "util/log.hpp"

#include <QJSValue>
#include <QMetaObject>
#include <QPointer>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace zan::qml {

namespace {

// The interface's callback as the root's own; none when it is not callable.
// Its result and script errors are the interface's own, logged.
std::function<void()> composer_js_callback(QJSValue callback)
{
    if (!callback.isCallable())
        return {};
    return [callback]() mutable {
        if (auto const result = callback.call(); result.isError())
            logging::warn("a callback of the interface failed: {}",
                          result.toString().toStdString());
    };
}

} // namespace

std::string target_file_path(QUrl const& url)
{
    auto path = (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    auto const name = std::filesystem::path{ path }.filename().string();
    if (name.empty() || (name.front() == '.' && name.find('.', 1) == std::string::npos))
        throw argument_error{ fmt::format("invalid file_path: no file name in {}", path) };
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw argument_error{ fmt::format("invalid file_path: {} is a folder", path) };
    return path;
}

void ComposerApp::load(QUrl file_path)
{
    guarded("load", [&] { started_system().dispatch_load(file_path.toLocalFile().toStdString()); });
}

template<typename Make>
void ComposerApp::save_then_call(char const* name,
                                 QUrl const& file_path,
                                 std::function<void()> callback,
                                 Make make)
{
    bool const sent = guarded(name, [&] {
        auto done = started_system().store.dispatch(make(target_file_path(file_path)));
        call_back_after(std::move(done), callback, false);
        return true;
    });
    // A refused save is a failed one: the caller still hears of its end.
    if (!sent && callback)
        callback();
}

void ComposerApp::save(QUrl file_path, QJSValue callback)
{
    save_to(file_path, composer_js_callback(std::move(callback)));
}
void ComposerApp::save(QUrl file_path)
{
    save_to(file_path, {});
}
void ComposerApp::save_to(QUrl const& file_path, std::function<void()> done)
{
    save_then_call("save", file_path, std::move(done), [](std::string path) {
        return model::save_action{ std::move(path) };
    });
}

void ComposerApp::saveSession(QJSValue callback)
{
    save_session(composer_js_callback(std::move(callback)));
}
void ComposerApp::save_session(std::function<void()> done)
{
    guarded("saveSession", [&] {
        auto saved = started_system().store.dispatch(model::save_current_session_action{});
        call_back_after(std::move(saved), std::move(done), true);
    });
}
void ComposerApp::saveSession()
{
    saveSession(QJSValue{});
}

void ComposerApp::restoreSession()
{
    guarded("restoreSession", [&] {
        started_system().store.dispatch(model::session_action{ model::restore_session_action{} });
    });
}

void ComposerApp::restoreSession(QString id)
{
    guarded("restoreSession", [&] {
        started_system().store.dispatch(
          model::session_action{ model::restore_session_action{ id.toStdString() } });
    });
}

void ComposerApp::dismissSession(QString id)
{
    guarded("dismissSession", [&] {
        started_system().store.dispatch(
          model::session_action{ model::dismiss_session_action{ id.toStdString() } });
    });
}

void ComposerApp::saveAndCollectAudio(QUrl file_path, QJSValue callback)
{
    save_then_call(
      "saveAndCollectAudio",
      file_path,
      composer_js_callback(std::move(callback)),
      [](std::string path) { return model::save_and_collect_audio_action{ std::move(path) }; });
}
void ComposerApp::saveAndCollectAudio(QUrl file_path)
{
    saveAndCollectAudio(std::move(file_path), QJSValue{});
}

void ComposerApp::finishRecording(QJSValue callback)
{
    finish_recording(composer_js_callback(std::move(callback)));
}

void ComposerApp::finish_recording(std::function<void()> callback)
{
    bool const sent = guarded("finishRecording", [&] {
        auto& s = started_system();
        auto& player = s.arrangement.player()->player;
        if (player.recorder.recording.latest())
            player.stop_recording();
        if (!callback)
            return true;
        if (s.take_waiters.empty())
            s.take_deadline = std::chrono::steady_clock::now() + take_bound;
        s.take_waiters.push_back(std::move(callback));
        // Decided after the next store step, which has reduced whatever was
        // dispatched before this call (a restore asked for, the take's last
        // regions).
        request_step();
        return true;
    });
    if (!sent && callback)
        callback();
}

void ComposerApp::call_take_waiters(bool after_step)
{
    if (!system_ || system_->take_waiters.empty())
        return;
    auto& s = *system_;
    // A restore under way brings in work the document does not hold yet:
    // what would replace the document waits for it, and then asks about it.
    if (s.session.get().restore_requested)
        return;
    // Without a stream nothing moves the recorder on: a take it held (the
    // stream died while recording) is handed over here, within a step, once
    // the engine's commit has brought in what the stream sent before.
    auto& recorder = s.arrangement.player()->player.recorder;
    if (!s.engine.running() && recorder.take_unfinished()) {
        if (!after_step)
            return;
        recorder.finish_without_stream();
    }
    // Once the take is handed over, its last regions are in the document
    // when the store has reduced them, and `dirty` with them.
    if (recorder.take_unfinished() || !recorder.take_in_document()) {
        if (std::chrono::steady_clock::now() < s.take_deadline)
            return;
        logging::error("the recording did not reach the document within {} ms, going on without it",
                       take_bound.count());
    }
    auto waiting_callbacks = std::move(s.take_waiters);
    s.take_waiters.clear();
    // From the event loop, not from within a frame's step: a callback may
    // open windows and dialogs.
    QMetaObject::invokeMethod(
      this,
      [callbacks = std::move(waiting_callbacks)]() mutable {
          for (auto& callback : callbacks)
              callback();
      },
      Qt::QueuedConnection);
}

void ComposerApp::call_back_after(flux::future done, std::function<void()> callback, bool idle)
{
    if (!callback)
        return;
    QPointer<ComposerApp> self{ this };
    auto call = [self, callback, idle]() mutable {
        if (!self)
            return;
        if (idle) {
            if (self->system_)
                self->system_->idle_waiters.push_back(std::move(callback));
            self->call_idle_waiters();
            return;
        }
        callback();
    };
    if (done.ready()) {
        call();
        return;
    }
    done.then([self, call]() mutable {
        // Called from the GUI thread's queue, after the step's commit.
        if (self)
            self->post(call);
    });
}

void ComposerApp::call_idle_waiters()
{
    if (!system_ || system_->idle_waiters.empty() || !system_->session_idle())
        return;
    auto waiting = std::move(system_->idle_waiters);
    system_->idle_waiters.clear();
    for (auto& callback : waiting)
        callback();
}

} // namespace zan::qml
