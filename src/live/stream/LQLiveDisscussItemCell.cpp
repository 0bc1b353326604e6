/*
 * Builds a chat row with a clear background whose single rich text label fills the row inside a
 * margin of 15 at the sides and 8 above and below.
 */
#include "live/stream/LQLiveDisscussItemCell.h"

#include "live/classroom/LQLivingClassroomMessageCell.h"

LQLiveDisscussItemCell::LQLiveDisscussItemCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_cellContentLabel(new LiveRichTextLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
}

void LQLiveDisscussItemCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_cellContentLabel->setGeometry(rect().adjusted(15, 8, -15, -8));
}
