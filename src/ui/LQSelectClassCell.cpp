/*
 * Draws a class name beside a check box that follows setIsChecked(). The box takes no input of its
 * own, so the state changes only when the owner of the row sets it.
 */
#include "ui/LQSelectClassCell.h"

#include "platform/ui/ImageNamed.h"
#include "ui/UIScreenBounds.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

const QString LQSelectClassCell::kIdentifier = QStringLiteral("LQSelectClassCell");

LQSelectClassCell::LQSelectClassCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kIdentifier, parent)
    , m_classNameLabel(new QLabel(contentView()))
    , m_checkBoxButton(new QPushButton(contentView()))
{
    m_classNameLabel->setTextFormat(Qt::PlainText);
    m_classNameLabel->setFont(UIScreenBounds::systemFont(16));
    m_classNameLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("addGrade_normal"))), QIcon::Normal,
                   QIcon::Off);
    // Off and On follow the button's checked state, so setChecked() alone swaps the picture.
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("addGrade_light"))), QIcon::Normal,
                   QIcon::On);
    m_checkBoxButton->setIcon(icon);
    m_checkBoxButton->setIconSize(QSize(22, 22));
    // Needed for setIsChecked(): a button that is not checkable ignores setChecked().
    m_checkBoxButton->setCheckable(true);
    m_checkBoxButton->setFlat(true);
    m_checkBoxButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The row takes the tap, not the box.
    m_checkBoxButton->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setSelectionStyle(SelectionStyle::None);
}

void LQSelectClassCell::setIsChecked(bool checked)
{
    m_isChecked = checked;
    m_checkBoxButton->setChecked(checked);
}

void LQSelectClassCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = contentView()->height();
    // The name ends where the box begins: a width of 320 gives it 253, from 12 to 265. The lower
    // bound of 0 avoids a negative width in a very narrow row.
    m_classNameLabel->setGeometry(12, 0, std::max(0, w - 12 - 55), h);
    m_checkBoxButton->setGeometry(w - 55, (h - 25) / 2, 45, 25);
}
