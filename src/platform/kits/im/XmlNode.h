#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace platform {

// One XMPP element as plain data: stanzas cross threads in this form, never as
// the client library's own objects.
struct XmlNode
{
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    QList<XmlNode> children;

    XmlNode() = default;
    explicit XmlNode(QString elementName, QMap<QString, QString> attrs = {})
        : name(std::move(elementName)), attributes(std::move(attrs))
    {
    }

    [[nodiscard]] QString attribute(const QString &key) const { return attributes.value(key); }
    [[nodiscard]] QString xmlns() const { return attributes.value(QStringLiteral("xmlns")); }
    // The first child of that name (and namespace, when given); null when absent.
    [[nodiscard]] const XmlNode *child(const QString &childName, const QString &ns = {}) const
    {
        for (const auto &c : children) {
            if (c.name == childName && (ns.isEmpty() || c.xmlns() == ns))
                return &c;
        }
        return nullptr;
    }
    [[nodiscard]] QString childText(const QString &childName, const QString &ns = {}) const
    {
        const auto *c = child(childName, ns);
        return c ? c->text : QString();
    }
    XmlNode &add(XmlNode node)
    {
        children.append(std::move(node));
        return children.last();
    }
};

} // namespace platform
