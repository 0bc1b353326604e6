/*
 * Draws a notice as a white card with date, weekday, text, up to three pictures, the count of
 * readers and two buttons. setNoticeModel copies the notice into the widgets, and layoutSubviews
 * stacks them using the heights stored in the model, which must have been computed by then. The
 * card itself is painted in paintEvent beneath the child widgets. Clicks on the buttons and
 * pictures are reported to the delegate; the open state is kept in the shared notice and not in
 * the cell.
 */
#include "notices/NoticeFirstCell.h"

#include "notices/NoticeModel.h"
#include "notices/NoticeSupport.h"
#include "platform/ui/ImageView.h"
#include "util/DateFormatter.h"
#include "util/NSDateCategory.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

const QColor kKnowGreen(81, 129, 57);

// Plain text is forced so that markup typed into a notice appears as written and is not rendered.
QLabel *label(QWidget *parent, int size, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(NoticeSupport::systemFont(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

QPushButton *button(QWidget *parent, const QString &title)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(NoticeSupport::systemFont(13));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #517f39; border: 1px solid #7dcef4; border-radius: 4px; "
                                         "background: white; }"));
    return button;
}

} // namespace

NoticeFirstCell::NoticeFirstCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
    , m_dateLabel(label(contentView(), 14, QColor(60, 60, 60)))
    , m_weekLabel(label(contentView(), 14, QColor(120, 120, 120)))
    , m_contentLabel(label(contentView(), 14, QColor(42, 42, 42)))
    , m_knowLabel(label(contentView(), 13, kKnowGreen))
    , m_lookBtn(button(contentView(), QStringLiteral("查看")))
    , m_delBtn(button(contentView(), QStringLiteral("删除")))
    , m_imageContentView(new QWidget(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    setBackgroundColor(QColor(238, 238, 238));
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture views are made once and reused for each notice. The handler reads m_delegate
    // when a picture is tapped, so the delegate may be set after construction. setNoticeModel
    // indexes 0 to 2, so at least three views are needed.
    m_imageViews = NoticeSupport::pictureViews(m_imageContentView, this, [this](int index) {
        if (m_delegate)
            m_delegate->noticeFirstCellImageViewTapedWithIndex(this, index, m_imageViews);
    });
    connect(m_lookBtn, &QPushButton::clicked, this, &NoticeFirstCell::lookBtnClick);
    connect(m_delBtn, &QPushButton::clicked, this, &NoticeFirstCell::delBtnClick);
}

void NoticeFirstCell::setNoticeModel(const std::shared_ptr<NoticeModel> &notice)
{
    m_notice = notice;
    if (!notice)
        return;
    m_lookBtn->setText(notice->opened ? QStringLiteral("收起") : QStringLiteral("查看"));
    // A date that cannot be parsed leaves both the date and the weekday blank.
    const auto date = DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss")).dateFromString(notice->noticeDatetime);
    m_dateLabel->setText(date.isValid() ? DateFormatter(QStringLiteral("yyyy-MM-dd")).stringFromDate(date) : QString());
    m_weekLabel->setText(date.isValid() ? NSDateCategory::weekdayFormater(date) : QString());
    m_contentLabel->setText(notice->contentString);
    m_knowLabel->setText(QStringLiteral("已知晓: %1人").arg(notice->knowCount));
    // Pictures past the third are not shown. The views are 80 wide with gaps of 4, starting at 4,
    // 88 and 172.
    for (int j = 0; j < 3; ++j) {
        auto *view = m_imageViews.at(j);
        if (j < notice->contentImageArray.size()) {
            view->setGeometry(84 * j + 4, 10, 80, 80);
            view->setImageWithURL(QUrl(NoticeSupport::fullUrl(notice->contentImageArray.at(j))));
            view->show();
        } else {
            // The view may still be loading a picture for the notice shown before, so that load is
            // cancelled before the view is hidden.
            view->cancelCurrentImageLoad();
            view->hide();
        }
    }
    layoutSubviews();
}

void NoticeFirstCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    m_dateLabel->setGeometry(30, 8, 110, 20);
    m_weekLabel->setGeometry(145, 8, 80, 20);
    // Rounded up, since cutting off the fraction could clip the last line of text.
    const int textHeight = m_notice ? int(std::ceil(m_notice->contentLabelHeight)) : 0;
    const int stripHeight = m_notice ? int(m_notice->contentImageHeight) : 0;
    m_contentLabel->setGeometry(30, 34, w - 60, textHeight);
    m_imageContentView->setGeometry(26, 34 + textHeight, w - 52, stripHeight);
    // The button row follows the text and the pictures. With a text height of 40 and a strip of
    // 100 it starts at 182 and ends at 210, which leaves 10 inside a card of 40 + 100 + 80 = 220.
    const int bottom = 34 + textHeight + stripHeight + 8;
    m_knowLabel->setGeometry(30, bottom, 150, 28);
    m_delBtn->setGeometry(w - 160, bottom, 60, 28);
    m_lookBtn->setGeometry(w - 90, bottom, 60, 28);
}

void NoticeFirstCell::paintEvent(QPaintEvent *event)
{
    platform::TableViewCell::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's height comes from the model and not from the row, so a row made taller does not
    // stretch the card. Without a notice it fills the row but for 10 at the bottom.
    const qreal cardHeight = m_notice ? m_notice->cellHeight : height() - 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(10, 0, width() - 20, cardHeight), 4, 4);
    // The two circular markers of the date line.
    painter.setBrush(kKnowGreen);
    painter.drawEllipse(QRectF(16, 13, 8, 8));
    painter.drawEllipse(QRectF(width() - 24, 13, 8, 8));
}

// The state is flipped in the shared notice before the delegate is told, so a list that reads the
// notice again in its handler finds the new value. Another cell given this notice later shows the
// same state.
void NoticeFirstCell::lookBtnClick()
{
    if (!m_notice)
        return;
    m_notice->opened = !m_notice->opened;
    m_lookBtn->setText(m_notice->opened ? QStringLiteral("收起") : QStringLiteral("查看"));
    if (m_delegate)
        m_delegate->noticeFirstCellLookBtnClicked(this, m_notice->opened);
}

// Reports the id and removes nothing; the row stays until the delegate acts.
void NoticeFirstCell::delBtnClick()
{
    if (m_notice && m_delegate)
        m_delegate->noticeFirstCellNoticeId(this, quint64(m_notice->noticeId));
}
