#include "notices/NoticeSupport.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/TableView.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/LQEmptyPromptView.h"
#include "util/DateClock.h"
#include "util/DateFormatter.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QUrlQuery>

namespace {

QString g_lastCalledUrl;

} // namespace

QString NoticeSupport::fullUrl(const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    return ServiceConfig::mainBase() + QLatin1Char('/') + path;
}

QUrl NoticeSupport::pageUrl(const QString &action, const QString &key, const QString &value)
{
    QUrl url(ServiceConfig::mainBase() + QLatin1Char('/') + action);
    QUrlQuery query;
    // Encoded here so that "&", "=", "#" and "+" in an id stay inside the value.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

QString NoticeSupport::composeContent(const QString &text, const QStringList &images, const QStringList &thumbnails)
{
    QJsonObject body;
    body.insert(QStringLiteral("text"), text.isNull() ? QString(QLatin1String("")) : text);
    QJsonArray pictures;
    for (qsizetype i = 0; i < images.size() && i < thumbnails.size(); ++i) {
        pictures.append(QJsonObject{{QStringLiteral("image"), images.at(i)},
                                    {QStringLiteral("thumbnail_pic"), thumbnails.at(i)}});
    }
    if (!pictures.isEmpty())
        body.insert(QStringLiteral("pic_urls"), pictures);
    auto written = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    written.remove(QLatin1Char('\n'));
    written.remove(QLatin1Char('\r'));
    return written;
}

QString NoticeSupport::cut(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    int end = units;
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString NoticeSupport::dialableNumber(const QString &text)
{
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c == u'+' && digits.isEmpty() && i == text.indexOf(u'+'))
            digits.append(c);
        else if (c != u'-' && c != u' ')
            return {};
    }
    int count = 0;
    for (const QChar c : digits)
        count += c.isDigit() ? 1 : 0;
    return count >= 3 ? digits : QString();
}

bool NoticeSupport::call(const QString &text)
{
    const auto number = dialableNumber(text);
    if (number.isEmpty())
        return false;
    g_lastCalledUrl = QStringLiteral("tel://") + number;
    QDesktopServices::openUrl(QUrl(g_lastCalledUrl));
    return true;
}

QString NoticeSupport::lastCalledUrl()
{
    return g_lastCalledUrl;
}

QString NoticeSupport::firstSchoolId()
{
    const auto user = UserModel::restoreMyself();
    if (!user || user->stuSchoolAdrIdList.isEmpty())
        return {};
    return user->stuSchoolAdrIdList.first().schoolId;
}

double NoticeSupport::screenWidth()
{
    const auto *window = platform::PhoneWindow::keyWindow();
    return window ? window->width() : platform::PhoneWindow::kDefaultSize.width();
}

double NoticeSupport::screenHeight()
{
    const auto *window = platform::PhoneWindow::keyWindow();
    return window ? window->height() : platform::PhoneWindow::kDefaultSize.height();
}

QFont NoticeSupport::systemFont(double pointSize)
{
    QFont font;
    font.setPixelSize(qRound(pointSize));
    return font;
}

double NoticeSupport::textHeight(const QString &text, double pointSize, double width)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    // Measured in the font the labels use, so that the text fits its height.
    const QFontMetricsF metrics(systemFont(pointSize));
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

QString NoticeSupport::relativeTime(const QString &dateTime)
{
    const auto date = DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss")).dateFromString(dateTime);
    if (!date.isValid())
        return dateTime;
    const auto now = DateClock::now();
    const qint64 seconds = date.secsTo(now);
    if (seconds <= 4)
        return QStringLiteral("刚刚");
    if (seconds < 60)
        return QStringLiteral("%1秒前").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1分钟前").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1小时前").arg(seconds / 3600);
    if (seconds < 2 * 86400)
        return QStringLiteral("昨天 ") + DateFormatter(QStringLiteral("HH:mm")).stringFromDate(date);
    if (date.date().year() == now.date().year() && seconds < 365 * 86400)
        return DateFormatter(QStringLiteral("MM-dd HH:mm")).stringFromDate(date);
    return DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm")).stringFromDate(date);
}

QList<platform::ImageView *> NoticeSupport::pictureViews(QWidget *parent, QObject *context,
                                                        const std::function<void(int index)> &tapped)
{
    QList<platform::ImageView *> views;
    for (int i = 0; i < 3; ++i) {
        auto *view = new platform::ImageView(parent);
        view->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        view->setBackgroundColor(QColor(230, 230, 230));
        view->setTag(2000 + i);
        view->setUserInteractionEnabled(true);
        view->hide();
        QObject::connect(view, &platform::ImageView::tapped, context, [view, tapped] { tapped(view->tag() - 2000); });
        views.append(view);
    }
    return views;
}

void NoticeSupport::acknowledgeSchoolAffair(QObject *context, qint64 schoolAffairId, const std::function<void()> &done)
{
    QPointer<QObject> guard(context);
    LQHttpDownload::download(QStringLiteral("schoolAffair_isKnow.action"),
                             {{QStringLiteral("schoolAffairId"), QString::number(schoolAffairId)}},
                             [guard, done](const QByteArray &, const QJsonDocument &json,
                                           const std::optional<platform::Error> &error) {
                                 if (guard && !error && LQHttpDownload::statusOf(json) == 1)
                                     done();
                             });
}

platform::TableView *NoticeSupport::noticeTable(QWidget *screen, platform::TableViewDataSource *source,
                                                platform::TableViewDelegate *delegate)
{
    auto *table = new platform::TableView(platform::TableView::Style::Plain, screen);
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    table->setBackgroundColor(QColor(238, 238, 238));
    table->setDataSource(source);
    table->setDelegate(delegate);
    return table;
}

void NoticeSupport::layoutContent(const QRect &area, QWidget *content, QWidget *emptyPrompt)
{
    if (content)
        content->setGeometry(area);
    if (auto *prompt = qobject_cast<LQEmptyPromptView *>(emptyPrompt))
        prompt->resetFrame(area);
}
