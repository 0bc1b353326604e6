#pragma once

#include "platform/ui/TableViewCell.h"

#include <QColor>
#include <QList>

class QLabel;
struct OCClassNoticeModel;

namespace platform {
class ImageView;
} // namespace platform

// What a teacher's and a director's school-affair rows share: the sender's
// head, name and time, the text, and three picture views.
class SchoolAffairCell : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kDefaultSender = QStringLiteral("默认园长");

    [[nodiscard]] QLabel *contentTextLabel() const { return m_contentTextLabel; }
    [[nodiscard]] QList<platform::ImageView *> imageViewArray() const { return m_imageViews; }

protected:
    SchoolAffairCell(const QString &identifier, const QColor &background, qreal headRadius);

    // Sender, time and text of the record; every picture view hidden with
    // its load cancelled, for the row to place the pictures it shows.
    void showSender(const OCClassNoticeModel &model);
    virtual void pictureTapped(int index) = 0;

    platform::ImageView *m_headImageView;
    QLabel *m_nickLabel;
    QLabel *m_datatimeLabel;
    QLabel *m_contentTextLabel;
    QWidget *m_imageContentView;
    QList<platform::ImageView *> m_imageViews;
};
