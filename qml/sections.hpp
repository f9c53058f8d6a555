#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/section.hpp"
#include "model/arrangement/section_action.hpp"
#include "qml/object_list_model.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// One section as the interface sees it. Its context tags each action with
// the section it stands for, so the object keeps working (to no effect) and
// keeps its last values once the section is gone.
class Section : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    // The name as far as a row can show it: a name field shows and edits this.
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    // The length in beats, whatever the name says.
    Q_PROPERTY(double durationS READ durationS NOTIFY durationSChanged)

  public:
    Section(flux::context<model::section_action> context, flux::reader<model::section> section);

    QString type() const { return QStringLiteral("section"); }
    QString id() const { return id_.get(); }
    QString name() const { return name_.get(); }
    double durationS() const { return duration_s_.get(); }

    Q_INVOKABLE void changeName(QString v);

  Q_SIGNALS:
    void idChanged(QString id);
    void nameChanged(QString name);
    void durationSChanged(double durationS);

  private:
    flux::context<model::section_action> context_;
    flux::bound_property<QString> id_;
    flux::bound_property<QString> name_;
    flux::bound_property<double> duration_s_;
};

using section_table = persist::table<model::section>;
using section_list_base = object_list_model<model::section, section_table>;

// The arrangement's sections in their display order, one `Section` per row.
class Sections : public section_list_base
{
    Q_OBJECT

  public:
    Sections(flux::context<model::arrangement_action> context,
             flux::reader<section_table> sections,
             flux::reader<persist::flex_vector<model::section_id>> order,
             flux::reader<model::arrangement_id> document_id);
    ~Sections() override;

    // A new `Section` owned by the script side, or null when no section has
    // the id (or the text is no id).
    Q_INVOKABLE zan::qml::Section* find(QString id);
    Q_INVOKABLE void remove(QString id);

  protected:
    QObject* make_object(model::section_id id, flux::reader<model::section> section) const override;

  private:
    flux::context<model::arrangement_action> context_;
};

} // namespace zan::qml
