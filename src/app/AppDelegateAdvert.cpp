// The launch advert over the window and its detail page.
#include "app/AppDelegate.h"

#include "app/ShellPresenter.h"
#include "app/StartAdvertInforModel.h"
#include "app/TAdLaunchImageView.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/PhoneWindow.h"

namespace {

const QString kAdvertEvent = QStringLiteral("进入启动页活动");
const QString kAdvertDetailTitle = QStringLiteral("活动详情");

} // namespace

void AppDelegate::showAdvertLaunchView()
{
    if (!m_advert || !m_window)
        return;
    if (m_advertView)
        m_advertView->skipBtnClick();
    auto *view = new TAdLaunchImageView(QImage(), m_window);
    view->setDelegate(this);
    const qint64 seconds = m_advert->transition.toLongLong();
    view->setSecondsCountDown(seconds);
    view->loadLauchImage(StartAdvertInforModel::imagePath());
    view->setURLString(m_advert->picture);
    // A home held under the advert shows once the advert's first frame is
    // drawn (after that frame, which it is not part of), or once the advert
    // ends without one: never before the advert however late that frame
    // comes, as on a slow phone's cold start.
    connect(view, &TAdLaunchImageView::firstFramePainted, m_window, &platform::PhoneWindow::revealRoot,
            Qt::QueuedConnection);
    connect(view, &TAdLaunchImageView::finished, m_window, &platform::PhoneWindow::revealRoot);
    view->showWithFadeAfter(int(qMax<qint64>(0, seconds) * 1000));
    m_advertView = view;
}

void AppDelegate::enterDetailPageBtnClicked(QWidget *)
{
    platform::Analytics::event(kAdvertEvent);
    if (!m_advert || m_advert->url.isEmpty())
        return;
    ShellPresenter::presentWebPage(kAdvertDetailTitle, QUrl(m_advert->url));
}
