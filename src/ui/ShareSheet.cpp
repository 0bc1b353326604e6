/*
 * Lets the user pick a platform for a share request and posts to it through the share kit.
 * present() gives the request to an installed presenter or else builds an action sheet; postTo()
 * skips the sheet and uses an installed poster or else the kit. Both hooks are shared by the whole
 * process, so a replacement affects every caller until an empty function is set.
 */
#include "ui/ShareSheet.h"

#include "platform/kits/share/ShareKit.h"
#include "ui/HSActionSheet.h"

#include <QHash>

namespace {

const QStringList kPlatforms = {
    QStringLiteral("wxsession"), QStringLiteral("wxtimeline"), QStringLiteral("sina"), QStringLiteral("tencent"),
    QStringLiteral("qzone"),     QStringLiteral("qq"),         QStringLiteral("email"), QStringLiteral("sms"),
};

const QHash<QString, QString> kPlatformTitles = {
    {QStringLiteral("wxsession"), QStringLiteral("微信好友")}, {QStringLiteral("wxtimeline"), QStringLiteral("微信朋友圈")},
    {QStringLiteral("sina"), QStringLiteral("新浪微博")},      {QStringLiteral("tencent"), QStringLiteral("腾讯微博")},
    {QStringLiteral("qzone"), QStringLiteral("QQ空间")},       {QStringLiteral("qq"), QStringLiteral("QQ")},
    {QStringLiteral("email"), QStringLiteral("邮件")},         {QStringLiteral("sms"), QStringLiteral("短信")},
};

ShareSheet::Presenter &presenter()
{
    static ShareSheet::Presenter hook;
    return hook;
}

std::function<bool(const QString &, const ShareSheet::Request &)> &directPoster()
{
    static std::function<bool(const QString &, const ShareSheet::Request &)> hook;
    return hook;
}

} // namespace

QStringList ShareSheet::platforms()
{
    return kPlatforms;
}

void ShareSheet::setPresenter(Presenter hook)
{
    presenter() = std::move(hook);
}

void ShareSheet::setDirectPoster(std::function<bool(const QString &, const Request &)> poster)
{
    directPoster() = std::move(poster);
}

bool ShareSheet::postTo(const QString &platformKey, const Request &request)
{
    if (directPoster())
        return directPoster()(platformKey, request);
    return platform::ShareKit::shared().share(platformKey, request.text, request.link);
}

void ShareSheet::present(const Request &request, Finished finished)
{
    // A presenter gets the request as asked, before the filter by availability below, and takes
    // over the duty of calling `finished`.
    if (presenter()) {
        presenter()(request, std::move(finished));
        return;
    }
    const QStringList offered = platform::ShareKit::shared().availablePlatforms();
    QStringList keys;
    QStringList titles;
    // Keys and titles grow together, so a button's index is also its key's index. Asked for qq,
    // sms, sina where only sina and qq are offered, the sheet lists qq, sina. A key without a
    // title is shown as itself.
    for (const auto &name : request.platforms) {
        if (!offered.contains(name))
            continue;
        keys.append(name);
        titles.append(kPlatformTitles.value(name, name));
    }
    // With nothing to offer, no sheet opens and `finished` is not called.
    if (keys.isEmpty())
        return;
    (new HSActionSheet({}, QStringLiteral("取消"), {}, titles,
                       [keys, request, finished](int index, bool cancelled) {
                           if (cancelled || index < 0 || index >= keys.size())
                               return;
                           const QString name = keys.at(index);
                           // Goes to the kit itself, not through postTo(), so an installed direct
                           // poster has no say in the sheet's posts.
                           const bool shared = platform::ShareKit::shared().share(name, request.text, request.link);
                           if (finished)
                               finished(shared ? 200 : 500, name);
                       }))
        ->show();
}

QString ShareSheet::shortened(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    // With 25 units and a limit of 20, the cut falls after index 19. If that unit is the first
    // half of a pair, the cut moves back to 19, leaving 19 units and the dots.
    int cut = units;
    // Never leave half of a surrogate pair behind.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}
