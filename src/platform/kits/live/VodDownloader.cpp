/*
 * Resolves a recorded item by posting the viewer's details to the service and turning its JSON
 * answer into a delegate call. A code other than kResultFound is passed on with an empty item; a
 * found item goes to VodItemStore and then to the delegate. The base address is one static shared
 * by all downloaders, so setServiceBase() has to run before addItem().
 */
#include "platform/kits/live/VodDownloader.h"

#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace platform {

namespace {

QUrl &vodBase()
{
    static QUrl url;
    return url;
}

// Only web addresses are taken from the service's answer.
QUrl webUrl(const QJsonValue &value)
{
    // A value that is not a string gives an empty, invalid QUrl, so callers need only test
    // isValid().
    const QUrl url(value.toString());
    const auto scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? url : QUrl();
}

} // namespace

void VodDownloader::setServiceBase(const QUrl &url)
{
    vodBase() = url;
}

QUrl VodDownloader::serviceBase()
{
    return vodBase();
}

VodDownloader::VodDownloader(QObject *parent)
    : QObject(parent)
{
}

void VodDownloader::addItem(const QString &domain, const QString &number, const QString &loginName,
                            const QString &vodPassword, const QString &loginPassword, int downloadFlag,
                            const QString &serviceType, bool oldVersion, const QString &token)
{
    QVariantMap form{{QStringLiteral("domain"), domain},
                     {QStringLiteral("number"), number},
                     {QStringLiteral("vodPassword"), vodPassword},
                     {QStringLiteral("serviceType"), serviceType},
                     {QStringLiteral("download"), downloadFlag},
                     {QStringLiteral("oldVersion"), oldVersion ? 1 : 0}};
    if (!loginName.isEmpty())
        form.insert(QStringLiteral("loginName"), loginName);
    if (!loginPassword.isEmpty())
        form.insert(QStringLiteral("loginPassword"), loginPassword);
    if (!token.isEmpty())
        form.insert(QStringLiteral("token"), token);
    const QString root = vodBase().toString();
    // A base ending in "/live" and one ending in "/live/" both lead to
    // "/live/kestrel_vodInfo.action".
    const QUrl url(root + (root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + kResolveAction);
    QPointer<VodDownloader> self(this);
    HttpClient::shared().postForm(url, form, this, [self](const HttpResponse &response) {
        if (!self)
            return;
        const auto json = QJsonDocument::fromJson(response.body).object();
        // The type is checked because toInt() turns a missing result into 0, which would read as
        // kResultRoomMissing. A body that is not a JSON object ends here too.
        if (response.error || !json.value(QStringLiteral("result")).isDouble()) {
            self->report(kResultUnreachable, {});
            return;
        }
        const int code = json.value(QStringLiteral("result")).toInt();
        if (code != kResultFound) {
            self->report(code, {});
            return;
        }
        const auto object = json.value(QStringLiteral("item")).toObject();
        VodItem item;
        item.downloadId = object.value(QStringLiteral("downloadId")).toString();
        item.number = object.value(QStringLiteral("number")).toString();
        item.title = object.value(QStringLiteral("title")).toString();
        item.url = webUrl(object.value(QStringLiteral("url")));
        // A page without a usable web address is left out and the rest move up, so an index counts
        // the kept pages only.
        for (const auto &doc : object.value(QStringLiteral("docs")).toArray())
            if (const auto page = webUrl(doc); page.isValid())
                item.documents.append(page);
        // The id is the store's key and the address is what gets played, so an item lacking either
        // counts as an unreadable answer.
        if (item.downloadId.isEmpty() || !item.url.isValid()) {
            self->report(kResultUnreachable, {});
            return;
        }
        // Stored before the report, so the delegate can already look the item up by its
        // downloadId.
        VodItemStore::shared().store(item);
        self->report(kResultFound, item);
    });
}

void VodDownloader::report(int code, const VodItem &item)
{
    if (m_delegate)
        m_delegate->onAddItemResult(code, item);
}

} // namespace platform
