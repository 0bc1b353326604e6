#include "feed/DetailFriendDiscussCell.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"
#include "util/TimeAgo.h"

#include <QLabel>

namespace {

QLabel *label(QWidget *parent, int pixels, const char *color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(UIScreenBounds::systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QLatin1String(color)));
    return label;
}

} // namespace

DetailFriendDiscussCell::DetailFriendDiscussCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, QStringLiteral("DetailFriendDiscussCell"), parent)
    , m_headerImageView(new platform::ImageView(contentView()))
    , m_nickLabel(label(contentView(), 14, "rgb(102,148,70)"))
    , m_datetimeLabel(label(contentView(), 12, "rgb(153,153,153)"))
    , m_contentLabel(label(contentView(), 15, "rgb(91,91,91)"))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorInset(0);
    m_headerImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_headerImageView->setCornerRadius(18);
    m_headerImageView->setGeometry(8, 8, 36, 36);
    m_nickLabel->setGeometry(51, 8, 200, 18);
    m_datetimeLabel->setGeometry(51, 27, 200, 16);
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DetailFriendDiscussCell::setDiscussModel(const LQDiscussModel &model)
{
    m_contentLabel->setGeometry(QRectF(51, 49, UIScreenBounds::width() - 65, model.labelHeight).toRect());
    m_contentLabel->setText(model.attriString);
    m_headerImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(model.picturePath)),
                                       platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_nickLabel->setText(model.nick);
    m_datetimeLabel->setText(TimeAgo::text(model.discussDatetime));
}

void DetailFriendDiscussCell::prepareForReuse()
{
    platform::TableViewCell::prepareForReuse();
    m_headerImageView->setImage({});
    m_nickLabel->clear();
    m_datetimeLabel->clear();
    m_contentLabel->clear();
}
