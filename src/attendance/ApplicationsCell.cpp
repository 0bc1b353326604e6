/*
 * Shows a pending request and passes the approver's answer on. setApplicationModel() fills the
 * views and lays them out around the reason's measured height, which the model's contentHandle()
 * must have set before. A tap on either button goes through its applicationer... method to the
 * delegate, together with the cell itself. The cell neither changes the request nor its own
 * buttons.
 */
#include "attendance/ApplicationsCell.h"
#include "util/TimeAgo.h"

#include "attendance/ApplicationDelegate.h"
#include "attendance/AttendanceLook.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPushButton>

namespace {

QPushButton *button(QWidget *parent, const QString &title, const QColor &color)
{
    auto *b = new QPushButton(title, parent);
    // Both %1 places take the one colour, so text and border match.
    b->setStyleSheet(QStringLiteral("QPushButton { color:%1; border:1px solid %1; border-radius:4px; background:white; "
                                    "font-size:14px; }")
                         .arg(color.name()));
    return b;
}

} // namespace

ApplicationsCell::ApplicationsCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_picture(new platform::ImageView(contentView()))
    , m_name(new QLabel(contentView()))
    , m_date(AttendanceLook::plainLabel(contentView(), 12, Qt::gray, Qt::AlignRight | Qt::AlignVCenter))
    , m_start(AttendanceLook::plainLabel(contentView(), 13, Qt::darkGray))
    , m_end(AttendanceLook::plainLabel(contentView(), 13, Qt::darkGray))
    , m_reason(AttendanceLook::plainLabel(contentView(), 14, Qt::black, Qt::AlignLeft | Qt::AlignTop))
    , m_disagree(button(contentView(), QStringLiteral("不同意"), QColor(186, 88, 27)))
    , m_agree(button(contentView(), QStringLiteral("同意"), AttendanceLook::accent()))
{
    setSelectionStyle(SelectionStyle::None);
    m_picture->setCornerRadius(20);
    // The name label holds markup for two text styles, so the format is fixed instead of left to
    // QLabel's guess.
    m_name->setTextFormat(Qt::RichText);
    m_reason->setWordWrap(true);
    // With the cell as context object, the connection ends when the cell is destroyed.
    connect(m_disagree, &QPushButton::clicked, this, [this] { applicationerDisagreeBtn(); });
    connect(m_agree, &QPushButton::clicked, this, [this] { applicationerAgreeBtn(); });
}

void ApplicationsCell::setApplicationModel(const ApplicationsModel &model)
{
    AttendanceLook::loadPhoto(m_picture, model.askPhotoPath, QStringLiteral("teacherholderImage"));
    // The name and the blank after it in green 16 pt, "需要请假" in the label's own style.
    m_name->setText(QStringLiteral("<span style=\"color:%1; font-size:16px\">%2 </span>需要请假")
                        .arg(AttendanceLook::accent().name(), model.askName.toHtmlEscaped()));
    m_date->setText(TimeAgo::text(model.askForDateTime));
    m_start->setText(QStringLiteral("开始: %1").arg(model.startTime));
    m_end->setText(QStringLiteral("结束: %1").arg(model.endTime));
    m_reason->setText(model.reason);
    m_reasonHeight = model.applicationReasonLabelHigh;
    // A reused row may get a reason of another height at an unchanged cell size, so the buttons
    // have to be moved here.
    layoutSubviews();
}

void ApplicationsCell::applicationerDisagreeBtn()
{
    // Without a delegate the tap has no effect.
    if (m_delegate)
        m_delegate->disagreeOrAgreeBtnClicked(this, false);
}

void ApplicationsCell::applicationerAgreeBtn()
{
    if (m_delegate)
        m_delegate->disagreeOrAgreeBtnClicked(this, true);
}

void ApplicationsCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    m_picture->setGeometry(10, 10, 40, 40);
    m_name->setGeometry(60, 10, w - 170, 24);
    m_date->setGeometry(w - 110, 10, 100, 24);
    m_start->setGeometry(60, 36, w - 70, 20);
    m_end->setGeometry(60, 56, w - 70, 20);
    m_reason->setGeometry(60, 79, w - 126, int(m_reasonHeight));
    // The buttons start 8 below the reason: for a reason 40 high, y is 127 and they end at 155,
    // inside the row of 162.
    const int y = 79 + int(m_reasonHeight) + 8;
    m_disagree->setGeometry(w - 170, y, 70, 28);
    m_agree->setGeometry(w - 90, y, 70, 28);
}
