/*
 * Shows one system notice as three labels in a table row. setInform() fills the texts, and
 * layoutSubviews() places them around the middle of the row, so the same code serves different row
 * heights.
 */
#include "notices/LQInformCell.h"

#include "notices/NoticeSupport.h"

#include <QLabel>

LQInformCell::LQInformCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
    , m_informTitle(new QLabel(contentView()))
    , m_informDate(new QLabel(contentView()))
    , m_informContent(new QLabel(contentView()))
{
    // The texts come from the server. QLabel would otherwise detect markup by itself, so plain
    // text makes tags appear as written.
    for (auto *label : {m_informTitle, m_informDate, m_informContent})
        label->setTextFormat(Qt::PlainText);
    m_informTitle->setFont(NoticeSupport::systemFont(16));
    m_informDate->setFont(NoticeSupport::systemFont(12));
    m_informDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_informDate->setStyleSheet(QStringLiteral("color: #999999;"));
    m_informContent->setFont(NoticeSupport::systemFont(13));
    m_informContent->setStyleSheet(QStringLiteral("color: #777777;"));
}

void LQInformCell::setInform(const LQInformModel &inform)
{
    m_informTitle->setText(inform.noticeTitle);
    m_informContent->setText(inform.remark);
    m_informDate->setText(NoticeSupport::relativeTime(inform.noticeDatetime));
}

void LQInformCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    const int h = height();
    // Positions count from the middle: in a row 60 high, title and date span 6 to 28 and the
    // summary 32 to 52.
    m_informTitle->setGeometry(15, h / 2 - 24, w - 130, 22);
    m_informDate->setGeometry(w - 120, h / 2 - 24, 105, 22);
    m_informContent->setGeometry(15, h / 2 + 2, w - 30, 20);
}
