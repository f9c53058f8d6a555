#include "model/app/player_app.hpp"

#include "model/app/sync_audio_cache.hpp"
#include "model/arrangement/initial_arrangement.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/timeline/expansion.hpp"

#include <utility>

namespace zan::model {

bool operator==(player_app const&, player_app const&) = default;

// Named apart from the composer's effects of the same names, which may share
// a unity batch with these.
namespace player_reducer {
namespace {

player_app_effect load_document_effect(std::string path)
{
    return [path = std::move(path)](player_app_context const& ctx) {
        return ctx.dispatch(load_document_action{ path, document_location_none{} });
    };
}

// The cache reads the bytes at once, so nothing is left to wait for.
player_app_effect load_document_from_bundle_content_effect(std::string path,
                                                           persist::box<std::string> content)
{
    return [path = std::move(path), content = std::move(content)](player_app_context const& ctx) {
        ctx.dispatch(load_document_from_bundle_content_action{ path, content });
    };
}

// The document's own timeline is dropped (the root reducer fills it from the
// generated one) and the player's master gain is kept. The timeline state
// keeps its engine; the root reducer fits it to the new arrangement.
player_app play_loaded(player_app app, load_document_ok_action const& loaded)
{
    app.file_path = persist::box<std::string>{ loaded.path };
    auto const gain = app.arrangement.master_gain;
    app.arrangement = loaded.document.arrangement;
    app.arrangement.timeline = {};
    app.arrangement.master_gain = gain;
    app.playback_params = initial_player(loaded.document.editor.player);
    app.playback_params.dynamic = false;
    return app;
}

// The case of the action alone, before the follow-ups.
player_app_effect apply(player_app& app, player_app_action& action)
{
    auto into = [](auto& part, auto result) {
        part = std::move(result.first);
        return player_app_effect{ std::move(result.second) };
    };
    return std::visit(
      overloaded{
        [&](load_from_bundle_content_action& a) {
            return load_document_from_bundle_content_effect(std::move(a.path),
                                                            std::move(a.content));
        },
        [&](load_action& a) { return load_document_effect(std::move(a.path)); },
        [&](clear_action& a) {
            app.arrangement = initial_arrangement(*a.generator);
            app.timeline_state = initial_timeline(app.timeline_state.generator, app.arrangement);
            return player_app_effect{};
        },
        [&](audio_cache_action& a) {
            return into(app.audio_cache, update(std::move(app.audio_cache), std::move(a)));
        },
        [&](document_cache_action& a) {
            if (auto* loaded = std::get_if<load_document_ok_action>(&a))
                app = play_loaded(std::move(app), *loaded);
            return into(app.document_cache, update(std::move(app.document_cache), std::move(a)));
        },
        [&](messenger_action& a) {
            return into(app.messenger, update(std::move(app.messenger), std::move(a)));
        },
        [&](settings_action& a) {
            auto const had_failed = app.settings.file.write_failure.has_value();
            auto effect = into(app.settings, update(std::move(app.settings), std::move(a)));
            if (auto notice = settings_write_notice(had_failed, app.settings))
                effect = flux::sequence(
                  std::move(effect),
                  player_app_effect{ [notice = *std::move(notice)](player_app_context const& ctx) {
                      return ctx.dispatch(notice);
                  } });
            return effect;
        },
        [&](timeline_state_action& a) {
            app.timeline_state =
              update(std::move(app.timeline_state), std::move(a), app.arrangement);
            return player_app_effect{};
        },
        [&](playback_params_action& a) {
            app.playback_params = update(std::move(app.playback_params), std::move(a));
            return player_app_effect{};
        },
        [&](change_master_gain_action& a) {
            app.arrangement.master_gain = a.gain;
            return player_app_effect{};
        },
        [&](edit_action& e) {
            // Only arrangement edits apply here; the player has no editor.
            if (auto* x = std::get_if<arrangement_action>(&e))
                app.arrangement = update(std::move(app.arrangement), *x);
            return player_app_effect{};
        } },
      action);
}

} // namespace
} // namespace player_reducer

std::pair<player_app, player_app_effect> update(player_app app, player_app_action action)
{
    auto const before = app.arrangement;
    auto const before_ids = app.timeline_state.ids;

    auto effect = player_reducer::apply(app, action);

    auto [cache, synced] =
      sync_audio_cache(std::move(app.audio_cache), std::move(effect), before, app.arrangement);
    app.audio_cache = std::move(cache);
    app.timeline_state =
      sync_timeline_state(before, app.arrangement, std::move(app.timeline_state));
    // Only the timeline changes here, which holds no audio files: no second
    // synchronisation.
    if (app.timeline_state.ids != before_ids)
        app.arrangement = update(std::move(app.arrangement),
                                 arrangement_action{ timeline_action{
                                   change_timeline_action{ app.timeline_state.ids } } });
    return { std::move(app), std::move(synced) };
}

} // namespace zan::model
