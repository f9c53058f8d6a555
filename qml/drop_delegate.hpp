#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace zan::qml {

class DropDelegateArea;

// What one drag carries; fixed when the drag begins.
class DragData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    Q_PROPERTY(QList<QUrl> urls READ urls CONSTANT)
    Q_PROPERTY(QObject* source READ source CONSTANT)

  public:
    DragData(QStringList keys, QList<QUrl> urls, QObject* source);

    QStringList keys() const { return keys_; }
    QList<QUrl> urls() const { return urls_; }
    // Null once the source object is gone.
    QObject* source() const { return source_; }

  private:
    QStringList keys_;
    QList<QUrl> urls_;
    QPointer<QObject> source_;
};

// Routes the drags that the interface runs inside its window to the drop
// areas registered with it: the first registered area under the pointer that
// accepts the drag receives it, whatever the stacking. Positions are global.
// GUI thread only.
class DropDelegate : public QObject
{
    Q_OBJECT

  public:
    explicit DropDelegate(QObject* parent = nullptr);
    ~DropDelegate() override;

    // Ends a drag still in progress first; false, with nothing else done,
    // while no area is registered.
    Q_INVOKABLE bool dragBegin(QPointF pos, QStringList keys, QList<QUrl> urls, QObject* source);
    Q_INVOKABLE bool dragMove(QPointF pos);
    Q_INVOKABLE bool drop(QPointF pos);
    Q_INVOKABLE void dragEnd();

  private:
    friend class DropDelegateArea;

    struct AreaState
    {
        QPointer<DropDelegateArea> area;
        bool rejected = false;
    };

    bool try_enter_area(QPointF const& pos);
    void exit_area();
    void add_area(DropDelegateArea* area);
    void remove_area(DropDelegateArea* area);
    void end_drag();
    void purge_dead_areas();

    std::vector<AreaState> areas_;
    QPointer<DropDelegateArea> current_;
    QPointer<DragData> drag_;
};

// A drop target: accepts drags with one of its keys and, for file URLs
// ("text/uri-list"), one of its file types.
class DropDelegateArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(
      zan::qml::DropDelegate* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(zan::qml::DragData* drag READ drag NOTIFY dragChanged)
    Q_PROPERTY(QStringList keys READ keys WRITE setKeys NOTIFY keysChanged)
    Q_PROPERTY(QStringList fileTypes READ fileTypes WRITE setFileTypes NOTIFY fileTypesChanged)
    Q_PROPERTY(bool containsDrag READ containsDrag NOTIFY containsDragChanged)

  public:
    explicit DropDelegateArea(QQuickItem* parent = nullptr);
    ~DropDelegateArea() override;

    DropDelegate* delegate() const { return delegate_; }
    void setDelegate(DropDelegate* delegate);
    DragData* drag() const { return drag_; }
    void setDrag(DragData* drag);
    QStringList keys() const { return keys_; }
    void setKeys(QStringList keys);
    QStringList fileTypes() const { return file_types_; }
    void setFileTypes(QStringList types);
    bool containsDrag() const { return drag_ != nullptr; }

    bool accepts(DragData const* data) const;

  Q_SIGNALS:
    void delegateChanged(zan::qml::DropDelegate* delegate);
    void dragChanged(zan::qml::DragData* drag);
    void keysChanged(QStringList keys);
    void fileTypesChanged(QStringList fileTypes);
    void containsDragChanged(bool containsDrag);
    void entered(QPointF pos, zan::qml::DragData const* data);
    void positionChanged(QPointF pos, zan::qml::DragData const* data);
    void exited();
    void dropped(zan::qml::DragData const* data);

  private:
    QPointer<DropDelegate> delegate_;
    QPointer<DragData> drag_;
    QStringList keys_;
    QStringList file_types_;
};

} // namespace zan::qml
