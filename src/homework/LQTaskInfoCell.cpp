/*
 * Builds and fills the list row for one submission, together with the small comment rows nested in
 * it. The constructor creates the fixed widgets once; setInfoModel then puts a record into them,
 * rebuilds the comment rows and ends with layoutSubviews, which places the parts from heights
 * stored in the record. Nothing is measured here, so those heights must already fit the texts when
 * the record arrives. Taps on pictures and on the review button go out through the delegate and
 * are dropped while none is set.
 */
#include "homework/LQTaskInfoCell.h"

#include "homework/HomeworkLook.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PlainLabel.h"
#include "ui/StarRatingView.h"
#include "util/TimeAgo.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr double kGap = 12;       // between the row's areas
constexpr double kBoxPadding = 10; // inside the review box

} // namespace

LQTaskCommentCell::LQTaskCommentCell(QWidget *parent)
    : QWidget(parent)
{
    // A child widget paints its palette's Window colour only with this switched on; without it the
    // grey would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(234, 234, 234));
    setPalette(palette);
    m_nameImgView = new platform::ImageView(this);
    m_nameImgView->setCornerRadius(12);
    m_nameImgView->setBorder(1, Qt::white);
    m_nameImgView->setGeometry(6, 6, 24, 24);
    m_nameLabel = platform::plainLabel(this, 13, HomeworkLook::green());
    m_timeLabel = platform::plainLabel(this, 11, Qt::gray);
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_conmentLabel = platform::plainLabel(this, 14, QColor(60, 60, 60));
    m_conmentLabel->setWordWrap(true);
    m_conmentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Places the labels as well as filling them. The text height comes from the model, while the row's
// own size is left to the caller, which takes it from cellHeight.
void LQTaskCommentCell::setCommentModel(const OCAssignmentDisscussModel &model)
{
    m_commentModel = model;
    m_nameLabel->setText(model.nick);
    m_timeLabel->setText(timeAgoText(model.discussDatetime));
    m_conmentLabel->setText(model.contents);
    HomeworkLook::loadPicture(m_nameImgView, model.picturePath, QStringLiteral("teacherholderImage"));
    const int width = int(HomeworkLook::screenWidth()) - 16;
    m_nameLabel->setGeometry(36, 6, width / 2, 20);
    m_timeLabel->setGeometry(width / 2, 6, width / 2 - 8, 20);
    m_conmentLabel->setGeometry(8, 34, width - 16, int(model.contentLabelHeight));
}

LQTaskInfoCell::LQTaskInfoCell()
    : LQSmallVideoCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_row = HomeworkLook::buildRowCard(this, QStringLiteral("infoCard"), QColor(60, 60, 60));
    // The lambda reads m_imgViewArray when a tap comes, not when it is made, so it sees the
    // finished list although that list is still being assigned here.
    m_imgViewArray = HomeworkLook::pictureViews(m_row.pictures, this, [this](int index) {
        if (m_delegate)
            m_delegate->taskInfoCell(this, index, m_imgViewArray);
    });
    // The clip's area goes in before the video base builds its cover in it.
    const int width = int(HomeworkLook::screenWidth());
    auto *video = new QWidget(m_row.pictures);
    video->setGeometry(0, 0, width - 23, int((width - 24) / 1.58 + 10));
    setVideoView(video);
    awakeFromNib();
    video->hide();
    // The review and its stars stand on a tinted box of their own, under the
    // labels made after it.
    m_reviewBox = new QWidget(m_row.card);
    m_reviewBox->setObjectName(QStringLiteral("reviewBox"));
    m_reviewBox->setStyleSheet(QStringLiteral("#reviewBox { background: rgb(248,248,246); border-radius: 6px; }"));
    m_barLine = new QWidget(m_row.card);
    m_barLine->setObjectName(QStringLiteral("barLine"));
    m_barLine->setStyleSheet(QStringLiteral("#barLine { background: rgb(236,236,236); }"));
    m_teacherLabel = new QLabel(m_row.card);
    m_teacherLabel->setTextFormat(Qt::RichText);
    m_teacherLabel->setWordWrap(true);
    m_teacherLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_teacherLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
    m_scoreContetView = new StarRatingView(5, m_row.card);
    m_tableView = new QWidget(m_row.card);
    m_praiseLabel = platform::plainLabel(m_row.card, 13, QColor(233, 75, 80));
    m_commentBtn = new QPushButton(QStringLiteral("点评"), m_row.card);
    m_commentBtn->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 4px; "
                                               "font-size: 13px; }")
                                    .arg(HomeworkLook::green().name()));
    connect(m_commentBtn, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->commentBtnClicked(m_commentBtn);
    });
    m_choseBtn = new QPushButton(m_row.card);
    m_choseBtn->setFlat(true);
    // Taps fall through the mark to what lies beneath, so a choice is made by selecting the row
    // and not by this button.
    m_choseBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_choseBtn->hide();
}

// The rows are looked up among the table's direct children, so there is no second list to keep in
// step when setInfoModel deletes and rebuilds them.
QList<LQTaskCommentCell *> LQTaskInfoCell::commentRows() const
{
    return m_tableView->findChildren<LQTaskCommentCell *>(Qt::FindDirectChildrenOnly);
}

void LQTaskInfoCell::setChoseShown(bool shown, bool chosen)
{
    m_choseBtn->setVisible(shown);
    const auto name = chosen ? QStringLiteral("选择框_on_icon@2x") : QStringLiteral("选择框_off_icon@2x");
    m_choseBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(name))));
    m_choseBtn->setIconSize(QSize(22, 22));
    m_choseBtn->setProperty("chosen", chosen);
}

// A null model only empties m_infoModel: the widgets keep what they showed, and layoutSubviews
// stops early. The record is shared, so the defaults written into it below are seen by its other
// holders too.
void LQTaskInfoCell::setInfoModel(const std::shared_ptr<OCCompleteAssignmentModel> &model)
{
    m_infoModel = model;
    if (!model)
        return;
    HomeworkLook::loadPicture(m_row.head, model->picturePath, QStringLiteral("teacherholderImage"));
    m_row.name->setText(model->studentName.isEmpty() ? kNoName : model->studentName);
    m_row.time->setText(timeAgoText(model->date));
    m_row.text->setText(model->contentModel.text());
    // Only a null string gets the placeholder; an empty one stays empty. This has to come before
    // the two texts below, which both read the field.
    if (model->reviewContent.isNull())
        model->reviewContent = kNoReview;
    m_reviewPlain = QStringLiteral("教师点评  %1").arg(model->reviewContent);
    // The label takes rich text, so the review is escaped: a typed "<b>" appears as those
    // characters instead of turning the rest bold.
    m_teacherLabel->setText(QStringLiteral("<span style=\"color:rgb(233,75,80)\">教师点评</span>&nbsp;&nbsp;"
                                           "<span style=\"color:#555555\">%1</span>")
                                .arg(model->reviewContent.toHtmlEscaped()));
    m_scoreContetView->setCount(model->fewStar, 20, 30);
    if (model->praiseCount.isNull())
        model->praiseCount = QStringLiteral("0");
    m_praiseLabel->setText(QStringLiteral("+%1").arg(model->praiseCount));
    qDeleteAll(commentRows());
    const int rows = innerRows(model->disscussList.size());
    double y = 0;
    for (int i = 0; i < rows; ++i) {
        // A row added to a parent that is already visible stays hidden until it is shown itself,
        // hence the show() further down.
        auto *row = new LQTaskCommentCell(m_tableView);
        row->setCommentModel(model->disscussList.at(i));
        const double height = model->disscussList.at(i).cellHeight;
        row->setGeometry(0, int(y), int(HomeworkLook::screenWidth()) - 16, int(height));
        row->show();
        // The sum keeps its fractions and is cut only when a row is placed, so rounding does not
        // pile up: heights of 40.5 put the rows at 0, 40 and 81.
        y += height;
    }
    m_tableView->setVisible(rows > 0);
    layoutSubviews();
}

void LQTaskInfoCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    if (!m_infoModel)
        return;
    const auto &m = *m_infoModel;
    const int width = int(HomeworkLook::screenWidth());
    // The record's height holds 191 fixed points besides the measured areas:
    // the top area (62), the gap under the card (9) and what is laid out
    // here, so that the bottom bar ends where the card does.
    const int cardHeight = int(m.cellHeight) - 9;
    m_row.card->setGeometry(0, 0, width, cardHeight);
    m_row.head->setGeometry(10, 10, 40, 40);
    m_row.name->setGeometry(60, 12, width - 120, 18);
    m_row.time->setGeometry(60, 34, width - 120, 14);
    m_choseBtn->setGeometry(width - 40, 15, 30, 30);
    double y = 62;
    m_row.text->setGeometry(12, int(y), width - 24, int(m.contentLabelHeight));
    y += m.contentLabelHeight;
    m_row.pictures->setGeometry(12, int(y), width - 24, int(m.contentImageHeight));
    // At a screen width of 320 a side is (320 - 32) / 3 = 96; three of them take 288 of the area's
    // 296 points and leave 8 for the gaps.
    const double side = (width - 8 - 24) / 3.0;
    HomeworkLook::layoutPictures(m_imgViewArray, m.contentModel.thumbnailArray(), m.contentModel.imageArray(),
                                 QRectF(0, 10, width - 24, (width - 24) / 1.58), 0, 10, side);
    y += m.contentImageHeight + kGap;
    const double boxTop = y;
    y += kBoxPadding;
    // The 4 extra points are slack for the label alone; y moves on by the measured height, so the
    // parts below do not shift.
    m_teacherLabel->setGeometry(16, int(y), width - 32, int(m.reviewContentHeight) + 4);
    y += m.reviewContentHeight;
    m_scoreContetView->setGeometry(11, int(y), 150, 24);
    // A record without stars has height 0 here, so the view is hidden and the box closes up under
    // the review.
    m_scoreContetView->setVisible(m.fewStarContentViewHeight > 0);
    y += m.fewStarContentViewHeight + kBoxPadding;
    m_reviewBox->setGeometry(8, int(boxTop), width - 16, int(y - boxTop));
    y += kGap;
    m_tableView->setGeometry(8, int(y), width - 16, int(m.commentViewHeight));
    y += m.commentViewHeight + kGap;
    m_barLine->setGeometry(12, int(y), width - 24, 1);
    // The bar takes what is left of the card, its contents in the middle.
    const int barTop = int(y) + 1;
    // The fixed parts above come to 62 + 12 + 10 + 10 + 12 + 12 = 118, and the line makes 119. The
    // card keeps 191 - 9 = 182 of them, so 63 points remain for the bar and its middle lies 31
    // below barTop. If the heights overrun the card, max() holds the middle at barTop.
    const int middle = barTop + std::max(0, cardHeight - barTop) / 2;
    m_praiseLabel->setGeometry(12, middle - 15, 100, 30);
    m_commentBtn->setGeometry(width - 72, middle - 14, 60, 28);
}
