#pragma once

#include "model/app/composer_app.hpp"
#include "qml/arrangement_object.hpp"
#include "tests/qml/audio_rows_fixture.hpp"

#include <QSignalSpy>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A small document in the composer's real store, shown through one
// `Arrangement`: tracks t1..t3 (t2 playing through channel 4 only, t3
// through 0, 1 and 2), sections s1..s3 of 16, 8 and 4 beats at 120 bpm,
// forms f1 (current) and f2, and the user timeline s1, s2, s3.
namespace zan::qml::test {

inline model::track_id tid(std::uint64_t n)
{
    return model::track_id{ util::uuid{ { 0x7a0cu, n } } };
}
inline model::section_id sec(std::uint64_t n)
{
    return model::section_id{ util::uuid{ { 0x5ec0u, n } } };
}
inline model::form_id fid(std::uint64_t n)
{
    return model::form_id{ util::uuid{ { 0xf0e0u, n } } };
}
template<typename Id>
QString text_of(Id const& id)
{
    return QString::fromStdString(id.to_string());
}

inline model::arrangement small_arrangement()
{
    model::arrangement a;
    a.id = model::arrangement_id{ util::uuid{ { 0xd0cu, 1 } } };
    a.bpm = 120.0;
    std::vector<model::channel_list> const outputs{ { 0, 1 }, { 4 }, { 0, 1, 2 } };
    for (std::uint64_t n = 1; n <= 3; ++n) {
        model::track t;
        t.id = tid(n);
        t.name = "track " + std::to_string(n);
        t.audio_outputs = outputs[n - 1];
        a.tracks = a.tracks.insert(t);
        a.track_order = a.track_order.push_back(t.id);

        model::section s;
        s.id = sec(n);
        s.name = "section " + std::to_string(n);
        s.duration = 32.0 / static_cast<double>(1u << n);
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
        a.timeline = a.timeline.push_back(s.id);
    }
    for (std::uint64_t n = 1; n <= 2; ++n) {
        model::form f;
        f.id = fid(n);
        f.name = "form " + std::to_string(n);
        a.forms = a.forms.insert(f);
        a.form_order = a.form_order.push_back(f.id);
    }
    a.current_form = fid(1);
    return a;
}

class arrangement_store : public audio_rows_store
{
  protected:
    // Opens `a` (the small document by default) as a loaded file.
    void open(model::arrangement a = small_arrangement())
    {
        model::document_t d;
        d.arrangement = std::move(a);
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        store().dispatch(model::test::composer_loaded(d, (work() / "song.zan").string()));
        settle();
    }

    flux::reader<model::arrangement> arrangement_reader()
    {
        return store().map(
          [](model::composer_app const& a) { return model::visible_arrangement(a); });
    }
    flux::reader<model::editor> editor_reader()
    {
        return store().map([](model::composer_app const& a) { return model::visible_editor(a); });
    }

    // The object as the composer root builds it; the audio cache may be
    // another reader, and the context one that watches what it sends.
    std::unique_ptr<Arrangement> make_arrangement(
      std::optional<flux::reader<model::audio_cache>> cache = {},
      std::optional<Arrangement::context_t> context = {})
    {
        auto editor = editor_reader();
        return std::make_unique<Arrangement>(
          engine.eng,
          peaks,
          context ? std::move(*context) : Arrangement::context_t{ store().get_context() },
          arrangement_reader(),
          cache ? *cache : cache_reader(),
          editor[&model::editor::timeline],
          editor[&model::editor::player],
          editor[&model::editor::selection],
          store().map([](model::composer_app const& a) { return a.settings.recording; }),
          flux::make_constant((work() / "song.zan").string()));
    }

    Arrangement& arr()
    {
        if (!arrangement_) {
            arrangement_ = make_arrangement();
            check_model(arrangement_->timeline());
            check_model(arrangement_->tracks());
            check_model(arrangement_->sections());
            check_model(arrangement_->forms());
        }
        return *arrangement_;
    }

    model::arrangement current() { return model::visible_arrangement(app()); }

    template<typename Id>
    static std::vector<Id> ids_of(persist::flex_vector<Id> const& v)
    {
        return { v.begin(), v.end() };
    }

    // Applies one arrangement edit as the interface would.
    void edit(model::arrangement_action a)
    {
        arr().context().dispatch(model::edit_action{ std::move(a) });
        settle();
    }

    std::unique_ptr<Arrangement> arrangement_;
};

} // namespace zan::qml::test
