#pragma once

#include "notices/LQNoticeModel.h"
#include "platform/ui/TableViewCell.h"

#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace platform {
class ImageView;
} // namespace platform

// A notice of the compact list in one row: date, weekday, text, pictures,
// read count, the pupils by read state and the resend button.
class LQNoticeCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("noticeCell");

    LQNoticeCell();
    void setNotice(const std::shared_ptr<LQNoticeModel> &notice);
    [[nodiscard]] std::shared_ptr<LQNoticeModel> notice() const { return m_notice; }

    std::function<void(const std::shared_ptr<LQNoticeModel> &notice)> onResend;

    [[nodiscard]] QList<QLabel *> pupilLabels() const { return m_pupils; }
    [[nodiscard]] QPushButton *resendButton() const { return m_resendButton; }

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<LQNoticeModel> m_notice;
    QLabel *m_dateLabel;
    QLabel *m_weekLabel;
    QLabel *m_textLabel;
    QLabel *m_countLabel;
    QLabel *m_legendLabel;
    QPushButton *m_resendButton;
    QWidget *m_pictureArea;
    QWidget *m_pupilArea;
    QList<platform::ImageView *> m_pictures;
    QList<QLabel *> m_pupils;
};
