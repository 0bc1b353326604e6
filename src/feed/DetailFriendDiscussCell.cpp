/*
 * Lays out and fills one comment row: avatar, name and time at fixed places, and below them the
 * text, which a small widget paints itself. setDiscussModel sets every changing part from the
 * model, and prepareForReuse empties the same parts before the row serves another comment.
 */
#include "feed/DetailFriendDiscussCell.h"
#include "feed/FriendDiscussCell.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"
#include "util/TimeAgo.h"

#include <QLabel>
#include <QPainter>

namespace {

QLabel *label(QWidget *parent, int pixels, const char *color)
{
    auto *label = new QLabel(parent);
    // Names are shown as typed; with automatic detection a nick containing markup could be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(UIScreenBounds::systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QLatin1String(color)));
    return label;
}

const QColor kDetailText(91, 91, 91);

// The comment text of a detail row; touches go through to the row.
class DiscussText final : public QWidget
{
public:
    explicit DiscussText(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setModel(const LQDiscussModel &model)
    {
        m_model = model;
        // Only schedules a repaint; paintEvent draws later from the kept copy, so the caller's
        // model need not live on.
        update();
    }

    void clear() { setModel({}); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawDiscussText(painter, QRectF(rect()), m_model, {15, kDetailText, 0});
    }

private:
    LQDiscussModel m_model;
};

} // namespace

DetailFriendDiscussCell::DetailFriendDiscussCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, QStringLiteral("DetailFriendDiscussCell"), parent)
    , m_headerImageView(new platform::ImageView(contentView()))
    , m_nickLabel(label(contentView(), 14, "rgb(102,148,70)"))
    , m_datetimeLabel(label(contentView(), 12, "rgb(153,153,153)"))
    , m_contentLabel(new DiscussText(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorInset(0);
    m_headerImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half of the 36-point side, which makes the square avatar a circle.
    m_headerImageView->setCornerRadius(18);
    m_headerImageView->setGeometry(8, 8, 36, 36);
    // Reads the size just set, so it must follow setGeometry.
    m_headerImageView->setDecodeSize(m_headerImageView->size());
    m_nickLabel->setGeometry(51, 8, 200, 18);
    m_datetimeLabel->setGeometry(51, 27, 200, 16);
}

void DetailFriendDiscussCell::setDiscussModel(const LQDiscussModel &model)
{
    // The text starts at 51, under the name, and leaves 14 points on the right: a 375-point screen
    // gives it 310. Its height comes from the model, not from measuring here.
    m_contentLabel->setGeometry(QRectF(51, 49, UIScreenBounds::width() - 65, model.labelHeight).toRect());
    // The cast holds because the constructor puts a DiscussText in this member.
    static_cast<DiscussText *>(m_contentLabel)->setModel(model);
    m_headerImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(model.picturePath)),
                                       platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_nickLabel->setText(model.nick);
    m_datetimeLabel->setText(timeAgoText(model.discussDatetime));
}

void DetailFriendDiscussCell::prepareForReuse()
{
    platform::TableViewCell::prepareForReuse();
    m_headerImageView->setImage({});
    m_nickLabel->clear();
    m_datetimeLabel->clear();
    static_cast<DiscussText *>(m_contentLabel)->clear();
}
