/*
 * Builds a table row from parts made on first use and lays them out by hand, without Qt layouts.
 * The getters, the accessory setters, a changed image and a resize all lead to layoutSubviews(),
 * which works out every position afresh from the current size, style and texts. The content view
 * gives up room on the right for the accessory. The background fill, the built-in accessory marks
 * and the separator are no widgets: paintEvent() draws them, so a setter that changes one must
 * call update().
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {

constexpr int kMargin = 15;
constexpr int kAccessorySide = 30;
const QColor kSeparatorColor(200, 199, 204);
const QColor kSelectedColor(217, 217, 217);

// Plain text keeps markup in a title from being rendered, and mouse transparency lets a tap on the
// words reach the row. The explicit show() is needed because Qt leaves a child hidden when it is
// added to a parent already on screen.
QLabel *makeLabel(QWidget *parent, int pixelSize, const QColor &color)
{
    auto *label = new ElidingLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font;
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->show();
    return label;
}

// A subtitle or value given or taken away after the row was laid out moves the
// title: a label's new text asks its parent for a layout, and the row lays out
// again.
class SubtitleWatcher final : public QObject
{
public:
    // The cell is the parent, so the watcher lives as long as the cell and m_cell needs no guard.
    explicit SubtitleWatcher(QWidget *cell)
        : QObject(cell)
        , m_cell(cell)
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A row refilled while off screen hears of no new text: it lays out
        // again as it shows.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            // Old and new size are equal. The event only serves to run the cell's resizeEvent(),
            // which is protected and so can't be called from here.
            QResizeEvent again(m_cell->size(), m_cell->size());
            QCoreApplication::sendEvent(m_cell, &again);
        }
        // False lets the content view handle the event as usual.
        return false;
    }

private:
    QWidget *const m_cell;
};

} // namespace

TableViewCell::TableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : ReusableCell(reuseIdentifier, Qt::white, parent)
    , m_style(style)
{
}

TableViewCell::~TableViewCell() = default;

QLabel *TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = makeLabel(contentView(), 17, Qt::black);
        layoutSubviews();
    }
    return m_textLabel;
}

QLabel *TableViewCell::detailTextLabel()
{
    if (!m_detailLabel) {
        const bool small = m_style == Style::Subtitle;
        m_detailLabel = makeLabel(contentView(), small ? 12 : 17, small ? Qt::black : QColor(142, 142, 147));
        if (m_style == Style::Value1)
            m_detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Outside the Default style the title's place depends on whether the detail label has
        // text, so changes must be watched. This branch runs once per cell, so only one filter is
        // installed.
        if (m_style != Style::Default)
            contentView()->installEventFilter(new SubtitleWatcher(this));
        layoutSubviews();
    }
    return m_detailLabel;
}

ImageView *TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new ImageView(contentView());
        m_imageView->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        // The text starts to the right of the picture, so a new picture moves the labels too.
        connect(m_imageView, &ImageView::imageChanged, this, &TableViewCell::layoutSubviews);
        m_imageView->show();
        layoutSubviews();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    layoutSubviews();
    // The layout only moves child widgets; the mark itself is painted and needs its own repaint.
    update();
}

void TableViewCell::setAccessoryView(QWidget *view)
{
    ownView(m_accessoryView, view);
    if (view)
        view->show();
    layoutSubviews();
}

void TableViewCell::setBackgroundView(QWidget *view)
{
    ownView(m_backgroundView, view);
    if (view) {
        view->setGeometry(rect());
        // Being lowest among its siblings keeps it behind the content view.
        view->lower();
        view->show();
    }
}

void TableViewCell::setSeparatorInset(int inset)
{
    m_separatorInset = inset;
    update();
}

void TableViewCell::setSeparatorVisible(bool visible)
{
    if (visible == m_separatorVisible)
        return;
    m_separatorVisible = visible;
    update();
}

// A custom view wins over the type. The pointer turns null when the view is destroyed, and the
// width falls back to the type's.
int TableViewCell::accessoryWidth() const
{
    if (m_accessoryView)
        return m_accessoryView->width() + kMargin;
    return m_accessoryType == AccessoryType::None ? 0 : kAccessorySide;
}

void TableViewCell::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void TableViewCell::layoutSubviews()
{
    const int w = width();
    const int h = height();
    // In a 320 wide row with a 20 wide accessory view, the content gets 320 - 35 = 285, and the
    // view is placed at 320 - 15 - 20 = 285, right where the content ends.
    contentView()->setGeometry(0, 0, w - accessoryWidth(), h);
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_accessoryView) {
        const QSize size = m_accessoryView->size();
        m_accessoryView->move(w - kMargin - size.width(), (h - size.height()) / 2);
    }
    int x = kMargin;
    if (m_imageView && !m_imageView->image().isNull()) {
        // A size the row's owner fixed holds over the picture's own.
        QSize size = m_imageView->sizeHint().boundedTo(m_imageView->maximumSize());
        // A picture taller than the row is fitted into a square of the row's height: 80x60 in a 44
        // high row becomes 44x33, and the text then starts at 15 + 44 + 15 = 74.
        if (size.height() > h)
            size.scale(h, h, Qt::KeepAspectRatio);
        m_imageView->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        x += size.width() + kMargin;
    } else if (m_imageView) {
        // An image view without a picture takes no room, and x stays at the margin.
        m_imageView->setGeometry(x, 0, 0, 0);
    }
    const int right = contentView()->width() - kMargin;
    // In a very narrow row the right edge can fall left of x; the width then stops at 0.
    const int textWidth = qMax(0, right - x);
    switch (m_style) {
    case Style::Subtitle: {
        // Without a subtitle the title alone sits in the middle of the row.
        const bool subtitled = m_detailLabel && !m_detailLabel->text().isEmpty();
        // In a 44 high row the title fills 0 to 22 and the subtitle starts at 23.
        if (m_textLabel)
            m_textLabel->setGeometry(x, subtitled ? h / 2 - 22 : 0, textWidth, subtitled ? 22 : h);
        if (m_detailLabel)
            m_detailLabel->setGeometry(x, h / 2 + 1, textWidth, 18);
        break;
    }
    case Style::Value1:
    case Style::Value2: {
        // The title keeps its own width where the value leaves room for it,
        // and at least half the row; the value has the rest.
        const auto hint = [](const QLabel *label) {
            return label && !label->text().isEmpty() ? label->sizeHint().width() : 0;
        };
        const int gap = m_detailLabel && !m_detailLabel->text().isEmpty() ? kMargin / 2 : 0;
        // With 290 to share, a title wanting 200 and a value wanting 120, the title gets max(145,
        // 290 - 120 - 7) = 163 and the value the remaining 120. A title wanting only 60 gets 60,
        // and the value has 223.
        const int titleWidth = !m_detailLabel ? textWidth
                                              : std::min(hint(m_textLabel),
                                                         std::max(textWidth / 2, textWidth - hint(m_detailLabel) - gap));
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, titleWidth, h);
        if (m_detailLabel)
            m_detailLabel->setGeometry(x + titleWidth + gap, 0, std::max(0, textWidth - titleWidth - gap), h);
        break;
    }
    case Style::Default:
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, textWidth, h);
        if (m_detailLabel)
            m_detailLabel->hide();
        break;
    }
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool lit = (isSelected() || isHighlighted()) && m_selectionStyle != SelectionStyle::None;
    // An unlit row with a background view skips the fill, as that view covers the whole row.
    if (!m_backgroundView || lit)
        painter.fillRect(rect(), lit ? kSelectedColor : backgroundColor());
    if (m_accessoryType != AccessoryType::None && !m_accessoryView) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Both marks are drawn around this point and stay within the 30 pixels that
        // accessoryWidth() keeps free.
        const qreal cx = width() - kMargin - 4;
        const qreal cy = height() / 2.0;
        if (m_accessoryType == AccessoryType::DisclosureIndicator) {
            painter.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath chevron;
            chevron.moveTo(cx - 4, cy - 7);
            chevron.lineTo(cx + 3, cy);
            chevron.lineTo(cx - 4, cy + 7);
            painter.drawPath(chevron);
        } else {
            painter.setPen(QPen(QColor(0, 122, 255), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath check;
            check.moveTo(cx - 9, cy);
            check.lineTo(cx - 4, cy + 5);
            check.lineTo(cx + 5, cy - 6);
            painter.drawPath(check);
        }
    }
    // Half a logical pixel is one device pixel on a 2x screen.
    if (m_separatorVisible && m_separatorInset >= 0)
        painter.fillRect(QRectF(m_separatorInset, height() - 0.5, width() - m_separatorInset, 0.5), kSeparatorColor);
}

} // namespace platform
