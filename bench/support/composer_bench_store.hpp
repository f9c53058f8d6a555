#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "qml/editor_object.hpp"

#include <memory>
#include <utility>

namespace zan::bench {

// The composer's reducer without its effects, over a document of the given
// arrangement as if loaded: nothing here loads or saves.
struct composer_bench_store
{
    using store_t = flux::store<model::composer_app_action, model::composer_app>;

    explicit composer_bench_store(model::arrangement a)
      : store{ model::composer_app{},
               [](model::composer_app app, model::composer_app_action action) {
                   return model::update(std::move(app), std::move(action)).first;
               },
               loop }
    {
        model::document_t d;
        d.arrangement = std::move(a);
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        store.dispatch(
          model::history_action{ model::history_record{ model::loaded_action{ "bench.zan", d } } });
        step();
    }

    void step()
    {
        loop.run();
        store.step();
    }

    // The editor object as the composer root binds it.
    std::unique_ptr<qml::Editor> make_editor()
    {
        return std::make_unique<qml::Editor>(
          qml::Editor::context_t{ store.get_context() },
          store.map([](model::composer_app const& a) { return model::visible_editor(a); }),
          store.map([](model::composer_app const& a) { return model::visible_arrangement(a); }),
          store.map([](model::composer_app const& a) { return a.status; }),
          store.map([](model::composer_app const& a) { return a.settings.ui.zoom; }));
    }

    flux::manual_event_loop loop;
    store_t store;
};

} // namespace zan::bench
