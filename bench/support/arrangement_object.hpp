/*
 * Builds the objects an interface benchmark needs before it can time a qml::Arrangement. The
 * arrangement's inputs are readers mapped from a single store, so a change of the store's state
 * shows through them, while its context sends actions back to that store. The engine and the peak
 * cache come from the caller.
 */
#pragma once

#include "audio/engine.hpp"
#include "model/app/composer_app.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QCoreApplication>

#include <memory>
#include <string>

// What the interface benchmarks share: Qt's application object, the engine
// settings, and the arrangement object built over a composer store as the
// composer root builds it.
namespace zan::bench {

// QCoreApplication keeps references to argc and argv, so these are static like the application
// itself. It is made on the first call, and later calls return the same one.
inline QCoreApplication& qt_application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app{ argc, argv };
    return app;
}

inline audio::settings object_bench_settings()
{
    auto s = audio::settings{};
    s.sample_rate = 48000;
    s.buffer_size = 256;
    return s;
}

template<typename Store>
std::unique_ptr<qml::Arrangement> arrangement_object(Store& store,
                                                     audio::engine& eng,
                                                     qml::waveform_cache& peaks)
{
    auto arrangement =
      store.map([](model::composer_app const& app) { return model::visible_arrangement(app); });
    // Mapped once, then narrowed to the timeline, player and selection members below.
    auto editor =
      store.map([](model::composer_app const& app) { return model::visible_editor(app); });
    return std::make_unique<qml::Arrangement>(
      eng,
      peaks,
      qml::Arrangement::context_t{ store.get_context() },
      arrangement,
      store.map([](model::composer_app const& app) { return app.audio_cache; }),
      editor[&model::editor::timeline],
      editor[&model::editor::player],
      editor[&model::editor::selection],
      store.map([](model::composer_app const& app) { return app.settings.recording; }),
      flux::make_constant(std::string{ "bench.zan" }));
}

} // namespace zan::bench
