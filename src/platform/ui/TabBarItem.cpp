#include "platform/ui/TabBarItem.h"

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

void TabBarItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

void TabBarItem::setImage(const QImage &image)
{
    m_image = image;
    emit changed();
}

void TabBarItem::setSelectedImage(const QImage &image)
{
    m_selectedImage = image;
    emit changed();
}

void TabBarItem::setBadgeValue(const QString &value)
{
    if (value == m_badgeValue && value.isNull() == m_badgeValue.isNull())
        return;
    m_badgeValue = value;
    emit changed();
}

void TabBarItem::setTitlePositionAdjustment(const QPointF &offset)
{
    m_titleOffset = offset;
    emit changed();
}

void TabBarItem::setImageInsets(const QMargins &insets)
{
    m_imageInsets = insets;
    emit changed();
}

} // namespace platform
