#include "platform/ui/RefreshFooter.h"

#include "platform/ui/ScrollView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace platform {

namespace {
const QString kIdleText = QStringLiteral("点击或上拉加载更多");
const QString kRefreshingText = QStringLiteral("正在加载更多的数据...");
const QString kNoMoreText = QStringLiteral("已经全部加载完毕");
} // namespace

RefreshFooter::RefreshFooter(ScrollView *scrollView, std::function<void()> action)
    : QWidget(scrollView->contentView())
    , m_scrollView(scrollView)
    , m_label(new QLabel(kIdleText, this))
    , m_action(std::move(action))
{
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: rgb(90,90,90); background: transparent;"));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

QString RefreshFooter::stateText() const
{
    return m_label->text();
}

void RefreshFooter::setState(State state)
{
    m_state = state;
    m_label->setText(state == State::Idle ? kIdleText : state == State::Refreshing ? kRefreshingText : kNoMoreText);
    m_label->setGeometry(rect());
}

void RefreshFooter::beginRefreshing()
{
    if (m_state != State::Idle)
        return;
    setState(State::Refreshing);
    QTimer::singleShot(0, this, [this] {
        if (m_state == State::Refreshing && m_action)
            m_action();
    });
}

void RefreshFooter::endRefreshing()
{
    if (m_state == State::Refreshing)
        setState(State::Idle);
}

void RefreshFooter::endRefreshingWithNoMoreData()
{
    setState(State::NoMoreData);
}

void RefreshFooter::resetNoMoreData()
{
    if (m_state == State::NoMoreData)
        setState(State::Idle);
}

void RefreshFooter::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void RefreshFooter::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

} // namespace platform
