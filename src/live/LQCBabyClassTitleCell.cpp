/*
 * Draws a heading row with fixed text, setting colours and text once in the constructor and
 * fitting the parts to the row's width in layoutSubviews.
 */
#include "live/LQCBabyClassTitleCell.h"

#include "live/LiveLook.h"

#include <QLabel>

LQCBabyClassTitleCell::LQCBabyClassTitleCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_gap(new QWidget(contentView()))
    , m_mark(new QWidget(contentView()))
    , m_title(livelook::plainLabel(contentView(), 15, QColor(51, 51, 51)))
    , m_line(new QWidget(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    m_title->setText(QStringLiteral("今日直播"));
    const std::pair<QWidget *, QColor> fills[] = {
        {m_gap, livelook::grey244()}, {m_mark, livelook::green()}, {m_line, livelook::grey244()}};
    // A plain widget does not paint its palette's background unless it is told to fill itself.
    for (const auto &[widget, colour] : fills) {
        widget->setAutoFillBackground(true);
        widget->setPalette(QPalette(colour));
    }
}

void LQCBabyClassTitleCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    m_gap->setGeometry(0, 0, w, 5);
    m_mark->setGeometry(10, 17, 3, 18);
    m_title->setGeometry(20, 5, w - 30, 43);
    // The line takes the last pixel of the row: 48 + 1 is kHeight.
    m_line->setGeometry(10, 48, w - 20, 1);
}
