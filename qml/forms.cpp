/*
 * Turns calls on the form list and on its single rows into store actions, and shows the store's
 * state through readers. Nothing is changed locally: a write is dispatched, and properties such as
 * a form's name follow from the reader. The list dispatches arrangement actions, while a row
 * dispatches form actions that make_object wraps with the row's id.
 */
#include "qml/forms.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"
#include "qml/list_checks.hpp"
#include "qml/views/painted_name.hpp"

#include <QJSEngine>

#include <cstdint>
#include <memory>
#include <utility>

namespace zan::qml {

Form::Form(flux::context<model::form_action> context, flux::reader<model::form> form)
  : context_{ std::move(context) }
  , id_{ "id", form[&model::form::id].zoom(from_form_id), this, &Form::idChanged }
  , name_{ "name", form.map(shown_name_of<model::form>), this, &Form::nameChanged }
{
}

// The action carries no id; the context given to this row adds it.
void Form::changeName(QString v)
{
    guarded("changeName",
            [&] { context_.dispatch(model::change_form_name_action{ v.toStdString() }); });
}

Forms::Forms(flux::context<model::arrangement_action> context,
             flux::reader<form_table> forms,
             flux::reader<persist::flex_vector<model::form_id>> order,
             flux::reader<model::form_id> current_form,
             flux::reader<model::arrangement_id> document_id)
  : form_list_base{ std::move(forms), std::move(order), std::move(document_id) }
  , context_{ std::move(context) }
  , current_form_{ std::move(current_form) }
{
}

ConstBoolValue* Forms::isCurrent(QString id)
{
    return guarded("isCurrent", static_cast<ConstBoolValue*>(nullptr), [&] {
        auto const parsed = id_from_text<model::form_id>(id);
        // The id is captured by value because the mapped reader outlives this call.
        auto flag = std::make_unique<ConstBoolValue>(
          current_form_.map([parsed](model::form_id const& current) { return current == parsed; }));
        // Ownership passes to the JavaScript engine before the release, so the unique_ptr still
        // frees the flag if anything throws earlier.
        QJSEngine::setObjectOwnership(flag.get(), QJSEngine::JavaScriptOwnership);
        return flag.release();
    });
}

void Forms::add()
{
    guarded("add", [&] { context_.dispatch(model::add_form_action{}); });
}

void Forms::select(QString id)
{
    on_entity("select form", "select", id, [&] {
        context_.dispatch(model::select_form_action{ id_from_text<model::form_id>(id) });
    });
}

void Forms::remove(QString id)
{
    on_entity("remove form", "remove", id, [&] {
        context_.dispatch(model::delete_form_action{ id_from_text<model::form_id>(id) });
    });
}

void Forms::reorder(int from_index, int to_index)
{
    // Wrapped to unsigned, a negative position is past the end: the reducer
    // leaves the order as it is.
    guarded("reorder", [&] {
        // For example, -1 becomes 18446744073709551615, beyond the end of a list of any size.
        context_.dispatch(model::reorder_forms_action{
          static_cast<std::uint64_t>(static_cast<std::int64_t>(from_index)),
          static_cast<std::uint64_t>(static_cast<std::int64_t>(to_index)) });
    });
}

void Forms::duplicate()
{
    guarded("duplicate", [&] { context_.dispatch(model::duplicate_current_form_action{}); });
}

QObject* Forms::make_object(model::form_id id, flux::reader<model::form> form) const
{
    // The row's lambda takes its own copy of the context, so it does not depend on this list
    // object staying alive.
    auto list = context_;
    flux::context<model::form_action> row{
        [id, list](model::form_action a) {
            // Addressing by id rather than position keeps a row's edits on its own form after a
            // reorder.
            return list.dispatch(model::specific_form_action{ id, std::move(a) });
        },
        list.loop()
    };
    return new Form{ std::move(row), std::move(form) };
}

Forms::~Forms() = default;

} // namespace zan::qml
