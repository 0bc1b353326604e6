#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QObject;
class QRect;
class QWidget;

namespace platform {
class ImageView;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
} // namespace platform

// Small rules the notice screens share: addresses of pictures and pages,
// the notice body they publish, text cuts, phone numbers and row metrics.
class NoticeSupport final
{
public:
    NoticeSupport() = delete;

    static inline const QString kClassIdKey = QStringLiteral("classId");
    static inline const QString kIsDirectorKey = QStringLiteral("isDirector");

    // Full http(s) addresses stay; anything else is joined to the main base
    // as "%@/%@".
    [[nodiscard]] static QString fullUrl(const QString &path);
    // A server page: the base, "/" and the action, the query values encoded.
    [[nodiscard]] static QUrl pageUrl(const QString &action, const QString &key, const QString &value);

    // {"text": …, "pic_urls": [{"image", "thumbnail_pic"}…]} written indented
    // with every line break removed; "pic_urls" only when a pair exists.
    [[nodiscard]] static QString composeContent(const QString &text, const QStringList &images,
                                                const QStringList &thumbnails);
    // At most `units` UTF-16 units, never ending inside a surrogate pair.
    [[nodiscard]] static QString cut(const QString &text, int units);

    // The number to dial when the text is one ("+", digits, "-" and blanks
    // only, with at least three digits); empty otherwise.
    [[nodiscard]] static QString dialableNumber(const QString &text);
    // Hands "tel://<number>" to the platform; false (nothing opened) when the
    // text is not a number. Tests read the last number asked for.
    static bool call(const QString &text);
    [[nodiscard]] static QString lastCalledUrl();

    // The first school of the archived user, empty when there is none.
    [[nodiscard]] static QString firstSchoolId();

    // Width of the main screen in points.
    [[nodiscard]] static double screenWidth();
    [[nodiscard]] static double screenHeight();
    // Height of the text wrapped at words within `width`, in the system font
    // of `pointSize`; not rounded.
    [[nodiscard]] static double textHeight(const QString &text, double pointSize, double width);
    [[nodiscard]] static QFont systemFont(double pointSize);

    // "yyyy-MM-dd HH:mm:ss" against now: 刚刚, N秒前, N分钟前, N小时前,
    // 昨天 HH:mm, MM-dd HH:mm, or yyyy-MM-dd HH:mm.
    [[nodiscard]] static QString relativeTime(const QString &dateTime);

    // School-affair paging: no more after a page when the rows held reach
    // the total, or the page brought fewer than `limit` (or none).
    [[nodiscard]] static bool pageEnded(qsizetype held, qsizetype received, qint64 total, int limit = 10)
    {
        return held >= total || received < limit || received == 0;
    }

    // The plain grey table without separators of the class-notice lists.
    [[nodiscard]] static platform::TableView *noticeTable(QWidget *screen, platform::TableViewDataSource *source,
                                                          platform::TableViewDelegate *delegate);
    // A notice screen's content over `area` (what lies under its bar), and
    // its empty prompt with it while one is shown.
    static void layoutContent(const QRect &area, QWidget *content, QWidget *emptyPrompt);

    // The three hidden picture views of a notice row, tagged 2000 to 2002;
    // a tap on one reports its index while `context` lives.
    [[nodiscard]] static QList<platform::ImageView *> pictureViews(QWidget *parent, QObject *context,
                                                                  const std::function<void(int index)> &tapped);

    // Tells the server the user has read school affair `schoolAffairId`;
    // `done` runs once it agreed, while `context` lives.
    static void acknowledgeSchoolAffair(QObject *context, qint64 schoolAffairId, const std::function<void()> &done);

    // Form values as the request layer sends them (decimal text).
    [[nodiscard]] static QString decimal(qint64 value) { return QString::number(value); }
};
