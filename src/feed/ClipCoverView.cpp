/*
 * Shows a clip's cover picture with a round play mark on top and opens the player when it is
 * tapped. setVideoModel keeps the clip and sets its cover; play later hands the kept copy to the
 * player screen. Both child widgets let the mouse through, so the view itself gets the release,
 * climbs its parents to the nearest screen and presents the player there.
 */
#include "feed/ClipCoverView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The 40-point play mark drawn over the cover.
class PlayMark final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(0, 0, 40, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(mark);
        QPainterPath triangle;
        // The corners average to (20, 20), the middle of the disc, so the triangle looks centred
        // although its box runs from x 15 to 30.
        triangle.moveTo(15, 11);
        triangle.lineTo(15, 29);
        triangle.lineTo(30, 20);
        triangle.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
    }
};

} // namespace

ClipCoverView::ClipCoverView(QWidget *parent)
    : QWidget(parent)
    , m_cover(new platform::ImageView(this))
    , m_mark(new PlayMark(this))
{
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cover->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_cover->setBackgroundColor(QColor(211, 211, 211));
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClipCoverView::setVideoModel(const LQSmallVideoModel &model)
{
    m_model = model;
    // An empty thumbnail clears the picture, or the view would go on showing the previous clip's
    // cover.
    if (model.videoThumbnail.isEmpty())
        m_cover->setImage({});
    else
        m_cover->setImageWithURL(QUrl(ServiceConfig::pictureUrl(model.videoThumbnail)));
}

void ClipCoverView::play(platform::ViewController *screen)
{
    if (!screen || m_model.videoPath.isEmpty())
        return;
    auto *player = ScreenRegistry::make(QStringLiteral("LQSmall2BigPlayerViewController"),
                                        {{QStringLiteral("videoModel"), QVariant::fromValue(m_model)}},
                                        QStringLiteral("小视频"));
    screen->presentViewController(player, true);
}

void ClipCoverView::resizeEvent(QResizeEvent *)
{
    m_cover->setGeometry(rect());
    // Centres the mark: a 200 by 100 view puts it at (80, 30).
    m_mark->setGeometry(width() / 2 - 20, height() / 2 - 20, 40, 40);
    m_mark->raise();
}

void ClipCoverView::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the view cancels the tap.
    if (!rect().contains(event->position().toPoint()))
        return;
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *screen = qobject_cast<platform::ViewController *>(widget)) {
            play(screen);
            return;
        }
    }
}
