/*
 * Declares a table row for one notice and the interface through which it reports clicks. The row
 * shares the notice with its owner through a shared_ptr and changes its open flag directly, so the
 * owner sees the change without copying anything back.
 */
#pragma once

#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
struct NoticeModel;

namespace platform {
class ImageView;
} // namespace platform

class NoticeFirstCell;

// Each call passes the cell it came from, so one delegate can serve many rows.
class NoticeFirstCellDelegate
{
public:
    virtual ~NoticeFirstCellDelegate() = default;
    // isExpand is the state after the click, already stored in the notice.
    virtual void noticeFirstCellLookBtnClicked(NoticeFirstCell *cell, bool isExpand) = 0;
    // index is the position of the tapped picture; the list holds the row's picture views,
    // including those hidden because the notice has fewer pictures.
    virtual void noticeFirstCellImageViewTapedWithIndex(NoticeFirstCell *cell, qint64 index,
                                                        const QList<platform::ImageView *> &imageViewArray) = 0;
    virtual void noticeFirstCellNoticeId(NoticeFirstCell *cell, quint64 noticeId) = 0;
};

// The notice row of the class-notice list: date and weekday, text, up to
// three pictures, the read count, delete and "查看"/"收起".
class NoticeFirstCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("cell");

    NoticeFirstCell();

    void setNoticeModel(const std::shared_ptr<NoticeModel> &notice);
    [[nodiscard]] std::shared_ptr<NoticeModel> noticeModel() const { return m_notice; }
    // Not owned: the delegate must outlive the cell or be set back to null first.
    void setDelegate(NoticeFirstCellDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] QPushButton *lookBtn() const { return m_lookBtn; }
    [[nodiscard]] QPushButton *delBtn() const { return m_delBtn; }
    [[nodiscard]] QLabel *contentLabel() const { return m_contentLabel; }
    [[nodiscard]] QLabel *knowLabel() const { return m_knowLabel; }
    [[nodiscard]] QList<platform::ImageView *> imgViewArray() const { return m_imageViews; }

    void lookBtnClick();
    void delBtnClick();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Null until setNoticeModel is called; the click handlers then do nothing.
    std::shared_ptr<NoticeModel> m_notice;
    NoticeFirstCellDelegate *m_delegate = nullptr;
    QLabel *m_dateLabel;
    QLabel *m_weekLabel;
    QLabel *m_contentLabel;
    QLabel *m_knowLabel;
    QPushButton *m_lookBtn;
    QPushButton *m_delBtn;
    QWidget *m_imageContentView;
    QList<platform::ImageView *> m_imageViews;
};
