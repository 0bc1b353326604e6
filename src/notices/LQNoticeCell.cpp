/*
 * Draws one class notice as a white card with date, text, pictures, read count and a grid of
 * pupils. setNotice() fills the widgets and rebuilds the pupil labels, then layoutSubviews()
 * stacks the parts using heights stored in the notice, and paintEvent() draws the card behind
 * them. Nothing is measured here, so a change of spacing must be matched where the model's heights
 * and cellHeight are set. The resend button passes the current notice to onResend.
 */
#include "notices/LQNoticeCell.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageView.h"
#include "util/DateFormatter.h"
#include "util/NSDateCategory.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

// The parent owns the label. Plain text keeps markup in server texts from being interpreted.
QLabel *plainLabel(QWidget *parent, int size, const QString &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(NoticeSupport::systemFont(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

} // namespace

LQNoticeCell::LQNoticeCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
    , m_dateLabel(plainLabel(contentView(), 14, QStringLiteral("#3c3c3c")))
    , m_weekLabel(plainLabel(contentView(), 14, QStringLiteral("#787878")))
    , m_textLabel(plainLabel(contentView(), 14, QStringLiteral("#2a2a2a")))
    , m_countLabel(plainLabel(contentView(), 13, QStringLiteral("#518139")))
    , m_legendLabel(new QLabel(contentView()))
    , m_resendButton(new QPushButton(QStringLiteral("重新发送"), contentView()))
    , m_pictureArea(new QWidget(contentView()))
    , m_pupilArea(new QWidget(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    setBackgroundColor(QColor(238, 238, 238));
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_legendLabel->setTextFormat(Qt::RichText);
    m_legendLabel->setText(QStringLiteral("<span style=\"color:#518139\">绿色</span>"
                                          "<span style=\"color:#666666\">为已读</span>"));
    m_legendLabel->setFont(NoticeSupport::systemFont(12));
    m_resendButton->setFont(NoticeSupport::systemFont(12));
    m_resendButton->setStyleSheet(QStringLiteral("QPushButton { color: #3d8fc0; border: 1px solid rgb(125,206,244); "
                                                 "border-radius: 4px; background: white; }"));
    // Reads m_notice at the moment of the click, so a reused row resends the notice it shows now.
    // Without a notice or a handler the click does nothing.
    connect(m_resendButton, &QPushButton::clicked, this, [this] {
        if (m_notice && onResend)
            onResend(m_notice);
    });
    // The three picture views are made once and reused for each notice; unlike the pupil labels
    // they are only shown or hidden.
    for (int i = 0; i < 3; ++i) {
        auto *view = new platform::ImageView(m_pictureArea);
        view->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        view->setBackgroundColor(QColor(230, 230, 230));
        view->hide();
        m_pictures.append(view);
    }
}

void LQNoticeCell::setNotice(const std::shared_ptr<LQNoticeModel> &notice)
{
    m_notice = notice;
    // A reused row shows exactly this notice's pupils.
    qDeleteAll(m_pupils);
    // qDeleteAll frees the labels but leaves their pointers in the list, so it must be cleared
    // before new ones are added.
    m_pupils.clear();
    if (!notice)
        return;
    const auto date = DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss")).dateFromString(notice->noticeDatetime);
    // A date that cannot be parsed blanks both labels, so a reused row does not keep the earlier
    // notice's day.
    m_dateLabel->setText(date.isValid() ? DateFormatter(QStringLiteral("yyyy-MM-dd")).stringFromDate(date) : QString());
    m_weekLabel->setText(date.isValid() ? NSDateCategory::weekdayFormater(date) : QString());
    m_textLabel->setText(notice->contentString);
    m_countLabel->setText(QStringLiteral("已知晓: %1人").arg(notice->knowCount));
    for (int i = 0; i < 3; ++i) {
        auto *view = m_pictures.at(i);
        // At most the first three pictures are shown. They are 80 wide and start at 4, 88 and 172,
        // which leaves gaps of 4.
        if (i < notice->contentImageArray.size()) {
            view->setGeometry(84 * i + 4, 10, 80, 80);
            view->setImageWithURL(QUrl(NoticeSupport::fullUrl(notice->contentImageArray.at(i))));
            view->show();
        } else {
            // A reused row may still be loading a picture for its earlier notice, so the load is
            // cancelled as well as the view hidden.
            view->cancelCurrentImageLoad();
            view->hide();
        }
    }
    // Four columns share the width left after margins of 30 on both sides and three gaps of 4. A
    // screen 372 wide gives 75 per column, so the pupil at index 5 sits in the second column of
    // the second row, at x 79 and y 44.
    const double w = (NoticeSupport::screenWidth() - 60 - 12) / 4;
    for (int i = 0; i < notice->students.size(); ++i) {
        const auto &pupil = notice->students.at(i);
        auto *label = new QLabel(pupil.studentName, m_pupilArea);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(NoticeSupport::systemFont(9));
        // The green for a set flag is the same colour as #518139 in the legend and the count.
        label->setStyleSheet(QStringLiteral("color: %1; background: #f4f4f4; border-radius: 5px;")
                                 .arg(pupil.flag ? QStringLiteral("rgb(81,129,57)") : QStringLiteral("#555555")));
        label->setGeometry(int((w + 4) * (i % 4)), 40 * (i / 4) + 4, int(w), 36);
        // A child added to a parent that is already visible stays hidden until it is shown.
        label->show();
        m_pupils.append(label);
    }
    // The heights belong to the notice, so a reused row needs a new layout even if its own size
    // has not changed.
    layoutSubviews();
}

void LQNoticeCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    m_dateLabel->setGeometry(30, 8, 110, 20);
    m_weekLabel->setGeometry(145, 8, 80, 20);
    if (!m_notice)
        return;
    // Rounded up so that a fraction does not cut the last text line: 40.2 becomes 41. With
    // pictures 90 high, the picture area then starts at 75, the count row at 169 and the pupils at
    // 199.
    const int text = int(std::ceil(m_notice->contentLabelHeight));
    const int pictures = int(m_notice->contentImageHeight);
    const int pupils = int(m_notice->commentViewHeight);
    m_textLabel->setGeometry(30, 34, w - 60, text);
    // Starts at 26 because the first picture is inset by 4, which lines it up with the text at 30.
    m_pictureArea->setGeometry(26, 34 + text, w - 52, pictures);
    const int row = 34 + text + pictures + 4;
    m_countLabel->setGeometry(30, row, 110, 26);
    m_legendLabel->setGeometry(140, row, 100, 26);
    m_resendButton->setGeometry(w - 100, row, 70, 26);
    m_pupilArea->setGeometry(30, row + 30, w - 60, pupils);
}

void LQNoticeCell::paintEvent(QPaintEvent *event)
{
    platform::TableViewCell::paintEvent(event);
    // Without a notice or a positive height no card is drawn.
    if (!m_notice || m_notice->cellHeight <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The card ends 8 above the row's bottom edge, which leaves the grey background as a gap
    // between notices.
    painter.drawRoundedRect(QRectF(10, 0, width() - 20, height() - 8), 4, 4);
    painter.setBrush(QColor(81, 129, 57));
    painter.drawEllipse(QRectF(16, 13, 8, 8));
    // Mirrors the left dot: both keep 16 from their side of the row.
    painter.drawEllipse(QRectF(width() - 24, 13, 8, 8));
}
