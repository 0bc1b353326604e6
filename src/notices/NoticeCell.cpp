/*
 * Shows who has read a notice as a grid of name buttons, four to a row, with a resend button above
 * it. setNoticeModel stores the shared notice, rebuilds the grid and lays out the row. Clicks are
 * passed on through the onCall and onRepeat callbacks; the cell itself neither dials nor sends.
 * The grid's height is taken from the notice's studentsViewHeight, so that value must be computed
 * before the notice is set.
 */
#include "notices/NoticeCell.h"

#include "notices/NoticeModel.h"
#include "notices/NoticeSupport.h"

#include <QLabel>
#include <QPushButton>


NoticeCell::NoticeCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
    , m_greenLabel(new QLabel(contentView()))
    , m_repeatBtn(new QPushButton(QStringLiteral("重新发送"), contentView()))
    , m_studentsContentView(new QWidget(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    setBackgroundColor(QColor(238, 238, 238));
    // The first two characters in the read green, the rest in grey.
    m_greenLabel->setTextFormat(Qt::RichText);
    m_greenLabel->setText(QStringLiteral("<span style=\"color:#518139\">绿色</span>"
                                         "<span style=\"color:#666666\">为已读，点击未读可拨打电话</span>"));
    m_greenLabel->setFont(NoticeSupport::systemFont(12));
    m_repeatBtn->setFont(NoticeSupport::systemFont(12));
    m_repeatBtn->setStyleSheet(QStringLiteral("QPushButton { color: #3d8fc0; border: 1px solid rgb(125,206,244); "
                                              "border-radius: 4px; background: white; }"));
    connect(m_repeatBtn, &QPushButton::clicked, this, &NoticeCell::repeatBtnClick);
}

// Passing null is allowed: the old buttons go and the grid shrinks to height 0.
void NoticeCell::setNoticeModel(const std::shared_ptr<NoticeModel> &notice)
{
    m_notice = notice;
    rebuildGrid();
    layoutSubviews();
}

void NoticeCell::rebuildGrid()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    if (!m_notice)
        return;
    // The 40 is the margin of 20 on both sides, the 12 the three gaps of 4. At a screen width of
    // 320 a button is 67 wide and the columns start at 0, 71, 142 and 213, ending at 280.
    const double w = (NoticeSupport::screenWidth() - 40 - 12) / 4;
    for (int i = 0; i < m_notice->students.size(); ++i) {
        const auto &pupil = m_notice->students.at(i);
        auto *btn = new QPushButton(m_studentsContentView);
        // Rows are 40 apart and buttons 36 high. The fifth pupil, i = 4, starts the second row at
        // x 0, y 44; NoticeModel::pupilGridHeight counts with the same 40 and 4, so change them
        // together.
        btn->setGeometry(qRound((w + 4) * (i % 4)), 40 * (i / 4) + 4, qRound(w), 36);
        btn->setFont(NoticeSupport::systemFont(10));
        if (pupil.flag) {
            btn->setText(QStringLiteral("    ") + pupil.studentName);
            btn->setStyleSheet(QStringLiteral("QPushButton { color: #518139; text-align: left; padding-left: 6px; "
                                              "background: #f4f4f4; border-radius: 5px; }"));
        } else {
            btn->setText(QStringLiteral("📞") + pupil.studentName);
            btn->setProperty("tag", 10000 + i);
            btn->setStyleSheet(QStringLiteral("QPushButton { color: #555555; text-align: left; padding-left: 6px; "
                                              "background: #f4f4f4; border-radius: 5px; }"));
            // Pupils who have read the notice get no click handler. The handler keeps the index
            // and looks the pupil up when clicked, hence the fresh check of the notice and the
            // range.
            connect(btn, &QPushButton::clicked, this, [this, i] {
                if (!m_notice || i >= m_notice->students.size())
                    return;
                const auto &student = m_notice->students.at(i);
                m_tellPhone = student.userName;
                if (onCall)
                    onCall(student.studentName, m_tellPhone);
            });
        }
        btn->show();
        m_buttons.append(btn);
    }
}

void NoticeCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    // The label stops 10 short of the resend button: in a row 320 wide it runs from 20 to 210 and
    // the button from 220 to 300.
    m_greenLabel->setGeometry(20, 6, w - 130, 30);
    m_repeatBtn->setGeometry(w - 100, 8, 80, 26);
    const int gridHeight = m_notice ? int(m_notice->studentsViewHeight) : 0;
    m_studentsContentView->setGeometry(20, 40, w - 40, gridHeight);
}

void NoticeCell::repeatBtnClick()
{
    if (m_notice && onRepeat)
        onRepeat(m_notice);
}
