/*
 * Styles a widget and takes pictures of it. Rounding is done by a helper object that the widget
 * owns and that filters its events to rebuild the mask. The border goes through the widget's style
 * sheet, and the blurred picture builds on the plain snapshot.
 */
#include "util/UIViewUtil.h"

#include "util/UIImageUtil.h"

#include <QEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace {

// Keeps a widget's rounded mask in step with its size.
class CornerClip final : public QObject
{
public:
    CornerClip(QWidget *view, qreal radius)
        : QObject(view)
        , m_radius(radius)
    {
        view->installEventFilter(this);
        apply(view);
    }

    void setRadius(QWidget *view, qreal radius)
    {
        m_radius = radius;
        apply(view);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget already has its new size when this event arrives, so rect() is current.
        // Returning false lets the widget handle the event too.
        if (event->type() == QEvent::Resize)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void apply(QWidget *view) const
    {
        if (m_radius <= 0) {
            view->clearMask();
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(view->rect()), m_radius, m_radius);
        // A mask holds whole pixels, so the curve is rounded to integer points.
        view->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    qreal m_radius;
};

} // namespace

void UIViewUtil::setCornerRadius(QWidget *view, qreal radius)
{
    if (!view)
        return;
    if (auto *clip = view->findChild<CornerClip *>(QString(), Qt::FindDirectChildrenOnly))
        clip->setRadius(view, radius);
    else
        new CornerClip(view, radius); // owned by the view
}

void UIViewUtil::setBorderWidth(QWidget *view, qreal width, const QColor &color)
{
    if (!view)
        return;
    // The rule selects by object name, which keeps the border off child widgets; an unnamed widget
    // is given a name for this.
    const auto name = view->objectName().isEmpty() ? QStringLiteral("UIViewUtilBorder") : view->objectName();
    view->setObjectName(name);
    view->setStyleSheet(view->styleSheet()
                        + QStringLiteral("\n#%1 { border: %2px solid %3; }")
                              .arg(name)
                              .arg(width)
                              .arg(color.name(QColor::HexArgb)));
}

QImage UIViewUtil::convertViewToImage(QWidget *view)
{
    if (!view)
        return {};
    return view->grab().toImage();
}

QImage UIViewUtil::updateBlur(QWidget *view)
{
    return UIImageUtil::blurryImageWithBlurLevel(convertViewToImage(view), 10.0, 0.3);
}
