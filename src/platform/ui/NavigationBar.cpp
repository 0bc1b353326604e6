/*
 * Turns a navigation item into the widgets of a bar: left items or a back button, right items, and
 * a title between them. New items, a changed() from the top item and a new tint or title style
 * lead to rebuild(), which replaces the widgets and ends in relayout(); a resize needs relayout()
 * alone. The bar deletes the widgets it generates but only borrows custom and title views, hiding
 * them when they are no longer used. Background and shadow are painted directly, so changing them
 * takes just a repaint.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PixelFont.h"
#include "platform/ui/TextColor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace platform {

namespace {

constexpr int kSideMargin = 8;
constexpr int kItemSpacing = 6;
constexpr int kBackTitleLimit = 8;

// The platform's own back button: an arrow and the title of the screen below.
class BackButton final : public QAbstractButton
{
public:
    BackButton(const QString &text, const QColor &tint, QWidget *parent)
        : QAbstractButton(parent)
        , m_tint(tint)
    {
        setText(text);
        setFont(pixelFont(17));
        setCursor(Qt::PointingHandCursor);
        // A click on the button leaves the focus where it was.
        setFocusPolicy(Qt::NoFocus);
        resize(sizeHint());
    }

    QSize sizeHint() const override
    {
        // 18 for the arrow, the text, and 4 to spare: a text 34 wide makes the button 56 wide. The
        // 18 must match the text's left edge in paintEvent.
        return {18 + fontMetrics().horizontalAdvance(text()) + 4, 44};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_tint;
        if (isDown())
            color.setAlphaF(0.5);
        QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const qreal mid = height() / 2.0;
        QPainterPath arrow;
        // At a height of 44 the arrow runs from (11, 12) through its tip at (2, 22) to (11, 32);
        // the pen, 3 wide, still fits left of the tip.
        arrow.moveTo(11, mid - 10);
        arrow.lineTo(2, mid);
        arrow.lineTo(11, mid + 10);
        painter.drawPath(arrow);
        painter.setPen(color);
        painter.drawText(QRect(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QColor m_tint;
};

// A size given to the widget beforehand wins over its hint. The lower bound of 1 x 1 matters for a
// plain widget without a layout, whose hint is invalid. Being placed by relayout() counts as being
// given a size too, so later passes keep it.
QSize preferredSize(QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_Resized) && !widget->size().isEmpty())
        return widget->size();
    return widget->sizeHint().expandedTo(QSize(1, 1));
}

} // namespace

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_titleFont(pixelFont(17, true))
{
    setFixedHeight(kHeight);
}

NavigationBar::~NavigationBar()
{
    // Item widgets belong to their items: hand them back before Qt deletes
    // our children.
    for (const auto &widget : std::as_const(m_shownCustom)) {
        if (widget) {
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    // A title view that has moved to another parent meanwhile is left with that parent.
    if (m_topItem && m_topItem->titleView() && m_topItem->titleView()->parentWidget() == this) {
        m_topItem->titleView()->hide();
        m_topItem->titleView()->setParent(nullptr);
    }
}

void NavigationBar::setBarTintColor(const QColor &color)
{
    m_barTintColor = color;
    update();
}

void NavigationBar::setTintColor(const QColor &color)
{
    // Screens restyle their bar on every appearance: the same look again
    // needs no new items.
    if (color == m_tintColor)
        return;
    m_tintColor = color;
    rebuild();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void NavigationBar::setBackgroundImage(const QImage &image)
{
    m_backgroundImage = image;
    update();
}

void NavigationBar::setShadowImage(const std::optional<QImage> &image)
{
    m_shadowImage = image;
    update();
}

void NavigationBar::setTitleTextAttributes(const QFont &font, const QColor &color)
{
    if (font == m_titleFont && color == m_titleColor)
        return;
    // The font also sets the title's width in relayout(), so a repaint alone would not do.
    m_titleFont = font;
    m_titleColor = color;
    rebuild();
}

void NavigationBar::setItems(NavigationItem *topItem, NavigationItem *backItem, std::function<void()> back)
{
    // Connecting the same item again would run rebuild() twice for each of its changes, so the
    // connection moves only when the item does.
    if (m_topItem != topItem) {
        if (m_topItem)
            disconnect(m_topItem, nullptr, this, nullptr);
        if (topItem)
            connect(topItem, &NavigationItem::changed, this, &NavigationBar::rebuild);
    }
    m_topItem = topItem;
    m_backItem = backItem;
    m_back = std::move(back);
    // Needed even for the same top item, since the back item, and with it the back button, may
    // differ.
    rebuild();
}

QString NavigationBar::titleText() const
{
    // A title view that is itself a QLabel answers with its own text, not with the item's title.
    if (auto *label = qobject_cast<QLabel *>(m_titleWidget.data()))
        return label->text();
    return m_topItem ? m_topItem->title() : QString();
}

// Fixed space is tested first, then a custom view, and whatever is left becomes a button. Spaces
// and buttons go into m_generated, to be deleted at the next rebuild; a custom view goes into
// m_shownCustom, to be hidden but kept.
QWidget *NavigationBar::widgetFor(BarButtonItem *item)
{
    if (item->isFixedSpace()) {
        auto *space = new QWidget(this);
        space->resize(item->width(), 44);
        m_generated.append(space);
        return space;
    }
    if (auto *custom = item->customView()) {
        // Changing the parent hides a widget; relayout() shows it again.
        if (custom->parentWidget() != this)
            custom->setParent(this);
        m_shownCustom.append(custom);
        return custom;
    }
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(item->isEnabled());
    QFont font = pixelFont(item->fontSize());
    button->setFont(font);
    // An item's own colour comes before the bar's tint.
    const QColor color = item->titleColor().isValid() ? item->titleColor() : m_tintColor;
    // The pressed colour has half the alpha: opaque red is #ffff0000 at rest and #7fff0000 while
    // pressed.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                         "QToolButton:pressed { color: %2; }")
                              .arg(color.name(QColor::HexArgb),
                                   QColor(color.red(), color.green(), color.blue(), color.alpha() / 2)
                                       .name(QColor::HexArgb)));
    if (!item->image().isNull()) {
        const auto pixmap = QPixmap::fromImage(item->image());
        button->setIcon(QIcon(pixmap));
        // Measured in points: a picture 48 pixels wide at a ratio of 2 gives an icon of 24 and a
        // button of 32, unless the item asks for more.
        button->setIconSize(pixmap.deviceIndependentSize().toSize());
        button->resize(qMax(item->width(), button->iconSize().width() + 8), 44);
    } else {
        button->setText(item->title());
        const int textWidth = QFontMetrics(font).horizontalAdvance(item->title()) + 10;
        button->resize(qMax(item->width(), textWidth), 44);
    }
    // The item may be deleted while its button still stands; a click then does nothing.
    QPointer<BarButtonItem> guard(item);
    connect(button, &QToolButton::clicked, this, [guard] {
        if (guard)
            guard->trigger();
    });
    m_generated.append(button);
    return button;
}

// Old widgets are hidden and the lists emptied before anything new is made, so the lists describe
// only the present item. Without a top item the bar is left empty.
void NavigationBar::rebuild()
{
    // A custom view that is still in use comes back in relayout(), which shows each widget it
    // places.
    for (const auto &widget : std::as_const(m_shownCustom)) {
        if (widget)
            widget->hide();
    }
    m_shownCustom.clear();
    // A title view that stays is spared the hiding. The bar's own title label is hidden here as
    // well, and shown again if the new title uses it.
    if (m_titleWidget && m_titleWidget->parentWidget() == this
        && (!m_topItem || m_titleWidget != m_topItem->titleView()))
        m_titleWidget->hide();
    // A bar button may be rebuilding the bar from its own click: let it finish.
    for (auto *widget : std::as_const(m_generated)) {
        // Deletion waits for the event loop, so without hiding them the old widgets would stay on
        // the bar beside the new ones until then.
        widget->hide();
        widget->deleteLater();
    }
    m_generated.clear();
    m_leftWidgets.clear();
    m_rightWidgets.clear();
    m_titleWidget = nullptr;
    m_backButton = nullptr;

    if (m_topItem) {
        const auto left = m_topItem->leftBarButtonItems();
        for (auto *item : left)
            m_leftWidgets.append(widgetFor(item));
        // Left items of the screen's own take the place of the back button, which also needs a
        // screen to go back to.
        if (left.isEmpty() && m_backItem && !m_topItem->hidesBackButton()) {
            QString text = m_backItem->backBarButtonItem() ? m_backItem->backBarButtonItem()->title()
                                                           : m_backItem->title();
            // A title of eight characters is kept; one of nine, or an empty one, gives way to the
            // general word.
            if (text.isEmpty() || text.size() > kBackTitleLimit)
                text = QStringLiteral("返回");
            auto *button = new BackButton(text, m_tintColor, this);
            // m_back is read at the click, so the button runs the callback stored last.
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_back)
                    m_back();
            });
            m_generated.append(button);
            m_leftWidgets.append(button);
            m_backButton = button;
        }
        for (auto *item : m_topItem->rightBarButtonItems())
            m_rightWidgets.append(widgetFor(item));
        if (auto *view = m_topItem->titleView()) {
            if (view->parentWidget() != this)
                view->setParent(this);
            m_titleWidget = view;
        } else {
            // One label serves every plain title: a screen's bar is rebuilt
            // with each push, pop and change of its items.
            if (!m_titleLabel) {
                m_titleLabel = new QLabel(this);
                m_titleLabel->setTextFormat(Qt::PlainText);
                m_titleLabel->setAlignment(Qt::AlignCenter);
            }
            // Set on each rebuild, because the label still carries the previous screen's text and
            // style.
            m_titleLabel->setText(m_topItem->title());
            m_titleLabel->setFont(m_titleFont);
            setTextColor(m_titleLabel, m_titleColor);
            m_titleWidget = m_titleLabel;
        }
    }
    relayout();
}

// Places the side widgets first, since the title gets what they leave. Each is centred in the
// strip below the status bar: in a strip of 44, a widget 30 high starts 7 down.
void NavigationBar::relayout()
{
    const int top = kStatusBarHeight;
    const int barHeight = kHeight - kStatusBarHeight;
    int x = kSideMargin;
    for (const auto &widget : std::as_const(m_leftWidgets)) {
        if (!widget)
            continue;
        const QSize size = preferredSize(widget);
        widget->setGeometry(x, top + (barHeight - size.height()) / 2, size.width(), size.height());
        widget->show();
        widget->raise();
        // Left widgets 40 and 30 wide start at 8 and 54, and leftEnd becomes 90: the gap after the
        // last one is included, which keeps the title off it.
        x += size.width() + kItemSpacing;
    }
    const int leftEnd = x;
    int right = width() - kSideMargin;
    for (const auto &widget : std::as_const(m_rightWidgets)) {
        if (!widget)
            continue;
        const QSize size = preferredSize(widget);
        // Filled from the edge inwards, so the first right item is the outermost. On a bar 320
        // wide, one 50 wide starts at 262 and leaves `right` at 256.
        right -= size.width();
        widget->setGeometry(right, top + (barHeight - size.height()) / 2, size.width(), size.height());
        widget->show();
        widget->raise();
        right -= kItemSpacing;
    }
    if (m_titleWidget) {
        // A plain title is as wide as its text in the title font; asking the
        // label for its size hint would lay the text out a second time.
        const QSize size = qobject_cast<QLabel *>(m_titleWidget.data())
                               ? QSize(QFontMetrics(m_titleFont).horizontalAdvance(titleText()) + 4, barHeight)
                               : preferredSize(m_titleWidget);
        // Room is twice the narrower half, the widest title that can stay centred. With leftEnd 90
        // and right 256 on a bar 320 wide, the halves are 70 and 96, so room is 140 and available
        // 166. A title of 120 is centred on 160; one of 150 is centred on 173 and spans 98 to 248.
        // Where the sides meet or overlap, both values stop at 0.
        const int room = qMax(0, qMin(width() / 2 - leftEnd, right - width() / 2) * 2);
        const int available = qMax(0, right - leftEnd);
        int w = qMin(size.width(), available);
        int cx = width() / 2;
        // Centre on the bar when there is room, else in the space between items.
        if (w > room)
            cx = leftEnd + available / 2;
        m_titleWidget->setGeometry(cx - w / 2, top + (barHeight - size.height()) / 2, w, size.height());
        m_titleWidget->show();
        m_titleWidget->raise();
    }
    update();
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    relayout();
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backgroundImage.isNull())
        painter.drawImage(rect(), m_backgroundImage);
    else
        painter.fillRect(rect(), m_barTintColor);
    // No value means the default hairline, half a point of translucent black; a null image means
    // no line at all.
    if (!m_shadowImage) {
        painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), QColor(0, 0, 0, 77));
    } else if (!m_shadowImage->isNull()) {
        // The shadow keeps its own height in points, 3 for 6 pixels at a ratio of 2, and is
        // stretched across the bar's width along the bottom edge.
        const qreal h = m_shadowImage->height() / m_shadowImage->devicePixelRatio();
        painter.drawImage(QRectF(0, height() - h, width(), h), *m_shadowImage);
    }
}

} // namespace platform
