/*
 * Shows a clip's cover under a painted play mark and hands the clip to a full-screen player.
 * setVideo stores the model and the presenter for later; a mouse release inside the view runs
 * play, which uses whatever was stored last.
 */
#include "homework/HomeworkClipView.h"

#include "homework/HomeworkLook.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "ui/ScreenRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The round play mark over the cover.
class PlayMark final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle takes 0.3 of the shorter side: a view of 200 by 120 gets a circle 36 wide,
        // with its corner at (82, 42).
        const qreal side = std::min(width(), height()) * 0.3;
        const QRectF circle(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(circle);
        QPainterPath triangle;
        // The offsets are uneven, 0.15 left and 0.25 right, because a triangle's visual weight
        // lies near its flat side; this keeps it close to the centre.
        triangle.moveTo(circle.center() + QPointF(-side * 0.15, -side * 0.22));
        triangle.lineTo(circle.center() + QPointF(side * 0.25, 0));
        triangle.lineTo(circle.center() + QPointF(-side * 0.15, side * 0.22));
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
    }
};

} // namespace

HomeworkClipView::HomeworkClipView(QWidget *parent)
    : QWidget(parent)
    , m_cover(new platform::ImageView(this))
{
    m_cover->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_cover->setBackgroundColor(QColor(40, 40, 40));
    // Cover and mark both let the mouse through, so the release reaches this view's own handler.
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *mark = new PlayMark(this);
    mark->setObjectName(QStringLiteral("playMark"));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HomeworkClipView::setVideo(const LQSmallVideoModel &video, const QString &cover,
                                platform::ViewController *presenter)
{
    m_video = video;
    m_presenter = presenter;
    HomeworkLook::loadPicture(m_cover, cover, QStringLiteral("londing_talvern_bg"));
}

void HomeworkClipView::play()
{
    // The QPointer turns null when the presenting screen is destroyed, and a tap then does
    // nothing.
    if (!m_presenter)
        return;
    auto *player = ScreenRegistry::make(kPlayerScreen, {{QStringLiteral("videoModel"), QVariant::fromValue(m_video)}});
    if (player)
        m_presenter->presentViewController(player, false);
}

void HomeworkClipView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
    // The mark has no member and is found by its object name, so the two strings must stay equal.
    // Raising it keeps it above the cover.
    if (auto *mark = findChild<QWidget *>(QStringLiteral("playMark"))) {
        mark->setGeometry(rect());
        mark->raise();
    }
}

void HomeworkClipView::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the view cancels the tap.
    if (rect().contains(event->position().toPoint()))
        play();
}
