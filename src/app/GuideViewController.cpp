/*
 * Shows the guide pictures side by side in a scroll area without scroll bars and turns a
 * horizontal swipe into a move of one page. viewDidLoad builds the pages and the start button,
 * layoutPages sizes them to the screen, and eventFilter measures the swipe and calls scrollToPage.
 * The button on the last page hands over to the delegate's sign-in screen.
 */
#include "app/GuideViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/ImageNamed.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

GuideViewController::GuideViewController(QWidget *parent)
    : ViewController(parent)
{
}

void GuideViewController::viewDidLoad()
{
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Presses the pages don't take end up at the viewport, so swipes are watched there. The start
    // button keeps its own presses.
    m_scrollView->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    for (int i = 0; i < kPageCount; ++i) {
        auto *page = new QLabel(content);
        page->setScaledContents(true);
        page->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("guide_%1").arg(i))));
        m_pages.append(page);
    }
    // The start button of the artwork gets a transparent tap area.
    m_startButton = new QPushButton(m_pages.last());
    m_startButton->setFlat(true);
    QFont font = m_startButton->font();
    font.setPixelSize(12);
    m_startButton->setFont(font);
    m_startButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_startButton, &QPushButton::clicked, this, [] {
        if (auto *delegate = AppDelegate::shared())
            delegate->showLoginScreen();
    });
    m_scrollView->setWidget(content);
    layoutPages();
}

void GuideViewController::layoutPages()
{
    // A resize can arrive before viewDidLoad has built anything.
    if (!m_scrollView)
        return;
    const int w = width(), h = height();
    m_scrollView->setGeometry(0, 0, w, h);
    m_scrollView->widget()->resize(w * kPageCount, h);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(i * w, 0, w, h);
    // The place follows the screen but the size is fixed: on 375 by 667 the button's corner is at
    // 142, 533.
    m_startButton->setGeometry(int(0.38 * w), int(0.8 * h), 100, 140);
}

void GuideViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutPages();
}

int GuideViewController::currentPage() const
{
    if (!m_scrollView || width() == 0)
        return 0;
    // Whole-number division: at width 375, an offset of 750 is page 2 and 749 still page 1.
    return m_scrollView->horizontalScrollBar()->value() / width();
}

void GuideViewController::scrollToPage(int page)
{
    // Clamped, so a swipe past either end stays on that page.
    if (m_scrollView)
        m_scrollView->horizontalScrollBar()->setValue(qBound(0, page, kPageCount - 1) * width());
}

bool GuideViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scrollView && watched == m_scrollView->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressX = static_cast<QMouseEvent *>(event)->position().toPoint().x();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Negative means the finger moved left, to the next page. A move of 40 pixels or less
            // turns nothing.
            const int dx = static_cast<QMouseEvent *>(event)->position().toPoint().x() - m_pressX;
            if (dx < -40)
                scrollToPage(currentPage() + 1);
            else if (dx > 40)
                scrollToPage(currentPage() - 1);
        }
    }
    // The event is passed on, not consumed, after the swipe is handled.
    return ViewController::eventFilter(watched, event);
}
