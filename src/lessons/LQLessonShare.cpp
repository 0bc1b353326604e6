/*
 * Builds what a lesson page shares and brings up the share sheet. content() joins the title, the
 * link and the shortened intro, and sets either a cover address or the app's own picture.
 * present() loads that cover first and then passes the completed content to the sheet. The
 * installed sheet is state shared by all callers; while it is empty, presentAppSheet() is used.
 */
#include "lessons/LQLessonShare.h"

#include "platform/net/ImageCache.h"
#include "ui/CommonViewController.h"
#include "ui/ShareSheet.h"

#include <QPointer>

namespace {

constexpr int kShareTextUnits = 20;

// Created on the first call and empty until setSheet() fills it. present() reads it only when the
// sheet is due, so a replacement made while the cover is loading still counts.
LQLessonShare::Sheet &sheet()
{
    static LQLessonShare::Sheet installed;
    return installed;
}

// The app's one share sheet: the kit's platforms present on this machine.
void presentAppSheet(const LQLessonShareContent &content,
                     std::function<void(int responseCode, const QString &platformKey)> finished)
{
    ShareSheet::Request request;
    request.text = content.text;
    request.title = content.title;
    request.imageName = content.imageName;
    request.image = content.image;
    request.link = content.link;
    request.platforms = content.platforms;
    ShareSheet::present(request, std::move(finished));
}

} // namespace

namespace LQLessonShare {

QUrl shareLink(const QString &liveBase, const QString &action, const QString &key, const QString &id)
{
    const bool whole = action.startsWith(QLatin1String("http://")) || action.startsWith(QLatin1String("https://"));
    // setQuery() below replaces any query the action already carries. An id of "5&x=1" is written
    // there as "5%26x%3D1".
    QUrl url(whole ? action : QStringLiteral("%1/%2").arg(liveBase, action));
    // The id is the server's text: encoded whole, it stays one value.
    url.setQuery(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::StrictMode);
    return url;
}

QString shareText(const QString &intro)
{
    if (intro.isEmpty())
        return kDefaultText;
    return ShareSheet::shortened(intro, kShareTextUnits);
}

LQLessonShareContent content(const QString &title, const QString &intro, const QUrl &link, const QString &recordPhoto)
{
    LQLessonShareContent result;
    result.title = title;
    result.link = link;
    result.text = shareText(intro) + link.toString(QUrl::FullyEncoded);
    if (!recordPhoto.isEmpty())
        result.imageUrl = QUrl(recordPhoto);
    else
        result.imageName = QStringLiteral("shareImage.png");
    result.platforms = ShareSheet::platforms();
    return result;
}

void present(CommonViewController *page, const LQLessonShareContent &content)
{
    // The sheet may answer after the page is gone; the guard then drops the message.
    QPointer<CommonViewController> guard(page);
    auto finished = [guard](int responseCode, const QString &platformKey) {
        if (guard && responseCode == 200 && platformKey == kTimelineKey)
            guard->showMessageWithHUD(kSuccessText);
    };
    const auto show = [finished](const LQLessonShareContent &ready) {
        if (sheet())
            sheet()(ready, finished);
        else
            presentAppSheet(ready, finished);
    };
    // With no cover to load, or no page to load it for, the sheet is shown at once.
    if (!content.imageUrl.isValid() || !page) {
        show(content);
        return;
    }
    platform::ImageCache::shared().load(
        content.imageUrl, page, [show, content](const QImage &image, const std::optional<platform::Error> &) {
            LQLessonShareContent ready = content;
            // The image alone decides, not the error: a null one falls back to the app's picture,
            // so the sheet still appears after a failed load.
            if (image.isNull())
                ready.imageName = QStringLiteral("shareImage.png");
            else
                ready.image = image;
            show(ready);
        });
}

void setSheet(Sheet replacement)
{
    sheet() = std::move(replacement);
}

} // namespace LQLessonShare
