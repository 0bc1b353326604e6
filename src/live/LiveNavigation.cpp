/*
 * Each function builds a page, hands it its data and only then pushes it, so the page is already
 * filled when the navigation controller gets it. The two video pages are then reported to the
 * server as a play or a view, and the page never waits for that answer. Without a navigation
 * controller nothing is opened and nothing is counted.
 */
#include "live/LiveNavigation.h"

#include "live/LQLivingSummaryViewController.h"

#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"
#include "platform/ui/NavigationController.h"
#include "service/LQHttpDownload.h"

#include <QJsonDocument>

namespace livenavigation {

void openSummary(platform::NavigationController *nav, const LQEducateLiveRadioModelPtr &record)
{
    if (!nav || !record)
        return;
    auto *summary = new LQLivingSummaryViewController;
    summary->setHidesBottomBarWhenPushed(true);
    summary->setLiveInfoModel(record);
    nav->pushViewController(summary, true);
}

void openRecordedLesson(platform::NavigationController *nav, const QString &recordId, const QString &recordPhoto,
                        const QString &recordPath, const QString &jumpUrl, std::function<void()> counted)
{
    if (!nav)
        return;
    // The page is pushed even when both addresses are empty; only the counting below is skipped
    // then.
    const QString address = recordPath.isEmpty() ? jumpUrl : recordPath;
    auto *page = new LQVideoOnDemandViewController;
    page->setHidesBottomBarWhenPushed(true);
    page->setRecordId(recordId);
    page->setRecordPhoto(recordPhoto);
    page->setVideourl(address);
    nav->pushViewController(page, true);
    if (address.isEmpty())
        return;
    // The callback keeps `counted` until the answer arrives, possibly after the calling screen has
    // closed, so whatever it captures must still be valid then.
    LQHttpDownload::eduDownload(kRecordCountAction, {{QStringLiteral("recordId"), recordId}},
                                [counted = std::move(counted)](const QByteArray &, const QJsonDocument &json,
                                                               const std::optional<platform::Error> &error) {
                                    // An answer without an error can still be a refusal, so the
                                    // status must be 1 as well; an empty `counted` is allowed.
                                    if (!error && LQHttpDownload::statusOf(json) == 1 && counted)
                                        counted();
                                });
}

void openReplay(platform::NavigationController *nav, const QString &liveId, const QString &livePhoto)
{
    if (!nav)
        return;
    auto *page = new LQVideoKestrelOnDemandViewController;
    page->setHidesBottomBarWhenPushed(true);
    page->setRecordId(liveId);
    page->setRecordPhoto(livePhoto);
    page->setLiveId(liveId);
    nav->pushViewController(page, true);
    // The page gets the id as it stands, the form its decimal value, so an id that is not a number
    // is counted under "0".
    LQHttpDownload::eduDownload(kViewCountAction, {{QStringLiteral("liveId"), liverecords::liveIdFormValue(liveId)}},
                                [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
}

} // namespace livenavigation
