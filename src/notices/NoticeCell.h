#pragma once

#include "platform/ui/TableViewCell.h"

#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
struct NoticeModel;

// The read-status row under a notice: the pupils four to a row, read ones
// in green, the others with a telephone sign that offers to call the
// parent; and the resend button for the unread ones.
class NoticeCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("noticeCell");

    NoticeCell();

    void setNoticeModel(const std::shared_ptr<NoticeModel> &notice);
    [[nodiscard]] std::shared_ptr<NoticeModel> noticeModel() const { return m_notice; }

    // Set by the list: resend for this notice, call a pupil's parent.
    std::function<void(const std::shared_ptr<NoticeModel> &notice)> onRepeat;
    std::function<void(const QString &studentName, const QString &tellPhone)> onCall;

    [[nodiscard]] QPushButton *repeatBtn() const { return m_repeatBtn; }
    [[nodiscard]] QList<QPushButton *> studentButtons() const { return m_buttons; }
    [[nodiscard]] QString tellPhone() const { return m_tellPhone; }

    void repeatBtnClick();

protected:
    void layoutSubviews() override;

private:
    void rebuildGrid();

    std::shared_ptr<NoticeModel> m_notice;
    QLabel *m_greenLabel;
    QPushButton *m_repeatBtn;
    QWidget *m_studentsContentView;
    QList<QPushButton *> m_buttons;
    QString m_tellPhone;
};
