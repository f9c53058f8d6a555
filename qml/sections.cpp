/*
 * Shows the arrangement's sections to the interface as objects and takes its edits back. Values
 * flow from the store's readers into bound properties, while edits leave as actions dispatched
 * through a context, so no method here sets a property itself. The list finds or makes the row
 * objects and gives each one a context already tied to its section.
 */
#include "qml/sections.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "qml/list_checks.hpp"
#include "qml/views/painted_name.hpp"

#include <utility>
#include <variant>

namespace zan::qml {

Section::Section(flux::context<model::section_action> context, flux::reader<model::section> section)
  : context_{ std::move(context) }
  , id_{ "id", section[&model::section::id].zoom(from_section_id), this, &Section::idChanged }
  , name_{ "name", section.map(shown_name_of<model::section>), this, &Section::nameChanged }
  , duration_s_{ "durationS",
                 section[&model::section::duration].zoom(from_seconds),
                 this,
                 &Section::durationSChanged }
{
}

void Section::changeName(QString v)
{
    guarded("changeName",
            [&] { context_.dispatch(model::change_section_name_action{ v.toStdString() }); });
}

Sections::Sections(flux::context<model::arrangement_action> context,
                   flux::reader<section_table> sections,
                   flux::reader<persist::flex_vector<model::section_id>> order,
                   flux::reader<model::arrangement_id> document_id)
  : section_list_base{ std::move(sections), std::move(order), std::move(document_id) }
  , context_{ std::move(context) }
{
}

Section* Sections::find(QString id)
{
    // The null pointer is what a failed call returns. The downcast further on holds because
    // make_object builds nothing but `Section` objects.
    return guarded("find", static_cast<Section*>(nullptr), [&]() -> Section* {
        auto const parsed = id_from_text<model::section_id>(id);
        if (!items().get().find(parsed))
            return nullptr;
        return static_cast<Section*>(object_for(parsed));
    });
}

void Sections::remove(QString id)
{
    on_entity("remove section", "remove", id, [&] {
        context_.dispatch(model::delete_section_action{ id_from_text<model::section_id>(id) });
    });
}

QObject* Sections::make_object(model::section_id id, flux::reader<model::section> section) const
{
    auto list = context_;
    // Wraps a row's action in a section_edit with the row's id, so the row need not know the
    // arrangement's actions. The id and context are captured by copy, not through `this`, so the
    // row can outlive the list.
    flux::context<model::section_action> row{
        [id, list](model::section_action a) {
            return list.dispatch(model::arrangement_action{
              std::in_place_type<model::section_edit>, id, std::move(a) });
        },
        list.loop()
    };
    return new Section{ std::move(row), std::move(section) };
}

Sections::~Sections() = default;

} // namespace zan::qml
