/*
 * Paints a translucent box with a spinner, progress sign, custom view or text over a whole view,
 * and builds one shared status display on top of that. Setters store a value and ask for a
 * repaint; boxRect() works out the layout and paintEvent() draws from it. show() raises the shown
 * flag and the opacity level, while hide() drops the flag first and leaves the cleaning up to
 * finishHide(), after the fade if there is one. The status functions take their HUD from
 * statusHUD(), which reuses the one in its slot while that is still shown over the current host.
 */
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PixelFont.h"

#include "platform/ui/Overlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace platform {

namespace {

constexpr int kIndicatorSide = 37;
constexpr int kFadeMs = 300;
constexpr int kHudPadding = 4;

enum class Sign { Success, Error, Info };

// HUDs in the order they were first shown. One that is fading out stays listed until finishHide(),
// so readers must also check isShown().
QList<QPointer<ProgressHUD>> &shownHUDs()
{
    static QList<QPointer<ProgressHUD>> huds;
    return huds;
}

QImage signImage(Sign sign)
{
    // 56 x 56 pixels at ratio 2 make a 28 x 28 point image, so the strokes below are given in
    // points and stay sharp on dense screens.
    QImage image(28 * 2, 28 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (sign) {
    case Sign::Success: {
        QPainterPath path;
        path.moveTo(5, 15);
        path.lineTo(11, 21);
        path.lineTo(23, 8);
        painter.drawPath(path);
        break;
    }
    case Sign::Error:
        painter.drawLine(QPointF(7, 7), QPointF(21, 21));
        painter.drawLine(QPointF(21, 7), QPointF(7, 21));
        break;
    case Sign::Info:
        painter.drawEllipse(QRectF(2, 2, 24, 24));
        painter.drawLine(QPointF(14, 12), QPointF(14, 20));
        // The round cap of the 2.5 point pen turns this single point into the dot of the "i".
        painter.drawPoint(QPointF(14, 8));
        break;
    }
    return image;
}

} // namespace

ProgressHUD::ProgressHUD(QWidget *view)
    : QWidget(view)
    , m_labelFont(pixelFont(16, true))
    , m_detailsFont(pixelFont(12, true))
    , m_spinTimer(new QTimer(this))
    , m_hideTimer(new QTimer(this))
{
    overlay::mark(this);
    if (view) {
        setGeometry(view->rect());
        // The HUD is not in a layout; eventFilter() uses this to follow the view's size.
        view->installEventFilter(this);
    }
    // An explicit hide keeps Qt from showing this child together with its parent. The qualifier is
    // needed because hide(bool) conceals the base class's hide().
    QWidget::hide();
    m_spinTimer->setInterval(80);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms, and just the box is repainted for each.
        m_spinStep = (m_spinStep + 1) % 12;
        update(boxRect());
    });
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] { hide(true); });
}

ProgressHUD::~ProgressHUD()
{
    // Here the list's QPointers still point to this object, as the base destructors clear them
    // later, so the entry can be found.
    shownHUDs().removeAll(this);
}

QList<ProgressHUD *> ProgressHUD::visibleHUDs()
{
    QList<ProgressHUD *> result;
    for (const auto &hud : std::as_const(shownHUDs())) {
        if (hud && hud->isShown())
            result.append(hud);
    }
    return result;
}

// The HUD deletes itself once hidden, so a caller that keeps the pointer longer should hold it in
// a QPointer.
ProgressHUD *ProgressHUD::showHUDAddedTo(QWidget *view, bool animated)
{
    auto *hud = new ProgressHUD(view);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(animated);
    return hud;
}

QList<ProgressHUD *> ProgressHUD::allHUDsForView(QWidget *view)
{
    QList<ProgressHUD *> result;
    if (!view)
        return result;
    for (auto *hud : view->findChildren<ProgressHUD *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (hud->isShown())
            result.append(hud);
    }
    return result;
}

ProgressHUD *ProgressHUD::HUDForView(QWidget *view)
{
    const auto huds = allHUDsForView(view);
    // show() raises a HUD, and raising moves a widget to the end of its parent's children, so the
    // last one is the one in front.
    return huds.isEmpty() ? nullptr : huds.last();
}

bool ProgressHUD::hideHUDForView(QWidget *view, bool animated)
{
    auto *hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

// Returns how many were still shown at the call; those already fading out are not counted.
int ProgressHUD::hideAllHUDsForView(QWidget *view, bool animated)
{
    const auto huds = allHUDsForView(view);
    for (auto *hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return int(huds.size());
}

ProgressHUD *ProgressHUD::toast(QWidget *view, const QString &text, const ToastOptions &options)
{
    if (!view)
        view = overlay::host();
    auto *hud = new ProgressHUD(view);
    hud->setMode(Mode::Text);
    hud->setLabelText(text);
    hud->setLabelFont(pixelFont(options.fontSize));
    hud->setMargin(options.margin);
    hud->setCornerRadius(options.cornerRadius);
    hud->setColor(options.color);
    hud->setTakesTouches(options.takesTouches);
    hud->setYOffset(options.yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    // This has to follow show(), which stops the hide timer and would cancel the delay.
    hud->hide(true, options.durationMs);
    return hud;
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    if (m_customView)
        m_customView->setVisible(mode == Mode::CustomView);
    // The timer runs just while a spinner can be seen; when the HUD is not shown yet, show()
    // starts it.
    if (mode == Mode::Indeterminate && m_shown)
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    update();
}

void ProgressHUD::setLabelText(const QString &text)
{
    m_labelText = text;
    update();
}

void ProgressHUD::setDetailsLabelText(const QString &text)
{
    m_detailsText = text;
    update();
}

void ProgressHUD::setLabelFont(const QFont &font)
{
    m_labelFont = font;
    update();
}

void ProgressHUD::setDetailsLabelFont(const QFont &font)
{
    m_detailsFont = font;
    update();
}

void ProgressHUD::setMargin(int margin)
{
    m_margin = margin;
    update();
}

void ProgressHUD::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void ProgressHUD::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressHUD::setOpacity(qreal opacity)
{
    // Replaces any colour set before, not just its alpha. An opacity of 0.7 gives int(178.5) =
    // 178, and values outside 0 to 1 end at 0 or 255.
    m_color = QColor(0, 0, 0, qBound(0, int(opacity * 255), 255));
    update();
}

void ProgressHUD::setDimBackground(bool dim)
{
    m_dim = dim;
    update();
}

void ProgressHUD::setTakesTouches(bool takes)
{
    m_takesTouches = takes;
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

void ProgressHUD::setProgress(qreal progress)
{
    m_progress = qBound(0.0, progress, 1.0);
    update();
}

void ProgressHUD::setCustomView(QWidget *view)
{
    // Setting the same view again must not delete it, hence the comparison.
    if (m_customView && m_customView != view)
        m_customView->deleteLater();
    m_customView = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // setParent() hides a widget, so visibility is set after it, and follows the mode as in
        // setMode().
        view->setVisible(m_mode == Mode::CustomView);
    }
    update();
}

void ProgressHUD::setYOffset(qreal offset)
{
    m_yOffset = offset;
    update();
}

void ProgressHUD::setMinSize(const QSize &size)
{
    m_minSize = size;
    update();
}

QSize ProgressHUD::indicatorSize() const
{
    switch (m_mode) {
    case Mode::Indeterminate:
    case Mode::Determinate:
    case Mode::AnnularDeterminate:
        return {kIndicatorSide, kIndicatorSide};
    case Mode::CustomView:
        if (m_customView) {
            // WA_Resized tells that someone gave the view a size, which then wins over its size
            // hint. Placing the view in paintEvent() sets it too, so the size used at the first
            // paint is kept afterwards.
            const QSize size = m_customView->testAttribute(Qt::WA_Resized) ? m_customView->size()
                                                                            : m_customView->sizeHint();
            // A widget without a size hint reports -1 x -1, which is raised to 0 x 0 here.
            return size.expandedTo(QSize(0, 0));
        }
        return {};
    case Mode::Text:
        return {};
    }
    return {};
}

// Stacks indicator, label and details, adds the margin on each side and centres the result, moved
// down by the y offset. With a 37 point spinner, a 60 x 20 label and margin 20, the box is 60 + 40
// = 100 wide and 37 + 4 + 20 + 40 = 101 high. paintEvent() repeats this stacking, so the two must
// change together.
QRect ProgressHUD::boxRect() const
{
    // In a 375 point view with margin 20, text wraps at 295, so the box with its own margins stays
    // within 335. The floor of 40 keeps a usable width in very narrow views.
    const int maxWidth = qMax(40, width() - 4 * m_margin);
    const QSize indicator = indicatorSize();
    int contentWidth = indicator.width();
    int contentHeight = indicator.height();
    // Gives the whole size of the wrapped text, not just its height; the 10000 leaves the height
    // practically unlimited.
    const auto textHeight = [&](const QString &text, const QFont &font) {
        if (text.isEmpty())
            return QSize();
        const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, maxWidth, 10000),
                                                             Qt::TextWordWrap | Qt::AlignCenter, text);
        return bounds.size();
    };
    const QSize label = textHeight(m_labelText, m_labelFont);
    const QSize details = textHeight(m_detailsText, m_detailsFont);
    if (!label.isEmpty()) {
        contentWidth = qMax(contentWidth, label.width());
        contentHeight += (contentHeight ? kHudPadding : 0) + label.height();
    }
    if (!details.isEmpty()) {
        contentWidth = qMax(contentWidth, details.width());
        contentHeight += (contentHeight ? kHudPadding : 0) + details.height();
    }
    QSize box(contentWidth + 2 * m_margin, contentHeight + 2 * m_margin);
    box = box.expandedTo(m_minSize);
    return {(width() - box.width()) / 2, int((height() - box.height()) / 2 + m_yOffset), box.width(), box.height()};
}

void ProgressHUD::show(bool animated)
{
    // A delayed hide still pending from earlier would otherwise take down the HUD just shown.
    m_hideTimer->stop();
    m_shown = true;
    shownHUDs().removeAll(nullptr);
    // Showing a listed HUD again keeps its place in the order.
    if (!shownHUDs().contains(this))
        shownHUDs().append(this);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
    if (m_mode == Mode::Indeterminate)
        m_spinTimer->start();
    if (animated) {
        fadeTo(1.0, {});
    } else {
        m_opacityLevel = 1.0;
        update();
    }
}

// isShown() turns false at once, while the widget may stay on screen until the fade ends. A second
// call finds the flag down and returns, so finishHide() is not started twice for one showing.
void ProgressHUD::hide(bool animated)
{
    m_hideTimer->stop();
    if (!m_shown)
        return;
    m_shown = false;
    // When the widget is not visible, for instance because its window is hidden, there is nothing
    // to fade and the hide finishes directly.
    if (animated && isVisible())
        fadeTo(0.0, [this] { finishHide(); });
    else
        finishHide();
}

// A new delay replaces a pending one, since starting the timer again restarts it; zero or less
// hides now.
void ProgressHUD::hide(bool animated, int afterDelayMs)
{
    if (afterDelayMs <= 0) {
        hide(animated);
        return;
    }
    m_hideTimer->start(afterDelayMs);
}

void ProgressHUD::finishHide()
{
    shownHUDs().removeAll(this);
    m_spinTimer->stop();
    m_opacityLevel = 0;
    QWidget::hide();
    // The completion and the slots of hidden() are free to delete the HUD, so its members are
    // touched again only after checking this pointer.
    QPointer<ProgressHUD> self(this);
    if (auto completion = std::move(m_completion)) {
        // Emptied before the call, so the completion runs once and may itself set another for the
        // next time.
        m_completion = nullptr;
        completion();
    }
    if (!self)
        return;
    emit hidden();
    // Deletion is put off to the event loop because this may be running inside a signal of the
    // HUD's own timer or animation.
    if (self && m_removeOnHide)
        deleteLater();
}

// Starts from the present level, so a fade that reverses another goes on without a jump. `done`
// runs only if the fade reaches its end.
void ProgressHUD::fadeTo(qreal target, std::function<void()> done)
{
    if (m_fade) {
        // stop() before the end does not emit finished(), so the old fade's `done` is dropped; an
        // animated show() during a fade-out thus cancels finishHide().
        m_fade->stop();
        m_fade->deleteLater();
    }
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(m_opacityLevel);
    m_fade->setEndValue(target);
    // Time shrinks with the distance: from 0.5 to 0 takes 150 + 1 ms. The extra 1 keeps the
    // duration above zero when the level is already at the target.
    m_fade->setDuration(int(kFadeMs * qAbs(target - m_opacityLevel)) + 1);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacityLevel = value.toReal();
        update();
    });
    auto *fade = m_fade;
    connect(m_fade, &QVariantAnimation::finished, this, [this, fade, done = std::move(done)] {
        // Cleared before `done` runs, so that a later fadeTo() does not touch an animation about
        // to be deleted.
        if (m_fade == fade)
            m_fade = nullptr;
        fade->deleteLater();
        if (done)
            done();
    });
    m_fade->start();
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    // The event is only observed; returning true would keep the resize from the view itself.
    return false;
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to all that this painter draws, so dimming, box, signs and texts fade together.
    painter.setOpacity(m_opacityLevel);
    if (m_dim)
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
    const QRect box = boxRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);

    const QSize indicator = indicatorSize();
    int y = box.top() + m_margin;
    // QRect::center() rounds down for even widths, which the + 1 makes up for: a 28 point sign in
    // a 100 point box at 0 starts at 49 - 14 + 1 = 36, leaving 36 on both sides.
    const QRect indicatorRect(box.center().x() - indicator.width() / 2 + 1, y, indicator.width(), indicator.height());
    switch (m_mode) {
    case Mode::Indeterminate: {
        const QPointF c = QRectF(indicatorRect).center();
        for (int i = 0; i < 12; ++i) {
            QColor spoke(Qt::white);
            // The spoke numbered m_spinStep is fully white and those behind it fade by a twelfth
            // each, down to 0.15. At step 3, spoke 3 has alpha 1, spoke 2 about 0.92, and spoke 4,
            // the oldest, the minimum.
            spoke.setAlphaF(qMax(0.15, 1.0 - ((12 + m_spinStep - i) % 12) / 12.0));
            painter.save();
            painter.translate(c);
            painter.rotate(i * 30.0);
            painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -9), QPointF(0, -16));
            painter.restore();
        }
        break;
    }
    case Mode::Determinate: {
        const QRectF r = QRectF(indicatorRect).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(r);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16 is
        // therefore the top and a negative span runs clockwise: progress 0.25 gives -1440, a
        // quarter turn.
        painter.drawPie(r.adjusted(3, 3, -3, -3), 90 * 16, -int(m_progress * 360 * 16));
        break;
    }
    case Mode::AnnularDeterminate: {
        const QRectF r = QRectF(indicatorRect).adjusted(3, 3, -3, -3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 50), 4));
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(r, 90 * 16, -int(m_progress * 360 * 16));
        break;
    }
    case Mode::CustomView:
        if (m_customView)
            m_customView->setGeometry(indicatorRect);
        break;
    case Mode::Text:
        break;
    }
    if (indicator.height() > 0)
        y += indicator.height() + kHudPadding;
    painter.setPen(Qt::white);
    // Measured again at the box's inner width, which a minimum size may have made wider than the
    // text needs.
    const int textWidth = box.width() - 2 * m_margin;
    if (!m_labelText.isEmpty()) {
        painter.setFont(m_labelFont);
        const QRect bounds = QFontMetrics(m_labelFont).boundingRect(QRect(0, 0, textWidth, 10000),
                                                                    Qt::TextWordWrap | Qt::AlignCenter, m_labelText);
        painter.drawText(QRect(box.left() + m_margin, y, textWidth, bounds.height()),
                         Qt::TextWordWrap | Qt::AlignCenter, m_labelText);
        y += bounds.height() + kHudPadding;
    }
    if (!m_detailsText.isEmpty()) {
        painter.setFont(m_detailsFont);
        const QRect bounds = QFontMetrics(m_detailsFont).boundingRect(QRect(0, 0, textWidth, 10000),
                                                                      Qt::TextWordWrap | Qt::AlignCenter, m_detailsText);
        painter.drawText(QRect(box.left() + m_margin, y, textWidth, bounds.height()),
                         Qt::TextWordWrap | Qt::AlignCenter, m_detailsText);
    }
}

namespace {

// Holds the current status HUD; the QPointer becomes null by itself when the HUD or its parent is
// deleted.
QPointer<ProgressHUD> &statusSlot()
{
    static QPointer<ProgressHUD> hud;
    return hud;
}

// Returns the shown HUD if it sits on the current host, or else a new one that is not shown yet;
// null when there is no host. Callers therefore set it up first and call show() only if isShown()
// is false, which avoids a new fade at each update.
ProgressHUD *statusHUD()
{
    auto &slot = statusSlot();
    QWidget *host = overlay::host();
    if (slot && slot->parentWidget() == host && slot->isShown())
        return slot;
    if (slot) {
        // One left on another host goes at once and deletes itself. If it is already fading out,
        // this call returns early and the fade runs to its end.
        slot->hide(false);
        slot = nullptr;
    }
    if (!host)
        return nullptr;
    slot = new ProgressHUD(host);
    slot->setRemoveFromSuperViewOnHide(true);
    slot->setMargin(16);
    slot->setCornerRadius(14);
    slot->setLabelFont(pixelFont(15));
    slot->setMinSize(QSize(100, 100));
    return slot;
}

void showSign(Sign sign, const QString &status)
{
    auto *hud = statusHUD();
    if (!hud)
        return;
    // Made only after the null check, as it has no parent until setCustomView() takes it over.
    auto *icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(signImage(sign)));
    icon->resize(28, 28);
    hud->setCustomView(icon);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setLabelText(status);
    // A sign lets taps through, and this must be said each time because a reused HUD may have been
    // blocking them for a spinner.
    hud->setTakesTouches(false);
    if (!hud->isShown())
        hud->show(true);
    // Comes after show(), which stops the timer; on a reused HUD it starts the time afresh for the
    // new text.
    hud->hide(true, StatusHUD::displayDurationForString(status));
}

} // namespace

void StatusHUD::show(const QString &status)
{
    auto *hud = statusHUD();
    if (!hud)
        return;
    hud->setMode(ProgressHUD::Mode::Indeterminate);
    hud->setLabelText(status);
    hud->setTakesTouches(true);
    if (!hud->isShown())
        hud->show(true);
}

// Meant to be called repeatedly: while the HUD is up, later calls change just its ring and text.
void StatusHUD::showProgress(qreal progress, const QString &status)
{
    auto *hud = statusHUD();
    if (!hud)
        return;
    hud->setMode(ProgressHUD::Mode::AnnularDeterminate);
    hud->setProgress(progress);
    hud->setLabelText(status);
    hud->setTakesTouches(true);
    if (!hud->isShown())
        hud->show(true);
}

void StatusHUD::showSuccessWithStatus(const QString &status)
{
    showSign(Sign::Success, status);
}

void StatusHUD::showErrorWithStatus(const QString &status)
{
    showSign(Sign::Error, status);
}

void StatusHUD::showInfoWithStatus(const QString &status)
{
    showSign(Sign::Info, status);
}

void StatusHUD::dismiss()
{
    if (auto hud = statusSlot())
        hud->hide(true);
    // Emptying the slot lets the old HUD fade and delete itself, while isVisible() is false at
    // once and the next status gets a HUD of its own.
    statusSlot() = nullptr;
}

bool StatusHUD::isVisible()
{
    return statusSlot() && statusSlot()->isShown();
}

ProgressHUD *StatusHUD::current()
{
    return isVisible() ? statusSlot().data() : nullptr;
}

// In milliseconds: 10 characters give 1.1 s, raised to 1500; 50 give 3.0 + 0.5 = 3500; from 75 on
// it stays at 5000.
int StatusHUD::displayDurationForString(const QString &text)
{
    // Long enough to read, within 1.5 to 5 seconds.
    const double seconds = qBound(1.5, text.size() * 0.06 + 0.5, 5.0);
    return int(seconds * 1000);
}

} // namespace platform
