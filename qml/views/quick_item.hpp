#pragma once

#include "lib/paint/painter.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>

#include <type_traits>
#include <utility>

class QPainter;

namespace zan::paint {

// The setter rule of every view item, painted or not: an equal value changes
// nothing (a NaN is never equal); otherwise store and tell with the new
// value. True when it changed, so the item asks for a frame.
template<typename Item, typename V, typename... Args>
bool assign_property(Item& item,
                     V& member,
                     std::type_identity_t<V> value,
                     void (Item::*changed)(Args...))
{
    if (member == value)
        return false;
    member = std::move(value);
    (item.*changed)(member);
    return true;
}
// Objects the view reads but does not own: held guarded, so a view that
// outlives one reads null.
template<typename Item, typename O, typename... Args>
bool assign_property(Item& item, QPointer<O>& member, O* value, void (Item::*changed)(Args...))
{
    if (member == value)
        return false;
    member = value;
    (item.*changed)(value);
    return true;
}

// What every painted view shares: the pixel alignment of shapes and text,
// each frame drawn through our painter inside the interface boundary, and
// the setter rule of its properties.
class quick_item_base : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(PixelAlign pixelAlign READ pixelAlign WRITE setPixelAlign NOTIFY pixelAlignChanged)
    Q_PROPERTY(PixelAlign pixelAlignText READ pixelAlignText WRITE setPixelAlignText NOTIFY
                 pixelAlignTextChanged)

  public:
    enum PixelAlign
    {
        PixelAlignNone = 0,
        PixelAlignHalf = 1,
        PixelAlignFull = 2,
    };
    Q_ENUM(PixelAlign)

    explicit quick_item_base(QQuickItem* parent = nullptr);

    PixelAlign pixelAlign() const { return pixel_align_; }
    void setPixelAlign(PixelAlign align);
    PixelAlign pixelAlignText() const { return pixel_align_text_; }
    void setPixelAlignText(PixelAlign align);

    // GUI thread: a frame of the scene graph. Nothing while the item has no
    // area; what the view's paint throws is logged and ends the frame.
    void paint(QPainter* target) final;

  Q_SIGNALS:
    void pixelAlignChanged(zan::paint::quick_item_base::PixelAlign align);
    void pixelAlignTextChanged(zan::paint::quick_item_base::PixelAlign align);

  protected:
    // Any thread: asks for a frame, queued to the item's thread when called
    // from another.
    void request_repaint();

    // The setter rule (assign_property), then a frame.
    template<typename Item, typename V, typename... Args>
    bool set_property(V& member, std::type_identity_t<V> value, void (Item::*changed)(Args...))
    {
        if (!assign_property(static_cast<Item&>(*this), member, std::move(value), changed))
            return false;
        request_repaint();
        return true;
    }
    template<typename Item, typename O, typename... Args>
    bool set_property(QPointer<O>& member, O* value, void (Item::*changed)(Args...))
    {
        if (!assign_property(static_cast<Item&>(*this), member, value, changed))
            return false;
        request_repaint();
        return true;
    }

  private:
    virtual void paint_frame_(painter& p) = 0;

    PixelAlign pixel_align_ = PixelAlignNone;
    PixelAlign pixel_align_text_ = PixelAlignNone;
};

// The base of a painted view T, which draws each frame in its own
// `paint(paint::painter&)` (const or not).
template<typename T>
class quick_item : public quick_item_base
{
  public:
    using quick_item_base::quick_item_base;

  private:
    void paint_frame_(painter& p) final { static_cast<T&>(*this).paint(p); }
};

} // namespace zan::paint

// The base a painted view T names in its head. Moc records a base as it is
// written, and QML's type tools know no template, so moc reads the class
// every painted view shares; the compiler reads the template.
#ifdef Q_MOC_RUN
#define ZAN_PAINTED_ITEM(T) zan::paint::quick_item_base
#else
#define ZAN_PAINTED_ITEM(T) zan::paint::quick_item<T>
#endif
