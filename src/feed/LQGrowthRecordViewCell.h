/*
 * Declares the timeline row and the interface through which it reports a tapped picture. The owner
 * sets a delegate and then a record; the row keeps its own copy of that record, which the delegate
 * can read back from the cell when a tap arrives.
 */
#pragma once

#include "feed/LQGrowthRecordModel.h"
#include "platform/ui/TableViewCell.h"

#include <QList>

class ClipCoverView;
class LQGrowthRecordViewCell;
class QLabel;
namespace platform {
class ImageView;
}

class LQGrowthRecordViewCellDelegate
{
public:
    virtual ~LQGrowthRecordViewCellDelegate() = default;
    // The index counts from 0. The list holds all nine picture views, hidden ones included, so its
    // length is not the number of pictures in the record.
    virtual void growthRecordViewCellImageViewTaped(LQGrowthRecordViewCell *cell, int index,
                                                    const QList<platform::ImageView *> &imageViewArray) {}
};

// One post of a growth record on its timeline: the date on the left, the
// words, then the pictures or the clip.
class LQGrowthRecordViewCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    // Added to a picture view's position to make its tag, and taken off again on a tap.
    static constexpr int kTagBase = 234975;

    explicit LQGrowthRecordViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    void setDelegate(LQGrowthRecordViewCellDelegate *delegate) { m_delegate = delegate; }
    void setGrowthRecordModel(const LQGrowthRecordModel &record);
    [[nodiscard]] const LQGrowthRecordModel &growthRecordModel() const { return m_record; }
    [[nodiscard]] const QList<platform::ImageView *> &imageViewArray() const { return m_imageViewArray; }
    [[nodiscard]] QLabel *dateTimeLabel() const { return m_dateTimeLabel; }
    [[nodiscard]] QLabel *contentLabel() const { return m_contentLabel; }
    [[nodiscard]] ClipCoverView *videoView() const { return m_videoView; }

private:
    void loadImages();

    QWidget *const m_leftWrapperView;
    QLabel *const m_dateTimeLabel;
    QLabel *const m_contentLabel;
    QWidget *const m_imageContentView;
    ClipCoverView *const m_videoView;
    QList<platform::ImageView *> m_imageViewArray;
    LQGrowthRecordModel m_record;
    // Not owned and not cleared when the delegate goes, so the delegate has to live as long as the
    // row can be tapped.
    LQGrowthRecordViewCellDelegate *m_delegate = nullptr;
};
