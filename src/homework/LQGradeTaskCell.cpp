/*
 * Builds the widgets of one homework row once and refills them whenever a model is set, so a
 * reused cell needs no new labels. Heights are not measured here: the layout takes them from the
 * model and stacks text, pictures and count line by them. Picture taps go on to the delegate,
 * while the check box only displays a state that is passed in.
 */
#include "homework/LQGradeTaskCell.h"

#include "homework/HomeworkLook.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "util/TimeAgo.h"

#include <QLabel>
#include <QPushButton>

LQGradeTaskCell::LQGradeTaskCell()
    : LQSmallVideoCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_row = HomeworkLook::buildRowCard(this, QStringLiteral("taskCard"), QColor(80, 80, 80));
    // The handler reads the member list when a tap arrives, so it passes on the finished list
    // although that list is still being built here.
    m_imgViewArray = HomeworkLook::pictureViews(m_row.pictures, this, [this](int index) {
        if (m_delegate)
            m_delegate->gradeTaskCell(this, index, m_imgViewArray);
    });
    // The clip's area goes in before the video base builds its cover in it.
    const double width = HomeworkLook::screenWidth();
    auto *video = new QWidget(m_row.pictures);
    // At a screen width of 375 the area is 349 wide and 339 / 1.5 + 8 = 234 high.
    video->setGeometry(0, 0, int(width - 26), int((width - 20 - 16) / 1.5 + 8));
    setVideoView(video);
    awakeFromNib();
    video->hide();
    m_handNumLabel = new QLabel(m_row.card);
    m_handNumLabel->setTextFormat(Qt::RichText);
    m_handNumLabel->setStyleSheet(QStringLiteral("color: #666666; font-size: 13px;"));
    m_choseBtn = new QPushButton(m_row.card);
    m_choseBtn->setFlat(true);
    // Choosing goes by tapping the row.
    m_choseBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_choseBtn->hide();
}

QString LQGradeTaskCell::countText(qint64 count)
{
    // The blanks stand inside the span, and the label needs its rich text format for the colour to
    // show.
    return QStringLiteral("共收到<span style=\"color:%1\"> %2 </span>份")
        .arg(HomeworkLook::green().name(), QString::number(count));
}

void LQGradeTaskCell::setChoseShown(bool shown, bool chosen)
{
    m_choseBtn->setVisible(shown);
    const auto name = chosen ? QStringLiteral("选择框_on_icon@2x") : QStringLiteral("选择框_off_icon@2x");
    m_choseBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(name))));
    m_choseBtn->setIconSize(QSize(22, 22));
    m_choseBtn->setProperty("chosen", chosen);
}

void LQGradeTaskCell::setTaskModel(const std::shared_ptr<OCAssignmentsModel> &model)
{
    m_taskModel = model;
    if (!model)
        return;
    m_iconName = HomeworkLook::typeIconName(model->assignmentType);
    m_row.head->setImage(platform::imageNamed(m_iconName));
    m_row.name->setText(model->assignmentType);
    m_row.time->setText(timeAgoText(model->date));
    m_row.text->setText(model->contentModel.text());
    m_handNumLabel->setText(countText(model->completaCount));
    // The frames depend on the heights of the new model, so a reused cell has to be laid out again
    // here.
    layoutSubviews();
}

void LQGradeTaskCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    if (!m_taskModel)
        return;
    const double width = HomeworkLook::screenWidth();
    // With a text height of 40 and an image height of 120 the pictures start at 100 and the count
    // line at 230.
    const double textHeight = m_taskModel->contentLabelHeight;
    const double imageHeight = m_taskModel->contentImageHeight;
    m_row.card->setGeometry(0, 0, int(width), int(m_taskModel->cellHeight));
    m_row.head->setGeometry(10, 10, 40, 40);
    m_row.name->setGeometry(60, 12, 200, 18);
    m_row.time->setGeometry(60, 34, 200, 14);
    m_choseBtn->setGeometry(int(width) - 40, 15, 30, 30);
    m_row.text->setGeometry(10, 60, int(width) - 20, int(textHeight));
    m_row.pictures->setGeometry(10, int(60 + textHeight), int(width) - 20, int(imageHeight));
    // Three squares share a row: at a width of 375 each side is 331 / 3, about 110, and with the
    // 16 and 8 taken off they fill the 355 of the picture area.
    const double side = (width - 16 - 8 - 20) / 3;
    HomeworkLook::layoutPictures(m_imgViewArray, m_taskModel->contentModel.thumbnailArray(),
                                 m_taskModel->contentModel.imageArray(),
                                 QRectF(8, 4, width - 20 - 16, (width - 20 - 16) / 1.5), 8, 4, side);
    m_handNumLabel->setGeometry(10, int(60 + textHeight + imageHeight + 10), int(width) - 20, 30);
}
