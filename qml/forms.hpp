#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/form_action.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/const_bool_value.hpp"
#include "qml/object_list_model.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// One form: its id and name. Its context tags each action with the form it
// stands for.
class Form : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    // The name as far as a row can show it: a name field shows and edits this.
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

  public:
    Form(flux::context<model::form_action> context, flux::reader<model::form> form);

    QString id() const { return id_.get(); }
    QString name() const { return name_.get(); }

    Q_INVOKABLE void changeName(QString v);

  Q_SIGNALS:
    void idChanged(QString id);
    void nameChanged(QString name);

  private:
    flux::context<model::form_action> context_;
    flux::bound_property<QString> id_;
    flux::bound_property<QString> name_;
};

using form_table = persist::table<model::form>;
using form_list_base = object_list_model<model::form, form_table>;

// The arrangement's forms in their order, one `Form` per row, with the
// operations on the set of forms.
class Forms : public form_list_base
{
    Q_OBJECT

  public:
    Forms(flux::context<model::arrangement_action> context,
          flux::reader<form_table> forms,
          flux::reader<persist::flex_vector<model::form_id>> order,
          flux::reader<model::form_id> current_form,
          flux::reader<model::arrangement_id> document_id);
    ~Forms() override;

    // A new flag, owned by the script side, that follows whether the form
    // is the current one; null for a text that is no id.
    Q_INVOKABLE zan::qml::ConstBoolValue* isCurrent(QString id);
    Q_INVOKABLE void add();
    Q_INVOKABLE void select(QString id);
    // The last form stays: removing it changes nothing.
    Q_INVOKABLE void remove(QString id);
    // Positions outside the list change nothing.
    Q_INVOKABLE void reorder(int from_index, int to_index);
    Q_INVOKABLE void duplicate();

  protected:
    QObject* make_object(model::form_id id, flux::reader<model::form> form) const override;

  private:
    flux::context<model::arrangement_action> context_;
    flux::reader<model::form_id> current_form_;
};

} // namespace zan::qml
