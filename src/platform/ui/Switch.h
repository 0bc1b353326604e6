#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace platform {

// The on/off switch (51 x 31 points): a track that turns green when on and
// a white knob that slides. Toggled by a tap; setOn() from code does not
// emit valueChanged, as on the phone.
class Switch final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    [[nodiscard]] bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated = false);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] QSize sizeHint() const override { return {51, 31}; }

signals:
    // The user moved the switch.
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QVariantAnimation *const m_animation;
    qreal m_position = 0; // 0 off, 1 on
    int m_tag = 0;
};

} // namespace platform
