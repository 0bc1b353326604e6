/*
 * Builds the table, drives its empty-list view and sends requests for the screens derived from it.
 * viewDidLoad() makes the table, after which a subclass may call setEmptyTitles(); from then on
 * setIsLoading() and showListFailure() switch what that view says. post() hands the caller each
 * reply with its status, and the caller can pass a refusal's status on to showListFailure().
 */
#include "attendance/AttendanceTableScreen.h"

#include "service/OCServiceStatusCode.h"

#include "attendance/AttendanceLook.h"
#include "platform/kits/analytics/Analytics.h"
#include "service/LQHttpDownload.h"

#include <QJsonDocument>

AttendanceTableScreen::AttendanceTableScreen(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void AttendanceTableScreen::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setShowLeft(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AttendanceLook::background());
    setPalette(palette);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(AttendanceLook::background());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setGeometry(tableFrame());
    m_tableView->show();
}

void AttendanceTableScreen::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Set the page name before the screen appears and keep it until the screen has gone: the begin
    // and end calls are paired by that name, and an empty one skips both.
    if (!m_pageName.isEmpty())
        platform::Analytics::beginLogPageView(m_pageName);
}

void AttendanceTableScreen::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    if (!m_pageName.isEmpty())
        platform::Analytics::endLogPageView(m_pageName);
}

QRect AttendanceTableScreen::tableFrame() const
{
    // A view 667 high gives a table of 603; one lower than 64 gives height 0, not a negative one.
    return QRect(0, 64, width(), qMax(0, height() - 64));
}

void AttendanceTableScreen::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has made the table.
    if (m_tableView)
        m_tableView->setGeometry(tableFrame());
}

void AttendanceTableScreen::setEmptyTitles(const QString &loading, const QString &empty, const QColor &color)
{
    m_loadingTitle = loading;
    m_emptyTitle = empty;
    // Built for the state already in force, so a load begun earlier shows its title at once. The
    // next line needs the table, hence a call after viewDidLoad().
    m_emptyView = AttendanceLook::emptyView(m_isLoading ? loading : empty, color, m_isLoading);
    m_tableView->setEmptyView(m_emptyView);
}

void AttendanceTableScreen::setIsLoading(bool loading)
{
    m_isLoading = loading;
    AttendanceLook::setEmptyState(m_emptyView, loading ? m_loadingTitle : m_emptyTitle, loading);
}

void AttendanceTableScreen::showListFailure(const QString &message)
{
    // Not through setIsLoading(false): that would put the empty title where the message belongs.
    m_isLoading = false;
    AttendanceLook::setEmptyState(m_emptyView, message, false);
    showMessageWithHUD(message);
}

void AttendanceTableScreen::showListFailure(qint64 status)
{
    // The server's word for a day or a person without records is an empty
    // answer: the empty title says so.
    constexpr qint64 kNoRecordStatus = -150;
    constexpr qint64 kNoLeaveStatus = -300;
    // These two end the loading without a toast; any other status is turned into text for both the
    // toast and the empty view.
    if (status == kNoRecordStatus || status == kNoLeaveStatus) {
        setIsLoading(false);
        return;
    }
    showListFailure(OCServiceStatusCode::descriptionWithCode(int(status)));
}

void AttendanceTableScreen::post(const QString &action, const QVariantMap &form, Reply reply, Failed failed)
{
    // The screen may be closed before the reply comes. As the check below precedes both handlers,
    // they can use the screen without one of their own.
    QPointer<AttendanceTableScreen> self(this);
    LQHttpDownload::download(action, form,
                             [self, reply = std::move(reply), failed = std::move(failed)](
                                 const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 if (error) {
                                     // The caller's handler replaces the toast; it does not come
                                     // on top of it.
                                     if (failed)
                                         failed(*error);
                                     else
                                         self->showMessageWithHUD(error->domain);
                                     return;
                                 }
                                 // The status is not judged here, so a refusal reaches reply too
                                 // and the caller must test for it. reply has to hold a function;
                                 // only failed may be empty.
                                 reply(LQHttpDownload::statusOf(json), json.object());
                             });
}
