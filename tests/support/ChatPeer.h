#pragma once

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImKit.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class EmulatorProcess;
class ProsodyProcess;

// A second messaging client for tests: a demo person (a parent, a colleague)
// on the same local XMPP server as the app, with a kit of its own.
class ChatPeer final : public platform::ImChatManagerDelegate
{
public:
    struct Account
    {
        QString name;
        QString password;
    };

    ChatPeer();
    ~ChatPeer() override;

    // The messaging account the emulator gave the user with `phone`.
    [[nodiscard]] static Account accountOf(const EmulatorProcess &emulator, const QString &phone);
    // The family group of a pupil ("fg<id>").
    [[nodiscard]] static QString groupOfStudent(qint64 studentId) { return QStringLiteral("fg%1").arg(studentId); }

    // Signs in on `xmppPort` and joins the person's family groups; waits.
    [[nodiscard]] bool signIn(const Account &account, int xmppPort, QString *error = nullptr);
    [[nodiscard]] platform::ImKit &kit() { return *m_kit; }
    [[nodiscard]] QString name() const { return m_account.name; }
    // Where the kit keeps the signed-in account's messages.
    [[nodiscard]] QString storePath() const;

    // Sends and waits until the server took it; the sent message.
    platform::ImMessagePtr sendText(const QString &to, const QString &text,
                                    platform::ImMessageType type = platform::ImMessageType::Chat);
    platform::ImMessagePtr sendImage(const QString &to, const QImage &image,
                                     platform::ImMessageType type = platform::ImMessageType::Chat);
    platform::ImMessagePtr send(const platform::ImMessagePtr &message);

    // What arrived, oldest first.
    [[nodiscard]] const QList<platform::ImMessagePtr> &received() const { return m_received; }

    void didReceiveMessage(const platform::ImMessagePtr &message) override { m_received.append(message); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<platform::ImKit> m_kit;
    Account m_account;
    QList<platform::ImMessagePtr> m_received;
};
