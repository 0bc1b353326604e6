/*
 * Decides in two requests whether to offer an upgrade. checkVersion() gets a version name from the
 * school server and, if isNewer() ranks it above the running one, calls updateVersion(). That
 * keeps the store's first lookup result in m_dictAppData and shows an alert, whose answer comes
 * back to alertViewClickedButtonAtIndex(), which reads the page address from the stored result. A
 * failed or empty reply ends the path without a message.
 */
#include "app/VersionCheck.h"

#include "app/ShellConfig.h"
#include "platform/kits/analytics/Analytics.h"
#include "service/LQHttpDownload.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Everything but digits only separates: "2.10b3" gives 2, 10, 3. A run too long for 64 bits counts
// as 0.
QList<qint64> digitRuns(const QString &version)
{
    static const QRegularExpression runs(QStringLiteral("\\d+"));
    QList<qint64> result;
    for (auto it = runs.globalMatch(version); it.hasNext();)
        result.append(it.next().captured().toLongLong());
    return result;
}

} // namespace

VersionCheck::VersionCheck(QObject *parent)
    : QObject(parent)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

VersionCheck *VersionCheck::sharedInstance()
{
    // The application owns the object and deletes it at exit; the QPointer then reads null instead
    // of dangling.
    static QPointer<VersionCheck> instance;
    if (!instance)
        instance = new VersionCheck(QCoreApplication::instance());
    return instance;
}

bool VersionCheck::isNewer(const QString &offered, const QString &running)
{
    const auto a = digitRuns(running);
    const auto b = digitRuns(offered);
    // Missing parts count as 0, so "3.1" equals "3.1.0" and is not newer. Numbers, not text, are
    // compared: for 3.9 running and 3.10 offered, 9 < 10 gives true.
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

void VersionCheck::checkVersion()
{
    QPointer<VersionCheck> self(this);
    LQHttpDownload::download(kAction, {{QStringLiteral("flag"), kFlag}},
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
        if (!self || error)
            return;
        // Only a success with a version goes on: an error reply has nothing to compare.
        if (LQHttpDownload::statusOf(json) != 1)
            return;
        // Going through QVariant accepts the version as a JSON string or a number.
        const auto versionName = json.object().value(QStringLiteral("versionName")).toVariant().toString();
        if (versionName.isEmpty())
            return;
        if (isNewer(versionName, ShellConfig::kAppVersion))
            self->updateVersion();
    });
}

void VersionCheck::updateVersion()
{
    QUrl url = ShellConfig::storeBase();
    url.setPath(QStringLiteral("/lookup"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("bundleId"), ShellConfig::kStoreBundleIdentifier);
    url.setQuery(query);
    QPointer<VersionCheck> self(this);
    LQHttpDownload::download(url.toString(QUrl::FullyEncoded), {},
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
        if (!self || error)
            return;
        const auto results = json.object().value(QStringLiteral("results")).toArray();
        if (results.isEmpty() || !results.first().isObject())
            return;
        // Stored before the bundleId test, so dictAppData() changes even when no alert follows.
        self->m_dictAppData = results.first().toObject().toVariantMap();
        if (!self->m_dictAppData.contains(QStringLiteral("bundleId")))
            return;
        const auto version = self->m_dictAppData.value(QStringLiteral("version")).toString();
        const auto notes = self->m_dictAppData.value(QStringLiteral("releaseNotes")).toString();
        // The title carries the store's version, not the school server's versionName.
        auto *alert = new platform::AlertView(kTitleFormat.arg(version), notes, self.data(), kLater, {kUpdateNow});
        alert->show();
    });
}

void VersionCheck::alertViewClickedButtonAtIndex(platform::AlertView *, int buttonIndex)
{
    // Only index 1 goes on to the store.
    if (buttonIndex != 1)
        return;
    platform::Analytics::event(kUpgradeEvent);
    // The store page comes from a plain-HTTP reply: open it only over https
    // on the store's own page host.
    const QUrl page(m_dictAppData.value(QStringLiteral("trackViewUrl")).toString());
    // Without trackViewUrl the address is empty and fails the scheme test. An empty opener must be
    // skipped, as calling it would throw.
    if (page.scheme() == QLatin1String("https") && page.host() == ShellConfig::storePageHost() && m_openUrl)
        m_openUrl(page);
}
