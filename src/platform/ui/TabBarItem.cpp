/*
 * Holds what one tab looks like and emits changed() when a setter alters it. A picture is kept
 * either as an image or as a name still to be resolved; the getters resolve a name on first use,
 * and the image setters cancel it.
 */
#include "platform/ui/TabBarItem.h"

#include "platform/ui/ImageNamed.h"

#include <utility>

namespace platform {

TabBarItem::TabBarItem(QObject *parent)
    : QObject(parent)
{
}

TabBarItem::TabBarItem(const QString &title, const QImage &image, const QImage &selectedImage,
                       QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_image(image)
    , m_selectedImage(selectedImage)
{
}

TabBarItem *TabBarItem::withImagesNamed(const QString &title, const QString &imageName,
                                        const QString &selectedImageName, QObject *parent)
{
    auto *item = new TabBarItem(title, QImage(), QImage(), parent);
    // The names go straight into the members; no picture is looked up here.
    item->m_imageName = imageName;
    item->m_selectedImageName = selectedImageName;
    return item;
}

namespace {

QImage drawnOnce(QImage &image, QString &name)
{
    // The name is emptied before the lookup runs, so each picture is asked for once, even if the
    // result is a null image.
    if (!name.isEmpty())
        image = imageNamed(std::exchange(name, QString()));
    return image;
}

} // namespace

QImage TabBarItem::image() const
{
    return drawnOnce(m_image, m_imageName);
}

QImage TabBarItem::selectedImage() const
{
    return drawnOnce(m_selectedImage, m_selectedImageName);
}

// Every look change goes out as one `changed()`; the tab bar repaints on it.
template <class T>
void TabBarItem::store(T &member, const T &value)
{
    member = value;
    emit changed();
}

void TabBarItem::setTitle(const QString &title)
{
    if (title != m_title)
        store(m_title, title);
}

void TabBarItem::setImage(const QImage &image)
{
    // A name left pending would replace this image at the next image() call.
    m_imageName.clear();
    store(m_image, image);
}

void TabBarItem::setSelectedImage(const QImage &image)
{
    m_selectedImageName.clear();
    store(m_selectedImage, image);
}

void TabBarItem::setBadgeValue(const QString &value)
{
    // A null badge shows nothing and an empty one a dot, so null and empty differ.
    if (value != m_badgeValue || value.isNull() != m_badgeValue.isNull())
        store(m_badgeValue, value);
}

void TabBarItem::setTitlePositionAdjustment(const QPointF &offset)
{
    // There is no comparison here, so setting the same offset again still causes a repaint.
    store(m_titleOffset, offset);
}

void TabBarItem::setImageInsets(const QMargins &insets)
{
    store(m_imageInsets, insets);
}

} // namespace platform
