#pragma once

#include <QWidget>

class QLabel;
class LQNewContactsGroupSectionView;

namespace platform {
class ImageView;
} // namespace platform

class LQNewContactsGroupSectionViewDelegate
{
public:
    virtual ~LQNewContactsGroupSectionViewDelegate() = default;
    virtual void contactsGroupSectionView(LQNewContactsGroupSectionView *view, bool selected) {}
};

// The header of one class on the parents' tab: the class name and an arrow
// that turns while the class is open. A tap flips it and tells the delegate.
class LQNewContactsGroupSectionView final : public QWidget
{
    Q_OBJECT

public:
    explicit LQNewContactsGroupSectionView(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] qint64 index() const { return m_index; }
    void setIndex(qint64 index) { m_index = index; }
    // Non-owning: the screen that made the header outlives it.
    void setDelegate(LQNewContactsGroupSectionViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] QWidget *lineView2() const { return m_lineView2; }
    // The arrow's turn in degrees: 90 while open.
    [[nodiscard]] int arrowRotation() const { return m_selected ? 90 : 0; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showArrow();

    QLabel *const m_titleLabel;
    QLabel *const m_arrow;
    QWidget *const m_lineView1;
    QWidget *const m_lineView2;
    bool m_selected = false;
    qint64 m_index = 0;
    LQNewContactsGroupSectionViewDelegate *m_delegate = nullptr;
};
