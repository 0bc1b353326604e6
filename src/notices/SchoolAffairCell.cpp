#include "notices/SchoolAffairCell.h"

#include "notices/NoticeSupport.h"
#include "notices/OCClassNoticeModel.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>

SchoolAffairCell::SchoolAffairCell(const QString &identifier, const QColor &background, qreal headRadius)
    : platform::TableViewCell(Style::Default, identifier)
    , m_headImageView(new platform::ImageView(contentView()))
    , m_nickLabel(new QLabel(contentView()))
    , m_datatimeLabel(new QLabel(contentView()))
    , m_contentTextLabel(new QLabel(contentView()))
    , m_imageContentView(new QWidget(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    setBackgroundColor(background);
    m_headImageView->setCornerRadius(headRadius);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImageView->setDecodeSize(QSize(40, 40));
    for (auto *label : {m_nickLabel, m_datatimeLabel, m_contentTextLabel})
        label->setTextFormat(Qt::PlainText);
    m_nickLabel->setFont(NoticeSupport::systemFont(15));
    m_datatimeLabel->setFont(NoticeSupport::systemFont(12));
    m_datatimeLabel->setStyleSheet(QStringLiteral("color: #999999;"));
    m_contentTextLabel->setFont(NoticeSupport::systemFont(16));
    m_contentTextLabel->setWordWrap(true);
    m_contentTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_imageViews = NoticeSupport::pictureViews(m_imageContentView, this, [this](int index) { pictureTapped(index); });
}

void SchoolAffairCell::showSender(const OCClassNoticeModel &model)
{
    m_headImageView->setImageWithURL(QUrl(NoticeSupport::fullUrl(model.photoPath)),
                                     platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_nickLabel->setText(model.sendUserName.isEmpty() ? kDefaultSender : model.sendUserName);
    m_datatimeLabel->setText(NoticeSupport::relativeTime(model.datetime));
    m_contentTextLabel->setText(model.contentModel.text());
    for (auto *view : m_imageViews) {
        view->hide();
        view->cancelCurrentImageLoad();
    }
}
