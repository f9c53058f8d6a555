#pragma once

#include "lib/flux/reader.hpp"
#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/ids.hpp"
#include "qml/boundary.hpp"

#include <dtl/dtl.hpp>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QJSEngine>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zan::qml {

// The rows of a list view over one ordered id vector of the arrangement,
// with one row object per row. A change of the id vector becomes the
// shortest run of row removals and insertions; a change of document resets
// the model. Changes inside an entity reach QML through its row object's own
// reader, never through the model. GUI thread only.
template<typename T, typename Map>
class object_list_model : public QAbstractListModel
{
  public:
    using id_type = typename Map::key_type;
    using ids_type = persist::flex_vector<id_type>;
    using document_id_type = model::arrangement_id;

    static constexpr int id_role = Qt::UserRole + 1;
    static constexpr int object_role = Qt::UserRole + 2;
    static constexpr int index_role = Qt::UserRole + 3;

    object_list_model(flux::reader<Map> items,
                      flux::reader<ids_type> ids,
                      flux::reader<document_id_type> document_id,
                      QObject* parent = nullptr)
      : QAbstractListModel{ parent }
      , items_{ std::move(items) }
      , rows_{ flux::with(ids, document_id).map([](ids_type const& v, document_id_type d) {
          return std::pair<ids_type, document_id_type>{ v, d };
      }) }
      , held_ids_{ rows_.get().first }
      , held_document_id_{ rows_.get().second }
    {
        rows_.watch([this](std::pair<ids_type, document_id_type> const& next) {
            follow(next.first, next.second);
        });
    }

    // A list has no children under a row.
    int rowCount(QModelIndex const& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(held_ids_.size());
    }

    QVariant data(QModelIndex const& index, int role) const override
    {
        return guarded("data", QVariant{}, [&]() -> QVariant {
            if (!index.isValid() || index.model() != this || index.column() != 0 ||
                index.row() < 0 || static_cast<std::size_t>(index.row()) >= held_ids_.size())
                return {};
            auto const& id = held_ids_[static_cast<std::size_t>(index.row())];
            switch (role) {
                case Qt::DisplayRole:
                case id_role:
                    return QString::fromStdString(id.to_string());
                case object_role:
                    if (auto* object = object_for(id))
                        return QVariant::fromValue(object);
                    return {};
                case index_role:
                    return index.row();
                default:
                    return {};
            }
        });
    }

    QHash<int, QByteArray> roleNames() const override
    {
        return { { id_role, "id" }, { object_role, "object" }, { index_role, "modelIndex" } };
    }

    // The ids of the rows, in order.
    ids_type const& held_ids() const { return held_ids_; }

  protected:
    // A new row object for id over the given reader of its entity.
    virtual QObject* make_object(id_type id, flux::reader<T> entity) const = 0;

    // The object of id's row, made at its first request and kept by the
    // model while the row is held: every view that asks for a row gets the
    // same object, so its bindings on it hold and no read makes one.
    QObject* object_for(id_type const& id) const
    {
        if (auto const found = objects_.find(id); found != objects_.end())
            return found->second;
        QObject* object = make_object(id, entity_reader(id));
        if (!object)
            return nullptr;
        object->setParent(&object_owner_);
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        objects_.emplace(id, object);
        return object;
    }

    flux::reader<Map> const& items() const { return items_; }

    // A reader of the entity under id that keeps its last contents once the
    // entity is gone, and starts empty when it is gone already.
    flux::reader<T> entity_reader(id_type const& id) const
    {
        return items_.filter_map(
          [id](Map const& m) -> std::optional<T> {
              if (auto const* found = m.find(id))
                  return *found;
              return std::nullopt;
          },
          T{});
    }

  private:
    using held_pair = std::pair<ids_type, document_id_type>;

    void follow(ids_type const& next, document_id_type document)
    {
        if (document != held_document_id_) {
            beginResetModel();
            // Before the views ask again at the reset's end.
            drop_objects([](id_type const&) { return true; });
            held_document_id_ = document;
            held_ids_ = next;
            endResetModel();
            return;
        }
        walk(next);
        held_ids_ = next;
    }

    // Row objects go after the views have left them: a removed row's
    // delegate may still read its object until the event loop runs.
    template<typename Pred>
    void drop_objects(Pred gone)
    {
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (gone(it->first)) {
                it->second->deleteLater();
                it = objects_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Applies the shortest edit script from the held ids to next, one range
    // signal per run of equal kind; the held ids always match the rows
    // announced so far.
    void walk(ids_type const& next)
    {
        std::vector<id_type> const from(held_ids_.begin(), held_ids_.end());
        std::vector<id_type> const to(next.begin(), next.end());
        dtl::Diff<id_type, std::vector<id_type>> diff{ from, to };
        diff.compose();

        auto kind = dtl::SES_COMMON;
        std::size_t start = 0;
        std::size_t position = 0;
        ids_type added;
        std::unordered_set<id_type> removed;
        std::unordered_set<id_type> inserted;
        auto close = [&] {
            if (kind == dtl::SES_DELETE) {
                beginRemoveRows({}, static_cast<int>(start), static_cast<int>(position - 1));
                held_ids_ = held_ids_.erase(start, position);
                endRemoveRows();
                position = start;
            } else if (kind == dtl::SES_ADD) {
                beginInsertRows({}, static_cast<int>(start), static_cast<int>(position - 1));
                held_ids_ = held_ids_.take(start) + added + held_ids_.drop(start);
                added = {};
                endInsertRows();
            }
        };
        for (auto const& [id, info] : diff.getSes().getSequence()) {
            if (info.type != kind) {
                close();
                kind = info.type;
                start = position;
            }
            if (info.type == dtl::SES_ADD) {
                added = std::move(added).push_back(id);
                inserted.insert(id);
            } else if (info.type == dtl::SES_DELETE) {
                removed.insert(id);
            }
            ++position;
        }
        close();
        // A row moved is removed and inserted again, and keeps its object.
        if (!removed.empty() && !objects_.empty())
            drop_objects(
              [&](id_type const& id) { return removed.count(id) && !inserted.count(id); });
    }

    flux::reader<Map> items_;
    flux::reader<held_pair> rows_;
    ids_type held_ids_;
    document_id_type held_document_id_;
    // Parent of the row objects, so that they go with the model.
    mutable QObject object_owner_;
    mutable std::unordered_map<id_type, QObject*> objects_;
};

} // namespace zan::qml
