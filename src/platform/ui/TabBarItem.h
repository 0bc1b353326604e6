#pragma once

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QString>

namespace platform {

// One tab: title, image, selected image and an optional badge text
// (a null badge shows nothing).
class TabBarItem final : public QObject
{
    Q_OBJECT

public:
    explicit TabBarItem(QObject *parent = nullptr);
    TabBarItem(const QString &title, const QImage &image, const QImage &selectedImage,
               QObject *parent = nullptr);
    // The pictures of those names (imageNamed), drawn when the bar first shows
    // them: a tab bar built at start-up leaves them to the pictures being
    // drawn ahead meanwhile (prefetchImages), and a selected picture is only
    // drawn once its tab is selected.
    [[nodiscard]] static TabBarItem *withImagesNamed(const QString &title, const QString &imageName,
                                                     const QString &selectedImageName,
                                                     QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);
    [[nodiscard]] QImage image() const;
    void setImage(const QImage &image);
    [[nodiscard]] QImage selectedImage() const;
    void setSelectedImage(const QImage &image);
    [[nodiscard]] QString badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const QString &value);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] QPointF titlePositionAdjustment() const { return m_titleOffset; }
    void setTitlePositionAdjustment(const QPointF &offset);
    [[nodiscard]] QMargins imageInsets() const { return m_imageInsets; }
    void setImageInsets(const QMargins &insets);

signals:
    void changed();

private:
    template <class T>
    void store(T &member, const T &value);

    QString m_title;
    mutable QImage m_image;
    mutable QImage m_selectedImage;
    // Not drawn yet: empty once drawn or set.
    mutable QString m_imageName;
    mutable QString m_selectedImageName;
    QString m_badgeValue;
    QPointF m_titleOffset;
    QMargins m_imageInsets;
    int m_tag = 0;
};

} // namespace platform
