#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

#include "platform/ui/ImageView.h"

#include <QPointer>

class LiveTapArea;
class LQBabyTodayClassCell;
class QLabel;

namespace platform {
class ImageView;
} // namespace platform

class BabyTodayClassCellDelegate
{
public:
    virtual ~BabyTodayClassCellDelegate() = default;
    // The status area of a lesson on air was tapped.
    virtual void babyTodayClassCell(LQBabyTodayClassCell *cell, const LQEducateLiveRadioModelPtr &liveRadioModel) = 0;
};

// One of today's lessons on the lecture tab home: head image, title, the
// times or the introduction, and a status area that is also the booking
// control of a lesson not started ("预约" / "取消预约").
class LQBabyTodayClassCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("todayClassCell");
    static constexpr int kHeight = 65;

    explicit LQBabyTodayClassCell(QWidget *parent = nullptr);

    void setLiveRadioModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveRadioModel() const { return m_model; }
    void setDelegate(BabyTodayClassCellDelegate *delegate) { m_delegate.set(delegate); }

    [[nodiscard]] platform::ImageView *classImgView() const { return m_classImgView; }
    [[nodiscard]] QLabel *classTitleLabel() const { return m_classTitleLabel; }
    [[nodiscard]] QWidget *timeBtn() const { return m_timeBtn; }
    [[nodiscard]] QLabel *classInfoLabel() const { return m_classInfoLabel; }
    [[nodiscard]] QLabel *orderStatusLabel() const { return m_orderStatusLabel; }
    [[nodiscard]] LiveTapArea *statusContentView() const { return m_statusContentView; }
    [[nodiscard]] QString timeImageName() const { return m_timeImageName; }
    [[nodiscard]] int classInfoLabelX() const { return m_classInfoLabelX; }

protected:
    void layoutSubviews() override;

private:
    void tapGestureAction();
    void setStatusLook(const QString &text, const QColor &colour, const QString &icon);

    LQEducateLiveRadioModelPtr m_model;
    platform::WeakDelegate<BabyTodayClassCellDelegate> m_delegate;
    platform::ImageView *const m_classImgView;
    QLabel *const m_classTitleLabel;
    platform::ImageView *const m_timeBtn;
    QLabel *const m_classInfoLabel;
    LiveTapArea *const m_statusContentView;
    platform::ImageView *const m_timeImgView;
    QLabel *const m_orderStatusLabel;
    QString m_timeImageName;
    int m_classInfoLabelX = -16;
};
