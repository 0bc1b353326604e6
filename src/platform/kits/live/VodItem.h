#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// One recorded item of the broadcast service, as its resolution returns it:
// the media to play and the pages of its course document.
struct VodItem
{
    QString downloadId; // "<domain>/<service type>/<number>"
    QString number;
    QString title;
    QUrl url;
    QList<QUrl> documents;
    int state = 0; // 0: resolved and playable
};

// The items resolved in this run, by download id. Main thread only.
class VodItemStore final
{
public:
    static VodItemStore &shared();

    void store(const VodItem &item);
    [[nodiscard]] std::optional<VodItem> find(const QString &downloadId) const;
    void clear();

private:
    VodItemStore() = default;
    QList<VodItem> m_items;
};

} // namespace platform
