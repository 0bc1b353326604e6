/*
 * Stateless helpers that hand labels, picture addresses and the empty view on to shared code, and
 * work out for themselves only a tag's colour and a lesson's time text.
 */
#include "live/LiveLook.h"

#include "live/LiveRecords.h"

#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PlainLabel.h"
#include "service/ServiceConfig.h"
#include "ui/EmptyListState.h"
#include "ui/LQEmptyPromptView.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

namespace livelook {

QLabel *plainLabel(QWidget *parent, int pixelSize, const QColor &colour)
{
    return platform::plainLabel<platform::ElidingLabel>(parent, pixelSize, colour);
}

QUrl livePicture(const QString &path)
{
    return QUrl(liverecords::pictureUrl(ServiceConfig::liveBase(), path));
}

QUrl mainPicture(const QString &path)
{
    return QUrl(liverecords::pictureUrl(ServiceConfig::mainBase(), path));
}

// The names must match exactly; any other tag, an empty one included, gets the red at the end.
QColor tagColour(const QString &tagName)
{
    if (tagName == QStringLiteral("园长讲堂"))
        return QColor(40, 144, 245);
    if (tagName == QStringLiteral("亲子育儿"))
        return QColor(239, 188, 10);
    if (tagName == QStringLiteral("专家视角"))
        return QColor(24, 188, 189);
    if (tagName == QStringLiteral("幼师讲堂"))
        return QColor(233, 118, 18);
    return QColor(250, 105, 109);
}

// A start at 09:00:00 on 1 May and an end at 10:30:00 the same day, joined by "~", give "05-01
// 09:00~10:30". Each side falls back on its own, so an unreadable end still leaves the start
// formatted.
QString timeRange(const QString &start, const QString &end, const QString &joiner)
{
    const QString format = QString::fromLatin1(liverecords::kTimeFormat);
    const auto from = QDateTime::fromString(start, format);
    const auto to = QDateTime::fromString(end, format);
    const QString fromText = from.isValid() ? from.toString(QStringLiteral("MM-dd HH:mm")) : start;
    const QString toText = to.isValid() ? to.toString(QStringLiteral("HH:mm")) : end;
    return fromText + joiner + toText;
}

void showEmptyState(LQEmptyPromptView *view, bool loading, const QString &emptyText)
{
    EmptyListState::show(view, loading, emptyText);
}

} // namespace livelook
