/*
 * Fills an empty table with a picture and one line of text that tell whether it is loading, has
 * failed or has nothing to show. The setters store their state and call refresh, which picks the
 * text, runs or stops the turning timer and asks for a repaint. The constructor attaches the view
 * to the table, which must not be null, and follows its emptyChanged signal to hide the footer.
 */
#include "notices/NoticeEmptyView.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/TableView.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kImageSide = 60;

} // namespace

NoticeEmptyView::NoticeEmptyView(platform::TableView *table, Look look)
    : QWidget(nullptr)
    , m_look(std::move(look))
    , m_label(new QLabel(this))
    , m_spin(new QTimer(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(NoticeSupport::systemFont(15));
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(m_look.textColor.name()));
    m_spin->setInterval(250);
    // A quarter turn each 250 ms makes one full turn a second.
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 90) % 360;
        update();
    });
    table->setEmptyView(this);
    QPointer<platform::TableView> guard(table);
    // The footer is looked up at each change and not kept, so one that is set later or replaced is
    // still handled.
    connect(table, &platform::TableView::emptyChanged, this, [guard](bool empty) {
        if (guard && guard->refreshFooter())
            guard->refreshFooter()->setVisible(!empty);
    });
    refresh();
}

// Starting a load forgets the last failure; ending one keeps it, so a failure reported during the
// load appears once loading is set to false.
void NoticeEmptyView::setLoading(bool loading)
{
    m_loading = loading;
    if (loading)
        m_failure.clear();
    refresh();
}

void NoticeEmptyView::setFailure(const QString &message)
{
    m_failure = message;
    refresh();
}

void NoticeEmptyView::setEmptyText(const QString &text)
{
    m_look.emptyText = text;
    refresh();
}

QString NoticeEmptyView::text() const
{
    return m_label->text();
}

void NoticeEmptyView::refresh()
{
    // Loading wins over a failure, and a failure over the empty text.
    m_label->setText(m_loading ? m_look.loadingText : !m_failure.isEmpty() ? m_failure : m_look.emptyText);
    if (m_loading)
        m_spin->start();
    else
        m_spin->stop();
    // The handler does not use its event, so null will do.
    resizeEvent(nullptr);
    update();
}

void NoticeEmptyView::resizeEvent(QResizeEvent *)
{
    const int offset = NoticeSupport::screenHeight() < 568 ? m_look.smallOffset : m_look.offset;
    // With a height of 400 and an offset of -80 the centre is 160 and the text starts at 198.
    // paintEvent puts the picture's middle at 130, so it spans 100 to 160, above the text.
    const int centre = height() / 2 + offset / 2;
    m_label->setGeometry(0, centre + kImageSide / 2 + 8, width(), 24);
}

void NoticeEmptyView::paintEvent(QPaintEvent *)
{
    const QString name = m_loading ? QStringLiteral("loading_icon") : m_look.emptyImage;
    if (name.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = NoticeSupport::screenHeight() < 568 ? m_look.smallOffset : m_look.offset;
    const QPointF centre(width() / 2.0, height() / 2.0 + offset / 2.0 - kImageSide / 2.0);
    // With the origin moved to the picture's middle, the rotation turns it in place.
    painter.translate(centre);
    if (m_loading)
        painter.rotate(m_angle);
    const auto image = platform::imageNamed(name);
    const QRectF box(-kImageSide / 2.0, -kImageSide / 2.0, kImageSide, kImageSide);
    if (!image.isNull()) {
        painter.drawImage(box, image);
        return;
    }
    // Drawn here when the picture is not among the app's images.
    painter.setPen(QPen(QColor(245, 148, 148), 3));
    if (m_loading) {
        // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle;
        // the gap makes the turning visible.
        painter.drawArc(box.adjusted(12, 12, -12, -12), 0, 270 * 16);
    } else {
        painter.drawRoundedRect(box.adjusted(10, 14, -10, -8), 4, 4);
        painter.drawLine(QPointF(-12, -2), QPointF(12, -2));
        painter.drawLine(QPointF(-12, 8), QPointF(6, 8));
    }
}
