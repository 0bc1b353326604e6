/*
 * Shows a list of titles in a box with an arrow, and hands the tapped row's index to a block. The
 * constructor computes the frame and fills the table; show() then puts the box inside a full-size
 * holder button, which from there on owns it, and grows it. A row tap or a tap on the holder leads
 * to dismiss(bool), which shrinks the box and deletes the holder, and the box with it. Painting
 * and both animations work from the same full-size frame, so a scaled widget is a scaled drawing
 * of that frame.
 */
#include "ui/PopView.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableViewCell.h"
#include "ui/CoverView.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kMaxRowsWithoutScrolling = 7;
// Equals seven rows plus the table's top: 7 * 40 + 12 = 292. A change of the row height, the top
// or the row limit needs this changed too, or the box jumps in height at the eighth row.
constexpr qreal kScrollingHeight = 292;
constexpr int kPopTitleFont = 16;
const QString kCellIdentifier = QStringLiteral("cell");

} // namespace

PopView::PopView(const QPointF &point, const QStringList &titles, const QStringList &images)
    : m_showPoint(point)
    , m_titleArray(titles)
    , m_imageArray(images)
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    m_frame = getViewFrame();
    // The geometry must be set before tableView() builds the table, which takes its size from the
    // widget just once.
    setGeometry(m_frame.toRect());
    (void)tableView();
}

PopView::~PopView() = default;

bool PopView::usesImages() const
{
    // Images count only when there is one for each title; with 3 titles and 2 images the list is
    // shown as text alone.
    return !m_imageArray.isEmpty() && m_imageArray.size() == m_titleArray.size();
}

QRectF PopView::getViewFrame() const
{
    // Example: a widest title of 100 without images gives a width of 100 + 10 + 40 = 150, and
    // three rows give a height of 3 * 40 + 12 = 132. With the point at x = 300, centring gives x =
    // 225, but 225 + 150 passes 315, so x becomes 165. The right limit is applied last and so wins
    // over the left margin of 5.
    const QFontMetrics metrics(UIScreenBounds::systemFont(kPopTitleFont));
    qreal textWidth = 0;
    for (const auto &title : m_titleArray) {
        // Titles are measured wrapped in a width of 300, so one very long title does not widen the
        // box without bound.
        const QRect box = metrics.boundingRect(QRect(0, 0, 300, 100), Qt::TextWrapAnywhere, title);
        textWidth = std::max<qreal>(textWidth, box.width());
    }
    const qreal width = textWidth + (usesImages() ? 45 : 10) + 40;
    const auto n = m_titleArray.size();
    const qreal height = n <= kMaxRowsWithoutScrolling ? qreal(kRowHeight) * n + kTableTop : kScrollingHeight;
    qreal x = std::max<qreal>(m_showPoint.x() - width / 2, 5);
    if (x + width > kRightLimit)
        x = kRightLimit - width;
    return {x, m_showPoint.y(), width, height};
}

void PopView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

platform::TableView *PopView::tableView()
{
    // Built once, then the same table is returned; the view is its parent and so deletes it.
    if (m_tableView)
        return m_tableView;
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setGeometry(0, kTableTop, width(), height());
    m_tableView->setBackgroundColor(Qt::transparent);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setShowsVerticalScrollIndicator(false);
    const bool scrolls = m_titleArray.size() > kMaxRowsWithoutScrolling;
    m_tableView->setScrollEnabled(scrolls);
    m_tableView->setBounces(scrolls);
    m_tableView->setAlwaysBounceVertical(scrolls);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->reloadData();
    return m_tableView;
}

int PopView::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_titleArray.size());
}

platform::TableViewCell *PopView::cellForRowAtIndexPath(platform::TableView *tableView,
                                                        const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = new platform::TableViewCell(platform::TableViewCell::Style::Default, kCellIdentifier);
    // An empty see-through background lets the grey box painted by paintEvent show behind the
    // rows.
    auto *clear = new QWidget;
    clear->setAttribute(Qt::WA_TranslucentBackground, true);
    cell->setBackgroundView(clear);
    cell->setSeparatorInset(0);
    if (usesImages())
        cell->imageView()->setImage(platform::imageNamed(m_imageArray.value(indexPath.row)));
    // Plain text keeps a title that contains markup from being rendered as rich text.
    cell->textLabel()->setTextFormat(Qt::PlainText);
    cell->textLabel()->setFont(UIScreenBounds::systemFont(kPopTitleFont));
    cell->textLabel()->setText(m_titleArray.value(indexPath.row));
    return cell;
}

void PopView::didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // While the box shrinks a further tap must not report a second row.
    if (m_dismissing)
        return;
    // The block runs before the dismissal starts. If it dismisses the box itself, the call below
    // returns at once.
    if (m_selectRowAtIndex)
        m_selectRowAtIndex(indexPath.row);
    dismiss(true);
}

void PopView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    const qreal w = m_frame.width();
    const qreal h = m_frame.height();
    // Drawn in the box's own coordinates and scaled with the box while it grows.
    painter.scale(width() / std::max<qreal>(w, 1), height() / std::max<qreal>(h, 1));
    // The tip in the box's own coordinates, so the arrow keeps pointing at the point when clamping
    // has moved the box. With the point at 300 and the frame at 165 the tip is at 135 and the
    // arrow's base runs from 125 to 145.
    const QPointF t(m_showPoint.x() - m_frame.x(), 0);
    QPainterPath path;
    path.moveTo(0, kArrowHeight);
    path.lineTo(t.x() - 10, kArrowHeight);
    path.cubicTo(QPointF(t.x() - 4, kArrowHeight), t, t);
    path.cubicTo(t, QPointF(t.x() + 4, kArrowHeight), QPointF(t.x() + 10, kArrowHeight));
    path.lineTo(w, kArrowHeight);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    painter.fillPath(path, QColor(245, 245, 245));
    painter.setPen(QPen(m_borderColor, 1));
    painter.drawPath(path);
}

void PopView::applyScale(qreal scale, qreal alpha)
{
    m_alpha = alpha;
    // Scaled about the arrow's tip, which stays where it points.
    const QPointF tip(m_showPoint.x(), m_frame.y());
    // Example: tip at x = 200, frame from 140, 120 wide, scale 0.5. The left edge becomes 200 +
    // (140 - 200) * 0.5 = 170 and the width 60, so the tip is still in the middle.
    const QPointF topLeft = tip + (m_frame.topLeft() - tip) * scale;
    setGeometry(QRectF(topLeft, m_frame.size() * scale).toRect());
    // The table is not scaled with the box, so it stays hidden until the box has reached full
    // size.
    if (m_tableView)
        m_tableView->setVisible(scale >= 1.0 && alpha > 0);
    update();
}

void PopView::animate(qreal fromScale, qreal toScale, qreal fromAlpha, qreal toAlpha, int ms,
                      std::function<void()> done)
{
    // Two runs at once would both set the geometry. A run stopped before its end does not emit
    // finished, so its `done` is not called.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const qreal p = value.toReal();
        applyScale(fromScale + (toScale - fromScale) * p, fromAlpha + (toAlpha - fromAlpha) * p);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, done = std::move(done)] {
        animation->deleteLater();
        if (done)
            done();
    });
    animation->start();
}

void PopView::show()
{
    auto *host = platform::overlay::host();
    // With no host there is nowhere to show the box, so it deletes itself; the opener must not use
    // it after this call.
    if (!host) {
        deleteLater();
        return;
    }
    CoverView::show();
    auto *holder = new QPushButton(host);
    m_handerView = holder;
    holder->setFlat(true);
    holder->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The holder covers the whole host and lies under the box, so a tap beside the box reaches it
    // and dismisses.
    holder->setGeometry(host->rect());
    platform::overlay::mark(holder);
    connect(holder, &QPushButton::clicked, this, [this] { dismiss(); });
    // From here the holder owns the box. Changing the parent hides a widget, which is why
    // QWidget::show() has to follow.
    setParent(holder);
    m_frame = getViewFrame();
    holder->show();
    holder->raise();
    QWidget::show();
    // Sets the small, transparent start before the first paint, so the box does not flash at full
    // size.
    applyScale(0.1, 0);
    QPointer<PopView> self(this);
    // Grows slightly past full size in 200 ms, then settles in 80 ms. The settling is skipped once
    // a dismissal has begun, since starting it would stop the shrinking run that removes the
    // holder.
    animate(0.1, 1.05, 0, 1, 200, [self] {
        if (self && !self->m_dismissing)
            self->animate(1.05, 1.0, 1, 1, 80, {});
    });
}

void PopView::dismiss()
{
    CoverView::dismiss();
    dismiss(true);
}

void PopView::dismiss(bool animated)
{
    // The flag is not set back, so one view serves one showing and repeated calls do nothing.
    if (m_dismissing)
        return;
    m_dismissing = true;
    CoverView::dismiss();
    QPointer<QPushButton> holder = m_handerView;
    // Deleting the holder also deletes this view and its animation, and this may run inside that
    // animation's finished signal, hence deleteLater(). It captures the holder alone, through a
    // QPointer, in case the host has already deleted it.
    auto remove = [holder] {
        if (holder) {
            holder->hide();
            holder->deleteLater();
        }
    };
    if (!animated || !holder) {
        remove();
        return;
    }
    // Fades from the present alpha, so a box dismissed while still growing does not turn opaque
    // first.
    animate(1.0, 0.1, m_alpha, 0, 300, remove);
}
