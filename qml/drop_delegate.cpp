/*
 * Runs drags inside the window: dragBegin stores the data and looks for an area under the pointer,
 * dragMove keeps the current area informed or changes it, drop delivers to it, and dragEnd clears
 * up. Areas register themselves through setDelegate and leave in their destructor. Signal handlers
 * may destroy areas, change the registrations or end the drag in the middle of a call, so the code
 * holds QPointers and tests them again after emitting.
 */
#include "qml/drop_delegate.hpp"

#include "qml/boundary.hpp"

#include <algorithm>
#include <utility>

namespace zan::qml {

namespace {

const QString uri_list_key = QStringLiteral("text/uri-list");

// One matching URL is enough. Types are given without the dot: "wav" matches a URL ending in
// ".WAV", but not one ending in "wav" with no dot before it.
bool has_file_type(QList<QUrl> const& urls, QStringList const& types)
{
    for (auto const& url : urls) {
        auto const text = url.toString();
        for (auto const& type : types)
            if (text.endsWith(QLatin1Char('.') + type, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

} // namespace

DragData::DragData(QStringList keys, QList<QUrl> urls, QObject* source)
  : keys_{ std::move(keys) }
  , urls_{ std::move(urls) }
  , source_{ source }
{
}

DropDelegate::DropDelegate(QObject* parent)
  : QObject{ parent }
{
}

DropDelegate::~DropDelegate()
{
    // The data has no parent, so the delegate must free it; deleteLater lets a handler that is
    // still using it finish first.
    if (drag_)
        drag_->deleteLater();
}

bool DropDelegate::dragBegin(QPointF pos, QStringList keys, QList<QUrl> urls, QObject* source)
{
    return guarded("dragBegin", [&] {
        if (areas_.empty())
            return false;
        // An area entered by an unfinished drag would keep its highlight.
        if (drag_)
            end_drag();
        // Ending the old drag purges dead areas and runs exit handlers, which may have removed the
        // last area.
        if (areas_.empty())
            return false;
        drag_ = new DragData{ std::move(keys), std::move(urls), source };
        // A refusal lasts for one drag only, so each area may be asked again.
        for (auto& record : areas_)
            record.rejected = false;
        try_enter_area(pos);
        return true;
    });
}

bool DropDelegate::dragMove(QPointF pos)
{
    return guarded("dragMove", [&] {
        if (!drag_)
            return false;
        if (current_) {
            auto const local = current_->mapFromGlobal(pos);
            if (current_->contains(local)) {
                Q_EMIT current_->positionChanged(local, drag_);
                return true;
            }
            // The old area is left before a new one is sought, so exited comes before the next
            // entered within the same move.
            exit_area();
        }
        try_enter_area(pos);
        return true;
    });
}

bool DropDelegate::drop(QPointF pos)
{
    return guarded("drop", [&] {
        if (!drag_)
            return false;
        // True means that a drag is running, not that an area took the drop.
        if (!current_)
            return true;
        auto const local = current_->mapFromGlobal(pos);
        // The pointer may have left the area since the last move; the area then gets exited and no
        // dropped.
        if (!current_->contains(local)) {
            exit_area();
            return true;
        }
        // The handler of dropped may destroy the area, hence the guarded copy. current_ is not
        // cleared here, so a dragEnd that follows still sends exited to a surviving area.
        QPointer<DropDelegateArea> area = current_;
        Q_EMIT area->dropped(drag_);
        if (area)
            area->setDrag(nullptr);
        return true;
    });
}

void DropDelegate::dragEnd()
{
    guarded("dragEnd", [&] { end_drag(); });
}

void DropDelegate::end_drag()
{
    // The area is left while the data still exists, because its exited handler may read the drag.
    if (current_)
        exit_area();
    if (drag_) {
        drag_->deleteLater();
        drag_ = nullptr;
    }
    purge_dead_areas();
}

bool DropDelegate::try_enter_area(QPointF const& pos)
{
    // By position: a signal handler may register or remove areas.
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        auto area = areas_[i].area;
        if (!area || areas_[i].rejected)
            continue;
        auto const local = area->mapFromGlobal(pos);
        if (!area->contains(local))
            continue;
        // A refusing area is not asked again during this drag, even if its keys or visibility
        // change meanwhile.
        if (!area->accepts(drag_)) {
            areas_[i].rejected = true;
            continue;
        }
        // current_ is set before any signal goes out, so a handler that ends the drag also leaves
        // this area. The test after setDrag covers that case and a destroyed area.
        current_ = area;
        area->setDrag(drag_);
        if (area && drag_)
            Q_EMIT area->entered(local, drag_);
        return true;
    }
    return false;
}

void DropDelegate::exit_area()
{
    QPointer<DropDelegateArea> area = current_;
    // Cleared before the signal, so a handler of exited that calls dragEnd does not leave the same
    // area twice.
    current_ = nullptr;
    Q_EMIT area->exited();
    if (area)
        area->setDrag(nullptr);
}

void DropDelegate::add_area(DropDelegateArea* area)
{
    areas_.push_back({ area, false });
}

void DropDelegate::remove_area(DropDelegateArea* area)
{
    std::erase_if(areas_, [area](AreaState const& r) { return !r.area || r.area == area; });
}

void DropDelegate::purge_dead_areas()
{
    std::erase_if(areas_, [](AreaState const& r) { return !r.area; });
}

DropDelegateArea::DropDelegateArea(QQuickItem* parent)
  : QQuickItem{ parent }
{
}

DropDelegateArea::~DropDelegateArea()
{
    // QPointers to this object are cleared only in the QObject destructor, which runs later, so
    // the entry can still be found by address.
    if (delegate_)
        delegate_->remove_area(this);
}

void DropDelegateArea::setDelegate(DropDelegate* delegate)
{
    guarded("setDelegate", [&] {
        if (delegate == delegate_.data())
            return;
        // An area belongs to one delegate at a time. Joining puts it at the end of the list,
        // behind the areas registered earlier.
        if (delegate_)
            delegate_->remove_area(this);
        delegate_ = delegate;
        if (delegate)
            delegate->add_area(this);
        Q_EMIT delegateChanged(delegate);
    });
}

void DropDelegateArea::setDrag(DragData* drag)
{
    guarded("setDrag", [&] {
        if (drag == drag_.data())
            return;
        // Replacing one drag by another changes drag but not containsDrag, so the second signal
        // needs the earlier state.
        bool const had = drag_ != nullptr;
        drag_ = drag;
        Q_EMIT dragChanged(drag);
        if (had != (drag != nullptr))
            Q_EMIT containsDragChanged(drag != nullptr);
    });
}

void DropDelegateArea::setKeys(QStringList keys)
{
    guarded("setKeys", [&] {
        if (keys == keys_)
            return;
        keys_ = std::move(keys);
        Q_EMIT keysChanged(keys_);
    });
}

void DropDelegateArea::setFileTypes(QStringList types)
{
    guarded("setFileTypes", [&] {
        if (types == file_types_)
            return;
        file_types_ = std::move(types);
        Q_EMIT fileTypesChanged(file_types_);
    });
}

bool DropDelegateArea::accepts(DragData const* data) const
{
    // An area without keys accepts nothing, and neither does a hidden one.
    if (!data || !isVisible() || data->keys().isEmpty() || keys_.isEmpty())
        return false;
    for (auto const& key : data->keys()) {
        if (!keys_.contains(key, Qt::CaseSensitive))
            continue;
        // The file types restrict only the URL key: a drag that also carries another key of this
        // area is accepted whatever its files are. Without file types, the URL key alone is
        // enough.
        if (key != uri_list_key || file_types_.isEmpty() ||
            has_file_type(data->urls(), file_types_))
            return true;
    }
    return false;
}

} // namespace zan::qml
