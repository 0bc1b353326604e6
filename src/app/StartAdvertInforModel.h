#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The launch advert (and the home screen's activity): a picture with a
// validity window, a display time and an optional detail page, cached per
// user as a record archive and the picture's bytes. Main thread only.
struct StartAdvertInforModel
{
    Q_GADGET
    Q_PROPERTY(QString picture MEMBER picture)
    Q_PROPERTY(QString transition MEMBER transition)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString startDate MEMBER startDate)
    Q_PROPERTY(QString endDate MEMBER endDate)

public:
    QString picture;
    QString transition;
    QString url;
    QString version;
    QString startDate;
    QString endDate;

    [[nodiscard]] bool operator==(const StartAdvertInforModel &other) const = default;

    using Success = std::function<void(const StartAdvertInforModel &)>;
    using Failure = std::function<void(const platform::Error &)>;

    // "user_getStartPage.action" for the first school entry's user name. Both
    // cache files go first, so a failed fetch leaves no advert. Without a
    // user name nothing is sent and neither block runs. Only with `success`
    // is the new record stored (record now, picture when downloaded).
    static void getCurrentStartAdvertInfo(Success success, Failure failure);

    static StartAdvertInforModel &currStartAdvert();
    static bool saveStartAdvert();
    static void saveStartAdvertImage();
    [[nodiscard]] static std::optional<StartAdvertInforModel> restoreStartAdvert();
    [[nodiscard]] QImage restoreStartAdvertImage() const;
    // Whether a picture is stored, without reading it: decoding it is the
    // advert view's work, off the start's thread.
    [[nodiscard]] static bool hasStartAdvertImage();
    [[nodiscard]] static bool isExistStartAdvert();
    static void deleteSaveStartAdvert();
    static void deleteSaveStartAdvertImage();

    StartAdvertInforModel copyWithZone() const { return *this; }
    StartAdvertInforModel &copyToObject(StartAdvertInforModel &target) const
    {
        target = *this;
        return target;
    }

    // Strictly after the start and strictly before the end; a missing or
    // unreadable date is never current.
    [[nodiscard]] bool isCurrent() const;

    // The picture's address with the device's pixel size for the screen of
    // `points` at `scale` ("w" and "h" with six decimals).
    [[nodiscard]] static QUrl pictureUrl(const QString &picture, const QSizeF &points, qreal scale);
    [[nodiscard]] static QString archivePath();
    [[nodiscard]] static QString imagePath();

    static inline const QString kAction = QStringLiteral("user_getStartPage.action");
    static constexpr double kPictureHeightShare = 0.850074;
};

Q_DECLARE_METATYPE(StartAdvertInforModel)
