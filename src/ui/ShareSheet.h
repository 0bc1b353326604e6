#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The app's one share sheet over the share kit: the asked platforms that
// this machine offers, in the asked order. Every screen that shares (web
// pages, the class circle, albums, lessons, live) goes through it.
class ShareSheet final
{
public:
    static inline const QString kShareSuccess = QStringLiteral("已分享成功");
    static inline const QString kTimelineKey = QStringLiteral("wxtimeline");

    struct Request
    {
        QString text;
        QString title;     // the platforms' page title, where one is shown
        // A platform whose page shows a title of its own (key -> title).
        QHash<QString, QString> platformTitles;
        [[nodiscard]] QString titleFor(const QString &platformKey) const
        {
            return platformTitles.value(platformKey, title);
        }
        QString imageName; // an app image, when `image` is null
        QImage image;
        QUrl link;
        QStringList platforms;
    };
    // The response code (200 when shared) and the platform's key.
    using Finished = std::function<void(int responseCode, const QString &platformKey)>;
    using Presenter = std::function<void(const Request &request, Finished finished)>;

    ShareSheet() = delete;

    // The eight platforms of a full sheet, in the sheet's order.
    [[nodiscard]] static QStringList platforms();
    // Shows the sheet; `finished` hears the outcome (never on cancel).
    static void present(const Request &request, Finished finished = {});
    // Posts straight to one platform without a sheet; false when the
    // platform is not offered here.
    static bool postTo(const QString &platformKey, const Request &request);
    // Replaces the sheet (tests, or a kit of another kind); empty restores it.
    static void setPresenter(Presenter presenter);
    // Replaces the direct post in the same way.
    static void setDirectPoster(std::function<bool(const QString &platformKey, const Request &request)> poster);
    // "the first 20 units and ..." past 20 UTF-16 units, cut at a code point.
    [[nodiscard]] static QString shortened(const QString &text, int units = 20);
};
