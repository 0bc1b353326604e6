/*
 * Builds a grid cell with a cover picture, a ribbon over its top right corner, a title and a
 * viewer count. The constructor derives the cover and ribbon sizes from the screen width,
 * setRecommendModel fills in the content, and resizeEvent places the children by the cell's real
 * width. The heights stay as first computed, so a resize moves and widens things but does not make
 * the cover taller.
 */
#include "lessons/LQBabyRecommendClassCell.h"

#include "service/ServiceConfig.h"

#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

LQBabyRecommendClassCell::LQBabyRecommendClassCell(int screenWidth, QWidget *parent)
    : platform::CollectionViewCell(kReuseIdentifier, parent)
    , m_cover(new platform::ImageView(this))
    , m_title(new platform::ElidingLabel(this))
    , m_count(new QLabel(this))
    , m_tagImage(new platform::ImageView(this))
    , m_tagLabel(new QLabel(m_tagImage))
{
    m_coverWidth = int((screenWidth - 30) * 0.5);
    m_coverHeight = int((screenWidth - 30) * 0.5 / 1.6);
    // Multiplying before dividing matters in integer arithmetic, as 35 / 48 alone would be 0. A
    // 320 screen gives a cover of 145 by 90 and a ribbon of 75; a 375 screen gives 172 by 107 and
    // a ribbon of 78.
    m_ribbonHeight = screenWidth <= 320 ? m_coverHeight * 5 / 6 : m_coverHeight * 35 / 48;
    m_cover->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Covers are sent far larger than a cell shows them, and a list holds many.
    // Filling the cell crops the picture, so it must cover the whole cell.
    m_cover->setDecodeSize(QSize(m_coverWidth, m_coverHeight));
    for (auto *label : {m_title, m_count}) {
        // Names come from the model, so any markup in them is shown as typed instead of being
        // rendered.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(label == m_title ? 14 : 12);
        label->setFont(font);
    }
    m_title->setStyleSheet(QStringLiteral("color: #333333;"));
    m_count->setStyleSheet(QStringLiteral("color: #999999;"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_tagLabel->setTextFormat(Qt::PlainText);
    m_tagLabel->setWordWrap(true);
    m_tagLabel->setAlignment(Qt::AlignCenter);
    QFont tagFont = m_tagLabel->font();
    tagFont.setPixelSize(12);
    m_tagLabel->setFont(tagFont);
    m_tagLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_tagImage->setGeometry(m_coverWidth - 22, 0, 23, m_ribbonHeight);
    // The label is a child of the ribbon image and uses its coordinates, so it follows the ribbon
    // and resizeEvent need not place it. It leaves 3 pixels free on both sides of the 23.
    m_tagLabel->setGeometry(3, 0, 17, m_ribbonHeight - 6);
}

// Compares the whole name exactly; any name outside the four listed gets the tag_classEdit ribbon.
QString LQBabyRecommendClassCell::tagImageFor(const QString &tagName)
{
    if (tagName == QStringLiteral("亲子育儿"))
        return QStringLiteral("tag_parent-offspring");
    if (tagName == QStringLiteral("园长讲堂"))
        return QStringLiteral("tag_SchoolManage");
    if (tagName == QStringLiteral("专家视角"))
        return QStringLiteral("tag_classExpert");
    if (tagName == QStringLiteral("幼师讲堂"))
        return QStringLiteral("tag_classTeacher");
    return QStringLiteral("tag_classEdit");
}

void LQBabyRecommendClassCell::setRecommendModel(const LQRecommendClassModel &model)
{
    m_model = model;
    const QString photo = model.recordPhoto;
    // A photo without a scheme is a path below the server base: a/b.jpg becomes the base, a slash
    // and a/b.jpg.
    const bool whole = photo.startsWith(QLatin1String("http://")) || photo.startsWith(QLatin1String("https://"));
    m_coverUrl = QUrl(whole ? photo : QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), photo));
    m_cover->setImageWithURL(m_coverUrl, platform::imageNamed(QStringLiteral("londing_talvern_bg")));
    m_title->setText(model.recordName);
    m_count->setText(QStringLiteral("%1人").arg(model.hits));
    m_tagLabel->setText(model.tagName);
    m_tagImageName = tagImageFor(model.tagName);
    m_tagImage->setImage(platform::imageNamed(m_tagImageName));
}

void LQBabyRecommendClassCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    m_cover->setGeometry(0, 0, width(), m_coverHeight);
    m_title->setGeometry(4, m_coverHeight + 4, width() - 50, 20);
    m_count->setGeometry(width() - 50, m_coverHeight + 4, 46, 20);
    m_tagImage->setGeometry(width() - 22, 0, 23, m_ribbonHeight);
    // The ribbon shares the corner with the cover, so it has to stay on top in the stacking order.
    m_tagImage->raise();
}
