/*
 * Lays out a settings row and reports its switch. A value change goes through switchClicked to the
 * delegate, if one is set.
 */
#include "account/GeneralSettingCell.h"

#include "platform/ui/Switch.h"

#include <QLabel>

GeneralSettingCell::GeneralSettingCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_cellNameLabel(new QLabel(this))
    , m_switch(new platform::Switch(this))
{
    m_cellNameLabel->setTextFormat(Qt::PlainText);
    QFont font = m_cellNameLabel->font();
    font.setPixelSize(16);
    m_cellNameLabel->setFont(font);
    setSelectionStyle(SelectionStyle::None);
    connect(m_switch, &platform::Switch::valueChanged, this, [this] { switchClicked(m_switch); });
}

void GeneralSettingCell::switchClicked(platform::Switch *sswitch)
{
    if (m_delegate)
        m_delegate->switchStateChange(sswitch);
}

void GeneralSettingCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const QSize knob = m_switch->sizeHint();
    m_switch->setGeometry(width() - 15 - knob.width(), (height() - knob.height()) / 2, knob.width(), knob.height());
    // Placed after the switch because it reads the switch's x: at x 300 the caption runs from 15
    // to 290, a gap of 10. The clamp prevents a negative width in a narrow row.
    m_cellNameLabel->setGeometry(15, 0, std::max(0, m_switch->x() - 25), height());
}
