#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

class LiveTapArea;
class LQClassMyCell;
class QLabel;

namespace platform {
class ImageView;
} // namespace platform

class ClassMyCellDelegate
{
public:
    virtual ~ClassMyCellDelegate() = default;
    // The status area asks to book ("预约") or cancel ("取消预约") `publicModel`.
    virtual void classMyCell(LQClassMyCell *cell, const LQEducateLiveRadioModelPtr &publicModel, const QString &order)
    {
        Q_UNUSED(cell)
        Q_UNUSED(publicModel)
        Q_UNUSED(order)
    }
};

// A live lesson in "我的学堂": head image with the state tag, title, the
// times or the introduction, and the action ("进入直播", "预约", "取消预约",
// "观看回放") whose area books or cancels a lesson not started.
class LQClassMyCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("myCell");
    static inline const QString kBook = QStringLiteral("预约");
    static inline const QString kCancel = QStringLiteral("取消预约");

    explicit LQClassMyCell(QWidget *parent = nullptr);

    void setLiveRadioModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveRadioModel() const { return m_model; }
    void setDelegate(ClassMyCellDelegate *delegate) { m_delegate.set(delegate); }
    // The action's look after a booking ("取消预约") or a cancelling ("预约").
    void showBooked(bool booked);

    [[nodiscard]] platform::ImageView *headImgView() const { return m_headImgView; }
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *headLabel() const { return m_headLabel; }
    [[nodiscard]] QLabel *timeLabel() const { return m_timeLabel; }
    [[nodiscard]] QLabel *statusLabel() const { return m_statusLabel; }
    [[nodiscard]] LiveTapArea *statusContentView() const { return m_statusContentView; }
    [[nodiscard]] QString statusImageName() const { return m_statusImageName; }

protected:
    void layoutSubviews() override;

private:
    void tapGestureAction();
    void setAction(const QString &text, const QColor &colour, const QString &icon);
    void setHead(const QString &text, const QColor &background);

    LQEducateLiveRadioModelPtr m_model;
    platform::WeakDelegate<ClassMyCellDelegate> m_delegate;
    platform::ImageView *const m_headImgView;
    QLabel *const m_headLabel;
    QLabel *const m_titleLabel;
    QLabel *const m_timeLabel;
    LiveTapArea *const m_statusContentView;
    platform::ImageView *const m_statusImgView;
    QLabel *const m_statusLabel;
    QString m_statusImageName;
};
