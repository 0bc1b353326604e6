#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

class QLabel;
class QPushButton;
class LQPlayItemCell;

class LQPlayItemCellDelegate
{
public:
    virtual ~LQPlayItemCellDelegate() = default;
    virtual void monitorPreviewCellDidSelected(LQPlayItemCell *cell) {}
};

// One camera of the camera list: its title and opening hours along the top
// 40 points, below them a dark picture area with the play control that tells
// the delegate this camera was chosen.
class LQPlayItemCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LQPlayItemCell");
    // The strip above the picture that stays visible while a camera plays.
    static constexpr int kTitleStripHeight = 40;

    explicit LQPlayItemCell(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *cellTitleLabel() const { return m_cellTitleLabel; }
    [[nodiscard]] QLabel *cellOpenTimeLabel() const { return m_cellOpenTimeLabel; }
    [[nodiscard]] QWidget *cellImageView() const { return m_cellImageView; }
    [[nodiscard]] QPushButton *cellPlayButton() const { return m_cellPlayButton; }

    void setDelegate(LQPlayItemCellDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] LQPlayItemCellDelegate *delegate() const { return m_delegate.get(); }

    // The screen's chosen camera (not the table's row selection, which this
    // list does not use); the cell shows nothing for it.
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }

    void cellSelected();

protected:
    void layoutSubviews() override;

private:
    QLabel *const m_cellTitleLabel;
    QLabel *const m_cellOpenTimeLabel;
    QWidget *const m_cellImageView;
    QPushButton *const m_cellPlayButton;
    platform::WeakDelegate<LQPlayItemCellDelegate> m_delegate;
    bool m_isSelected = false;
};
